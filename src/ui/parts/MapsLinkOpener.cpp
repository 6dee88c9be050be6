/*
 * Builds a maps link for a route and hands it to an opener passed in by the caller, so nothing
 * here but desktopOpener() touches the desktop. openDirections() makes the link and open() tries
 * it, and a false answer from the opener is what sends a "maps" link on to its web form. No state
 * is kept between calls.
 */
#include "ui/parts/MapsLinkOpener.h"

#include "ui/parts/MapsURLBuilder.h"

#include <QDesktopServices>
#include <QProcess>
#include <QRegularExpression>

#include <optional>

namespace tolvane::MapsLinkOpener {

namespace {

const QString kMapsScheme = QStringLiteral("maps");

// Asks xdg-utils which application handles `scheme`; no answer (or no xdg-mime) means none.
bool hasSchemeHandler(const QString &scheme)
{
    // Checked before the scheme becomes part of a process argument; an empty scheme, or one with a
    // slash or a space, counts as having no handler.
    static const QRegularExpression plainScheme(QStringLiteral("^[a-z][a-z0-9+.-]*$"));
    if (!plainScheme.match(scheme).hasMatch()) {
        return false;
    }
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/") + scheme});
    // Blocks the calling thread for up to two seconds. A program that could not be started also
    // ends up here; after a kill, the short second wait lets the process end before `query` is
    // destroyed.
    if (!query.waitForFinished(2000)) {
        query.kill();
        query.waitForFinished(500);
        return false;
    }
    // A successful run with blank output still means no handler, so the exit code alone is not
    // enough.
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

QUrl appleMapsWebURL(const QUrl &mapsLink)
{
    QUrl web;
    web.setScheme(QStringLiteral("https"));
    web.setHost(QString::fromLatin1(appleMapsWebHost));
    web.setPath(QStringLiteral("/"));
    // Taken over in encoded form, so escapes in the original query are neither decoded nor
    // doubled.
    web.setQuery(mapsLink.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return web;
}

bool open(const QUrl &link, const UrlOpener &opener)
{
    if (!opener) {
        return false;
    }
    if (opener(link)) {
        return true;
    }
    if (link.scheme() == kMapsScheme) {
        return opener(appleMapsWebURL(link));
    }
    return false;
}

void openDirections(MapsApp app, const Route &route, const Coordinate &origin, const Coordinate &destination,
                    const UrlOpener &opener)
{
    const std::optional<QUrl> link = app == MapsApp::googleMaps
                                         ? MapsURLBuilder::googleMapsURL(route, origin, destination)
                                         : MapsURLBuilder::appleMapsURL(origin, destination);
    if (link) {
        open(*link, opener);
    }
}

UrlOpener desktopOpener()
{
    return [](const QUrl &url) {
        const QString scheme = url.scheme();
        const bool web = scheme == QStringLiteral("https") || scheme == QStringLiteral("http");
        // Web links skip the lookup, so the fallback in open() does not start a second process.
        if (!web && !hasSchemeHandler(scheme)) {
            return false;
        }
        return QDesktopServices::openUrl(url);
    };
}

} // namespace tolvane::MapsLinkOpener
