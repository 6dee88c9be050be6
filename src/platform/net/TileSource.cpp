#include "platform/net/TileSource.h"

#include "platform/net/ServerAddress.h"
#include "platform/storage/UserDefaults.h"

namespace tolvane {

namespace {

const QString kZoom = QStringLiteral("{z}");
const QString kColumn = QStringLiteral("{x}");
const QString kRow = QStringLiteral("{y}");

QString filled(QString urlTemplate, int zoom, int x, int y)
{
    return urlTemplate.replace(kZoom, QString::number(zoom))
        .replace(kColumn, QString::number(x))
        .replace(kRow, QString::number(y));
}

} // namespace

std::optional<TileSource> TileSource::make(const QString &urlTemplate, const QString &attribution)
{
    const QString trimmed = urlTemplate.trimmed();
    if (!trimmed.contains(kZoom) || !trimmed.contains(kColumn) || !trimmed.contains(kRow))
        return std::nullopt;
    const QUrl sample(filled(trimmed, 0, 0, 0), QUrl::StrictMode);
    if (!isUsableServerAddress(sample))
        return std::nullopt;
    return TileSource(trimmed, attribution.trimmed());
}

std::optional<TileSource> TileSource::fromDefaults(const UserDefaults &defaults)
{
    const std::optional<QString> urlTemplate =
        defaults.stringValue(QString::fromLatin1(kMapTileUrlTemplateKey));
    if (!urlTemplate)
        return std::nullopt;
    const std::optional<QString> attribution =
        defaults.stringValue(QString::fromLatin1(kMapTileAttributionKey));
    return make(*urlTemplate, attribution && !attribution->trimmed().isEmpty()
                                  ? *attribution
                                  : QString::fromUtf8(kDefaultMapTileAttribution));
}

QUrl TileSource::url(int zoom, int x, int y) const
{
    if (zoom < 0 || zoom > kMaxZoom)
        return {};
    const int count = 1 << zoom;
    if (y < 0 || y >= count)
        return {};
    const int column = ((x % count) + count) % count;
    return QUrl(filled(m_template, zoom, column, y), QUrl::StrictMode);
}

} // namespace tolvane
