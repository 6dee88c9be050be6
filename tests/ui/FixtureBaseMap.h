#pragma once

// A base map pointed at a local server of made-up street-map tiles, for review sheets and probes of
// the views that hold route maps: they are handed `map`, as start-up hands them the program's.

#include "platform/net/HttpClient.h"
#include "platform/net/TileCache.h"
#include "platform/net/TileSource.h"
#include "support/FakeClock.h"
#include "support/FixtureTiles.h"
#include "support/LocalHttpServer.h"
#include "ui/kit/RenderWidget.h"
#include "ui/maps/BaseMap.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace tolvane::test {

struct FixtureBaseMap {
    QTemporaryDir dir;
    FakeClock clock;
    LocalHttpServer server;
    HttpClient http;
    std::unique_ptr<TileCache> cache;
    BaseMap map;

    FixtureBaseMap()
    {
        server.start();
        serveFixtureTiles(server);
        cache = std::make_unique<TileCache>(http, dir.path(), clock);
        TileServers servers;
        servers.openStreetMap = server.url(QStringLiteral("/osm"));
        map.set(TileSource::openStreetMap(servers), cache.get());
    }

    // Draws `view` once so that its maps ask for the tiles in view, and waits until they came.
    void load(QWidget *view, double ratio = 2)
    {
        renderWidget(view, ratio);
        QElapsedTimer timer;
        timer.start();
        while (cache->runningCount() + cache->waitingCount() > 0 && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
    }
};

} // namespace tolvane::test
