#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace tolvane {

class UserDefaults;

// The defaults key holding the address template of a raster map-tile server, with "{z}", "{x}" and
// "{y}" where the zoom level and the tile's column and row go. It replaces the program's own base
// map; an empty text means no base map at all.
inline constexpr const char *kMapTileUrlTemplateKey = "mapTileURLTemplate";
// The defaults key with the credit line the tile server set in "mapTileURLTemplate" asks for; tiles
// from OpenStreetMap's data are credited to its contributors when it is not set.
inline constexpr const char *kMapTileAttributionKey = "mapTileAttribution";
inline constexpr const char *kDefaultMapTileAttribution = "\u00a9 OpenStreetMap contributors";
inline constexpr const char *kMapboxTileAttribution = "\u00a9 Mapbox \u00a9 OpenStreetMap contributors";

// The colour scheme a tile is drawn for; only sources with a style per scheme tell them apart.
enum class TileAppearance { light, dark };

// Where the program's own base maps come from (tests point them at a local server).
struct TileServers {
    QUrl mapbox = QUrl(QStringLiteral("https://api.mapbox.com"));
    QUrl openStreetMap = QUrl(QStringLiteral("https://tile.openstreetmap.org"));
};

// A raster tile server in the common slippy-map layout: 256-point square tiles in Web Mercator,
// level z holding 2^z x 2^z tiles, column x from longitude -180 eastward, row y from the north.
// A tile has two addresses: the one it is cached and known by, which never holds an access key, and
// the one it is fetched from, which adds the key for the server that issued it.
class TileSource {
public:
    enum class Kind {
        mapbox,        // Mapbox raster tiles of a muted light or dark style, with the user's access key
        openStreetMap, // OpenStreetMap's standard tiles
        custom,        // a server set in "mapTileURLTemplate"
        sample,        // the program's own made-up street map, drawn on the spot: no server at all
    };

    static constexpr int kTileSize = 256;
    static constexpr int kMaxZoom = 19;

    // None unless the template is an http(s) address with a host that names all three parts.
    static std::optional<TileSource> make(const QString &urlTemplate, const QString &attribution);
    // Mapbox's light and dark styles with `accessKey`; none for an empty key.
    static std::optional<TileSource> mapbox(const QString &accessKey, const TileServers &servers = {});
    static TileSource openStreetMap(const TileServers &servers = {});
    // The made-up street map the screenshot export draws its maps on: the same on every run, without
    // a network and without a credit line (nobody else's data is in it).
    static TileSource sample();
    // The scheme of the sample map's tile addresses ("sample:15/17500/11400" and "...@2x").
    static inline const QString kSampleScheme = QStringLiteral("sample");
    // The base map the program draws: the server set in "mapTileURLTemplate" when that key is there
    // (none when it is empty or unusable), else Mapbox with the access key in effect, else
    // OpenStreetMap.
    static std::optional<TileSource> baseMap(const UserDefaults &defaults,
                                             const std::optional<QString> &mapboxKey,
                                             const TileServers &servers = {});

    Kind kind() const { return m_kind; }
    const QString &attribution() const { return m_attribution; }
    // Tiles drawn desaturated and lightened (darkened in the dark scheme) so that routes keep the
    // emphasis; Mapbox's styles are muted already.
    bool drawsMuted() const { return m_kind != Kind::mapbox; }
    // Tiles come from a server through the tile cache (all but the sample map).
    bool isFetched() const { return m_kind != Kind::sample; }

    // The tile's address as cached, with the style of `appearance` and twice the pixels where the
    // server has them and `pixelRatio` asks for them. The column wraps around the globe; a row or
    // zoom outside the level gives an invalid address. Never holds an access key.
    QUrl url(int zoom, int x, int y, TileAppearance appearance = TileAppearance::light,
             double pixelRatio = 1) const;
    // Where the tile at `url` is fetched from: `url` with the access key when it is on the server
    // that issued the key, `url` itself otherwise.
    QUrl requestUrl(const QUrl &url) const;

    friend bool operator==(const TileSource &, const TileSource &) = default;

private:
    TileSource(Kind kind, QString lightTemplate, QString darkTemplate, QString attribution,
               QString accessKey = {}, QUrl keyServer = {})
        : m_kind(kind), m_lightTemplate(std::move(lightTemplate)), m_darkTemplate(std::move(darkTemplate)),
          m_attribution(std::move(attribution)), m_accessKey(std::move(accessKey)),
          m_keyServer(std::move(keyServer))
    {}

    Kind m_kind;
    QString m_lightTemplate;
    QString m_darkTemplate;
    QString m_attribution;
    QString m_accessKey;
    QUrl m_keyServer; // scheme, host and port the key may be sent to
};

} // namespace tolvane
