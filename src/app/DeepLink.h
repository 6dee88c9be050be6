#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace tolvane {

// A link of the program's own scheme, read from its raw text: QUrl lower-cases the scheme and the
// host and cannot tell a "from" item without "=" from one with an empty value, and both matter here.
struct DeepLink {
    static inline const QString kScheme = QStringLiteral("tolvane");
    static inline const QString kMapHost = QStringLiteral("map");
    static inline const QString kPreferencesHost = QStringLiteral("preferences");
    static inline const QString kFromItem = QStringLiteral("from");
    // Who sent a link without a "from" value.
    static inline const QString kDefaultSource = QStringLiteral("app");
    static inline const QString kWidgetSource = QStringLiteral("widget");
    // What diagnostics report for a source the program does not send itself.
    static inline const QString kOtherSource = QStringLiteral("other");
    // A web page chooses the link's text: its host and "from" value are kept to this many
    // characters (grapheme clusters), the rest replaced by "…".
    static constexpr qsizetype kMaxPartCharacters = 64;

    // The host, percent-decoded; empty when the link has none.
    QString host;
    // The value of the first query item named "from"; none when there is no such item or it has no
    // "=" (an empty value after "=" is a value).
    std::optional<QString> from;

    // Who sent the link: `from`, or "app" when absent.
    QString source() const { return from.value_or(kDefaultSource); }
    // The source as diagnostics may report it: "app" or "widget", else "other" (a web page's own
    // text never reaches analytics).
    QString reportedSource() const;

    // None unless the scheme is exactly "tolvane" (case-sensitive).
    static std::optional<DeepLink> parse(QStringView raw);

    friend bool operator==(const DeepLink &, const DeepLink &) = default;
};

} // namespace tolvane
