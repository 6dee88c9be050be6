#pragma once

#include "platform/net/TileCache.h"
#include "platform/net/TileSource.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace tolvane {

class SettingsStore;
class UserDefaults;

// Which base map the route maps draw, and through which tile cache. Start-up makes the program's
// one and hands it to the views that hold route maps; a map given none (tests, tools) draws the
// plain ground and never reaches a tile server.
class BaseMap : public QObject {
    Q_OBJECT
public:
    explicit BaseMap(QObject *parent = nullptr);
    ~BaseMap() override;

    // Draws `source` (none: no base map) through `cache`, which must outlive its use here.
    void set(std::optional<TileSource> source, TileCache *cache);
    // The base map of `defaults` with the access key in effect, again whenever the key or its
    // source changes, through `cache`.
    void follow(SettingsStore &settings, const UserDefaults &defaults, TileCache &cache,
                TileServers servers = {});

    const std::optional<TileSource> &source() const { return m_source; }
    TileCache *cache() const { return m_cache; }

signals:
    // The source or the cache changed.
    void changed();

private:
    void refresh();

    std::optional<TileSource> m_source;
    QPointer<TileCache> m_cache;
    QPointer<SettingsStore> m_settings;
    const UserDefaults *m_defaults = nullptr;
    QPointer<TileCache> m_followCache;
    TileServers m_servers;
};

} // namespace tolvane
