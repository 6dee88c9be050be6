#pragma once

#include "model/Coordinate.h"
#include "model/RouteResult.h"
#include "platform/async/CancelToken.h"
#include "platform/net/HttpClient.h"
#include "platform/system/Clock.h"
#include "providers/MapboxDirectionsResponse.h"
#include "providers/TrafficProvider.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <expected>
#include <optional>

namespace tolvane {

// The root of the directions web service; every place that builds the provider uses it.
inline constexpr const char *kMapboxBaseURL = "https://api.mapbox.com";

// Live driving-with-traffic routes (with congestion and incidents) and free-flow times from the
// directions web service, for the user's access key. Keeps no state between calls and logs
// nothing: each failure is one TrafficProviderError for the caller to report.
class MapboxDirectionsProvider : public TrafficProvider {
public:
    MapboxDirectionsProvider(QString apiKey, HttpClient &session,
                             QString baseURL = QString::fromLatin1(kMapboxBaseURL),
                             Clock &clock = Clock::system());

    QString name() const override;
    ProviderCapabilities capabilities() const override;
    bool requiresMapboxAttribution() const override { return true; }

    using TrafficProvider::fetchRoutes;
    RouteResultTask fetchRoutes(Coordinate from, Coordinate to, RouteRequestOptions options,
                                CancelToken token) override;
    FreeFlowTimeTask fetchFreeFlowTime(Coordinate from, Coordinate to, CancelToken token) override;

    // The pure steps, open to tests and the fuzzing harness.

    // Longitude before latitude: "lon,lat;lon,lat", each in the shortest round-trip decimal text.
    static QString coordinateText(Coordinate from, Coordinate to);
    // A route answer turned into the result: sorted fastest first (stable), at most `maxRoutes`
    // converted, incidents from the fastest route.
    static std::expected<RouteResult, TrafficProviderError> routeResult(const QByteArray &body, int maxRoutes,
                                                                        QDateTime fetchedAt);
    // The duration of the first route of a free-flow answer, as given (not sorted).
    static std::expected<double, TrafficProviderError> freeFlowTime(const QByteArray &body);
    // Seconds from a "Retry-After" value written as a plain number; none for a date, blanks
    // around the number or anything else.
    static std::optional<double> retryAfterSeconds(QByteArrayView text);

private:
    // The whole answer of a 200 (its body is what the callers read).
    using BodyTask = QCoro::Task<std::expected<HttpResponse, TrafficProviderError>>;

    BodyTask performRequest(QUrl url, CancelToken token);
    std::expected<QUrl, TrafficProviderError>
    requestURL(const QString &profile, Coordinate from, Coordinate to,
               const QList<std::pair<QString, QString>> &items) const;

    static std::optional<TrafficProviderError> checkResponseCode(const QString &code);
    static QStringList extractAdvisories(const QList<MapboxLeg> &legs);
    static std::optional<QList<CongestionSegment>> combineLegCongestion(const QList<MapboxLeg> &legs);
    static QList<TrafficIncident> extractIncidents(const MapboxRoute *route,
                                                   const QList<Coordinate> &coordinates);

    const QString m_apiKey;
    HttpClient &m_session;
    const QString m_baseURL;
    Clock &m_clock;
};

} // namespace tolvane
