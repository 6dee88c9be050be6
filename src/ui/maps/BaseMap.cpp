#include "ui/maps/BaseMap.h"

#include "logging/LogScrubber.h"
#include "platform/net/TileCache.h"
#include "settings/SettingsStore.h"

namespace tolvane {

BaseMap::BaseMap(QObject *parent) : QObject(parent)
{}

BaseMap::~BaseMap() = default;

void BaseMap::set(std::optional<TileSource> source, TileCache *cache)
{
    // A fetched map needs a cache; the sample map is drawn on the spot and needs none.
    if (!cache && source && source->isFetched())
        source.reset();
    if (!source || !source->isFetched())
        cache = nullptr;
    if (m_source == source && m_cache == cache)
        return;
    m_source = std::move(source);
    m_cache = cache;
    emit changed();
}

void BaseMap::follow(SettingsStore &settings, const UserDefaults &defaults, TileCache &cache,
                     TileServers servers)
{
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = &settings;
    m_defaults = &defaults;
    m_followCache = &cache;
    m_servers = std::move(servers);
    connect(&settings, &SettingsStore::mapboxAPIKeyChanged, this, &BaseMap::refresh);
    connect(&settings, &SettingsStore::mapboxKeySourceChanged, this, &BaseMap::refresh);
    refresh();
}

void BaseMap::refresh()
{
    if (!m_settings || !m_defaults)
        return;
    const std::optional<QString> key = m_settings->effectiveMapboxKey();
    // The key rides in tile addresses: whatever might ever write one down scrubs it.
    if (key)
        LogScrubber::scrubAccessKey(*key);
    set(TileSource::baseMap(*m_defaults, key, m_servers), m_followCache.data());
}

} // namespace tolvane
