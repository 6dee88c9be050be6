/*
 * Turns a server's address template into the addresses of single tiles. The factories settle on a
 * light and a dark template, a credit line and, for one kind of source, a key with the server it
 * belongs to; baseMap chooses among them from the user's settings. From then on url() fills in the
 * numbers to give the key-free address, and requestUrl() takes that address and adds the key just
 * before fetching. Keeping the two steps apart is what keeps the key out of whatever is stored
 * under the first address.
 */
#include "platform/net/TileSource.h"

#include "platform/net/ServerAddress.h"
#include "platform/storage/UserDefaults.h"

#include <QUrlQuery>

namespace tolvane {

namespace {

// make() insists on these three; the ratio mark below is optional, and a template without it gives
// the same address at either density.
const QString kZoom = QStringLiteral("{z}");
const QString kColumn = QStringLiteral("{x}");
const QString kRow = QStringLiteral("{y}");
// Where a server with high-density tiles takes "@2x".
const QString kRatio = QStringLiteral("{r}");

// Mapbox's raster tiles of its muted light and dark styles, 256 points square like every other
// source here, so one tile grid serves them all.
const QString kMapboxLightPath = QStringLiteral("/styles/v1/mapbox/light-v11/tiles/256/{z}/{x}/{y}{r}");
const QString kMapboxDarkPath = QStringLiteral("/styles/v1/mapbox/dark-v11/tiles/256/{z}/{x}/{y}{r}");
const QString kMapboxKeyParameter = QStringLiteral("access_token");
const QString kOpenStreetMapPath = QStringLiteral("/{z}/{x}/{y}.png");

// The server's address without a trailing slash, followed by the template's path.
QString templateOn(const QUrl &server, const QString &path)
{
    QString base = server.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + path;
}

bool sameServer(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
               b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

// Works on its own copy of the template. The inserted numbers hold no braces, so no step can
// disturb an earlier one: "{z}/{x}/{y}{r}" with 15, 17500, 11400 and double density gives
// "15/17500/11400@2x".
QString filled(QString urlTemplate, int zoom, int x, int y, bool doubleDensity)
{
    return urlTemplate.replace(kZoom, QString::number(zoom))
        .replace(kColumn, QString::number(x))
        .replace(kRow, QString::number(y))
        .replace(kRatio, doubleDensity ? QStringLiteral("@2x") : QString());
}

} // namespace

std::optional<TileSource> TileSource::make(const QString &urlTemplate, const QString &attribution)
{
    const QString trimmed = urlTemplate.trimmed();
    if (!trimmed.contains(kZoom) || !trimmed.contains(kColumn) || !trimmed.contains(kRow))
        return std::nullopt;
    // The check needs a real address, so the marks are filled with zeros first, just as url()
    // fills them later.
    const QUrl sample(filled(trimmed, 0, 0, 0, false), QUrl::StrictMode);
    if (!isUsableServerAddress(sample))
        return std::nullopt;
    return TileSource(Kind::custom, trimmed, trimmed, attribution.trimmed());
}

std::optional<TileSource> TileSource::mapbox(const QString &accessKey, const TileServers &servers)
{
    if (accessKey.trimmed().isEmpty())
        return std::nullopt;
    // The key's server is the one both templates are built on, so addresses from url() pass the
    // sameServer test in requestUrl().
    return TileSource(Kind::mapbox, templateOn(servers.mapbox, kMapboxLightPath),
                      templateOn(servers.mapbox, kMapboxDarkPath), QString::fromUtf8(kMapboxTileAttribution),
                      accessKey.trimmed(), servers.mapbox);
}

TileSource TileSource::openStreetMap(const TileServers &servers)
{
    const QString urlTemplate = templateOn(servers.openStreetMap, kOpenStreetMapPath);
    return TileSource(Kind::openStreetMap, urlTemplate, urlTemplate,
                      QString::fromUtf8(kDefaultMapTileAttribution));
}

TileSource TileSource::sample()
{
    const QString urlTemplate = kSampleScheme + QStringLiteral(":{z}/{x}/{y}{r}");
    return TileSource(Kind::sample, urlTemplate, urlTemplate, QString());
}

std::optional<TileSource> TileSource::baseMap(const UserDefaults &defaults,
                                              const std::optional<QString> &mapboxKey,
                                              const TileServers &servers)
{
    const QString templateKey = QString::fromLatin1(kMapTileUrlTemplateKey);
    // The key's presence decides, not its value: an empty text ends in make(), which finds no
    // marks in it and returns none.
    if (defaults.contains(templateKey)) {
        // The user chose a server, or none: never fall back to another one behind their back.
        const std::optional<QString> urlTemplate = defaults.stringValue(templateKey);
        if (!urlTemplate)
            return std::nullopt;
        const std::optional<QString> attribution =
            defaults.stringValue(QString::fromLatin1(kMapTileAttributionKey));
        return make(*urlTemplate, attribution && !attribution->trimmed().isEmpty()
                                      ? *attribution
                                      : QString::fromUtf8(kDefaultMapTileAttribution));
    }
    if (mapboxKey) {
        if (std::optional<TileSource> source = mapbox(*mapboxKey, servers))
            return source;
    }
    return openStreetMap(servers);
}

QUrl TileSource::url(int zoom, int x, int y, TileAppearance appearance, double pixelRatio) const
{
    // Must come before the shift below, which is undefined for a negative zoom; at the highest
    // level, 19, the count is 524288 and fits an int.
    if (zoom < 0 || zoom > kMaxZoom)
        return {};
    const int count = 1 << zoom;
    if (y < 0 || y >= count)
        return {};
    // In C++ the remainder of a negative number is negative, hence the second step: at zoom 2 (4
    // columns) x = -1 gives -1, then 3, and x = 5 gives 1.
    const int column = ((x % count) + count) % count;
    const QString &urlTemplate = appearance == TileAppearance::dark ? m_darkTemplate : m_lightTemplate;
    // From one and a half on, the sharper tile shrunk looks better than the plain one stretched.
    return QUrl(filled(urlTemplate, zoom, column, y, pixelRatio >= 1.5), QUrl::StrictMode);
}

QUrl TileSource::requestUrl(const QUrl &url) const
{
    // The key goes to the server that issued it and nowhere else.
    if (m_accessKey.isEmpty() || !sameServer(url, m_keyServer))
        return url;
    QUrl keyed = url;
    QUrlQuery query(keyed);
    // Removed first so that the key appears once, even when the address already carries that
    // parameter.
    query.removeAllQueryItems(kMapboxKeyParameter);
    // QUrlQuery leaves a plain plus sign as it is, and servers may read that as a space; encoding
    // first sends "a+b" as "a%2Bb".
    query.addQueryItem(kMapboxKeyParameter, QString::fromLatin1(QUrl::toPercentEncoding(m_accessKey)));
    keyed.setQuery(query);
    return keyed;
}

} // namespace tolvane
