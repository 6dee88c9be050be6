#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace tolvane {

class UserDefaults;

// The defaults key holding the address template of a raster map-tile server, with "{z}", "{x}" and
// "{y}" where the zoom level and the tile's column and row go. Empty (the default) draws no base map.
inline constexpr const char *kMapTileUrlTemplateKey = "mapTileURLTemplate";
// The defaults key with the credit line the tile server asks for; tiles from OpenStreetMap's data
// are credited to its contributors when it is not set.
inline constexpr const char *kMapTileAttributionKey = "mapTileAttribution";
inline constexpr const char *kDefaultMapTileAttribution = "\u00a9 OpenStreetMap contributors";

// A raster tile server in the common slippy-map layout: 256-pixel square tiles in Web Mercator,
// level z holding 2^z x 2^z tiles, column x from longitude -180 eastward, row y from the north.
class TileSource {
public:
    static constexpr int kTileSize = 256;
    static constexpr int kMaxZoom = 19;

    // None unless the template is an http(s) address with a host that names all three parts.
    static std::optional<TileSource> make(const QString &urlTemplate, const QString &attribution);
    // The source the user set in the defaults, or none.
    static std::optional<TileSource> fromDefaults(const UserDefaults &defaults);

    const QString &urlTemplate() const { return m_template; }
    const QString &attribution() const { return m_attribution; }

    // The tile's address; the column wraps around the globe, and a row or zoom outside the level
    // gives an invalid address.
    QUrl url(int zoom, int x, int y) const;

    friend bool operator==(const TileSource &, const TileSource &) = default;

private:
    TileSource(QString urlTemplate, QString attribution)
        : m_template(std::move(urlTemplate)), m_attribution(std::move(attribution))
    {}

    QString m_template;
    QString m_attribution;
};

} // namespace tolvane
