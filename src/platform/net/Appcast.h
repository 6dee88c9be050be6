#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <expected>
#include <optional>

namespace tolvane {

// One release offered by an update feed, as far as this program uses it: it never downloads
// anything, so only the versions, the channel and the page that describes the release are kept.
struct AppcastItem {
    QString title;
    // The comparable build version.
    QString version;
    // The version shown to users: the short version text when the feed gives one, else `version`.
    QString displayVersion;
    // None for the default channel.
    std::optional<QString> channel;
    // The release's web page (http or https only), resolved against the feed's address.
    std::optional<QUrl> releasePage;

    friend bool operator==(const AppcastItem &, const AppcastItem &) = default;
};

// Reading an update feed: RSS 2.0 items with the appcast namespace's elements and attributes.
namespace Appcast {

// The appcast namespace. Elements are matched by this name, never by the prefix a feed binds it to.
inline constexpr const char *kNamespace = "http://www.andymatuschak.org/xml-namespaces/sparkle";

// A feed larger than this is refused unread.
inline constexpr qsizetype kMaximumSize = 1024 * 1024;

enum class ParseFailure {
    tooLarge,
    // A document type declaration: entity definitions could make a small feed expand without bound.
    documentTypeDeclaration,
    // Not well-formed XML, or not an RSS document.
    malformed,
};

// The items of `data` that this program can use, in feed order. Items without a version, those
// marked for another operating system, delta-only items and items with an empty channel name are
// left out. Filters for other platforms' system versions and hardware do not apply here and are ignored.
std::expected<QList<AppcastItem>, ParseFailure> parse(QByteArrayView data, const QUrl &feedUrl);

// Orders two build versions: negative when `a` is older than `b`, 0 when equal, positive when newer.
// Versions are split into runs of digits (compared by value), dots, and other text (compared by
// code point); at a difference of kind, text sorts below a dot and a dot below a number, so
// "1.0b1" < "1.0" < "1.0.1". Trailing ".0" parts make no difference, so "1.0b" < "1" = "1.0": the
// order is total (antisymmetric and transitive) over any texts.
int compareVersions(QStringView a, QStringView b);

} // namespace Appcast
} // namespace tolvane
