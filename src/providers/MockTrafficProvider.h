#pragma once

#include "model/Coordinate.h"
#include "model/RouteResult.h"
#include "model/TrafficIncident.h"
#include "platform/system/Clock.h"
#include "providers/TrafficProvider.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

// The provider of developer mode and capture mode: every answer is made up from the knobs below,
// keeping the geometry and names of the live result captured when developer mode began (or a fixed
// sample commute when there was none). No network access; nothing fails. Shared, so the developer
// pane can hand the engine the program's one instance.
class MockTrafficProvider : public QObject,
                            public TrafficProvider,
                            public std::enable_shared_from_this<MockTrafficProvider> {
    Q_OBJECT
    Q_PROPERTY(double travelTimeMinutes READ travelTimeMinutes WRITE setTravelTimeMinutes NOTIFY
                   travelTimeMinutesChanged)
    Q_PROPERTY(double normalTimeMinutes READ normalTimeMinutes WRITE setNormalTimeMinutes NOTIFY
                   normalTimeMinutesChanged)
    Q_PROPERTY(
        bool includeIncidents READ includeIncidents WRITE setIncludeIncidents NOTIFY includeIncidentsChanged)
    Q_PROPERTY(bool includeCongestion READ includeCongestion WRITE setIncludeCongestion NOTIFY
                   includeCongestionChanged)
    Q_PROPERTY(int incidentCount READ incidentCount WRITE setIncidentCount NOTIFY incidentCountChanged)
    Q_PROPERTY(
        tolvane::IncidentSeverity maxSeverity READ maxSeverity WRITE setMaxSeverity NOTIFY maxSeverityChanged)
    Q_PROPERTY(int alternateRouteCount READ alternateRouteCount WRITE setAlternateRouteCount NOTIFY
                   alternateRouteCountChanged)
    Q_PROPERTY(double alternateDelayMinutes READ alternateDelayMinutes WRITE setAlternateDelayMinutes NOTIFY
                   alternateDelayMinutesChanged)
    Q_PROPERTY(int lastUpdatedMinutesAgo READ lastUpdatedMinutesAgo WRITE setLastUpdatedMinutesAgo NOTIFY
                   lastUpdatedMinutesAgoChanged)
public:
    // A uniformly distributed double between `low` and `high`.
    using RandomSource = std::function<double(double low, double high)>;

    explicit MockTrafficProvider(Clock &clock = Clock::system(), QObject *parent = nullptr);

    QString name() const override;
    ProviderCapabilities capabilities() const override;

    using TrafficProvider::fetchRoutes;
    RouteResultTask fetchRoutes(Coordinate from, Coordinate to, RouteRequestOptions options,
                                CancelToken token) override;
    FreeFlowTimeTask fetchFreeFlowTime(Coordinate from, Coordinate to, CancelToken token) override;

    // Keeps `result` (also none) and, when it has a route, takes the knobs' minutes from the first.
    void capture(std::optional<RouteResult> result);
    RouteResult makeResult() const;
    RouteResult buildFromCaptured(const RouteResult &captured) const;
    RouteResult buildFallback() const;

    double travelTimeMinutes() const { return m_travelTimeMinutes; }
    double normalTimeMinutes() const { return m_normalTimeMinutes; }
    bool includeIncidents() const { return m_includeIncidents; }
    bool includeCongestion() const { return m_includeCongestion; }
    int incidentCount() const { return m_incidentCount; }
    IncidentSeverity maxSeverity() const { return m_maxSeverity; }
    int alternateRouteCount() const { return m_alternateRouteCount; }
    double alternateDelayMinutes() const { return m_alternateDelayMinutes; }
    int lastUpdatedMinutesAgo() const { return m_lastUpdatedMinutesAgo; }
    const std::optional<RouteResult> &capturedResult() const { return m_capturedResult; }

    void setTravelTimeMinutes(double value);
    void setNormalTimeMinutes(double value);
    void setIncludeIncidents(bool value);
    void setIncludeCongestion(bool value);
    void setIncidentCount(int value);
    void setMaxSeverity(IncidentSeverity value);
    void setAlternateRouteCount(int value);
    void setAlternateDelayMinutes(double value);
    void setLastUpdatedMinutesAgo(int value);
    void setCapturedResult(std::optional<RouteResult> value);

    // Tests make the congestion walk repeatable with a seeded source.
    void setRandomSource(RandomSource source);

    static const QList<Coordinate> &samplePolyline();

signals:
    void travelTimeMinutesChanged();
    void normalTimeMinutesChanged();
    void includeIncidentsChanged();
    void includeCongestionChanged();
    void incidentCountChanged();
    void maxSeverityChanged();
    void alternateRouteCountChanged();
    void alternateDelayMinutesChanged();
    void lastUpdatedMinutesAgoChanged();
    void capturedResultChanged();

private:
    QList<CongestionSegment> generateCongestion(qsizetype count) const;
    QList<TrafficIncident> generateIncidents(const QList<Coordinate> &along) const;
    std::optional<QList<CongestionSegment>> congestionFor(const QList<Coordinate> &polyline) const;
    Route makeRoute(QString name, double travelTime, double normalTime, double distance,
                    QList<Coordinate> polyline, QStringList advisoryNotices) const;
    QDateTime fetchInstant() const;
    template <typename T> void write(T &field, T value, void (MockTrafficProvider::*changed)());

    Clock &m_clock;
    RandomSource m_random;
    double m_travelTimeMinutes = 25;
    double m_normalTimeMinutes = 25;
    bool m_includeIncidents = false;
    bool m_includeCongestion = false;
    int m_incidentCount = 2;
    IncidentSeverity m_maxSeverity = IncidentSeverity::major;
    int m_alternateRouteCount = 2;
    double m_alternateDelayMinutes = 8;
    int m_lastUpdatedMinutesAgo = 3;
    std::optional<RouteResult> m_capturedResult;
};

} // namespace tolvane
