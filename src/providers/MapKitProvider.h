#pragma once

#include "model/Coordinate.h"
#include "model/LocalTime.h"
#include "model/RouteResult.h"
#include "platform/async/CancelToken.h"
#include "platform/net/DirectionsService.h"
#include "platform/system/Clock.h"
#include "providers/TrafficProvider.h"

#include <QDateTime>
#include <QObject>
#include <QTimeZone>

#include <memory>
#include <optional>

namespace tolvane {

class HttpClient;

// The provider used without a Mapbox key: driving routes from the directions service, each given a
// typical time scaled from a free-flow drive time measured for a quiet night-time departure. The
// directions service reports neither incidents nor congestion. One measurement is cached for a day.
class MapKitProvider : public QObject, public TrafficProvider {
    Q_OBJECT
public:
    static constexpr double kFreeFlowCacheTTL = 86400; // seconds

    // Asks the routing server at `server`, through `http`.
    MapKitProvider(HttpClient &http, QUrl server, Clock &clock = Clock::system(), QObject *parent = nullptr);
    MapKitProvider(std::shared_ptr<DirectionsService> directions, Clock &clock, QObject *parent = nullptr);
    ~MapKitProvider() override;

    QString name() const override;
    ProviderCapabilities capabilities() const override;

    using TrafficProvider::fetchRoutes;
    RouteResultTask fetchRoutes(Coordinate from, Coordinate to, RouteRequestOptions options,
                                CancelToken token) override;
    FreeFlowTimeTask fetchFreeFlowTime(Coordinate from, Coordinate to, CancelToken token) override;

    // The first 03:00 on the wall clock of `zone` strictly after `after`. A day whose 03:00 is
    // skipped by a daylight-saving change gives the first instant after the gap; a day on which
    // 03:00 occurs twice gives the first occurrence.
    static QDateTime nextQuietDeparture(const QDateTime &after, const QTimeZone &zone = systemTimeZone());

    // Thins a route line to roughly a hundred points, always keeping the last one.
    static QList<Coordinate> extractPolyline(const QList<Coordinate> &points);

private:
    struct CachedFreeFlow {
        double time = 0;
        Coordinate origin;
        Coordinate destination;
        QDateTime fetchedAt;
    };

    QCoro::Task<std::optional<double>> cachedFreeFlowTime(Coordinate from, Coordinate to, CancelToken token);
    FreeFlowTimeTask measureFreeFlowTime(Coordinate from, Coordinate to, CancelToken token);
    static DirectionsRequest directionsRequest(Coordinate from, Coordinate to);

    std::shared_ptr<DirectionsService> m_directions;
    Clock &m_clock;
    std::optional<CachedFreeFlow> m_cachedFreeFlow;
    CancelToken m_lifetime;
};

} // namespace tolvane
