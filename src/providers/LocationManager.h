#pragma once

#include "model/CommuteDirection.h"
#include "model/Coordinate.h"
#include "platform/async/CancelToken.h"
#include "platform/system/Clock.h"
#include "platform/system/PositionSource.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

namespace tolvane {

// The program's one view of the device position: the authorisation status, the last fix, one-shot
// requests with a watchdog, and the questions the engine, the island and the preferences ask.
class LocationManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(int authorizationStatus READ authorizationStatus NOTIFY authorizationStatusChanged)
public:
    static constexpr double proximityThreshold = 500;    // metres, direction detection
    static constexpr double arrivalRadius = 1000;        // metres, near-destination test
    static constexpr double locationTimeoutSeconds = 20; // watchdog
    static constexpr double arrivalFixMaxAge = 900;      // seconds, near-destination test

    explicit LocationManager(PositionSource &source, Clock &clock = Clock::system(),
                             QObject *parent = nullptr);
    ~LocationManager() override;

    int authorizationStatus() const { return m_authorizationStatus; }
    const std::optional<PositionFix> &currentLocation() const { return m_currentLocation; }
    bool isAuthorized() const { return m_authorizationStatus == LocationAuthorization::authorizedAlways; }
    // Whether the desktop has a location service at all (told with authorizationStatusChanged).
    bool isServiceAvailable() const { return m_source.isServiceAvailable(); }

    std::optional<CommuteDirection> detectDirection(const Coordinate &home, const Coordinate &work) const;
    bool isNear(const Coordinate &destination) const;
    QCoro::Task<std::optional<Coordinate>> fetchFix(double maxAge, double timeout);

    void requestAuthorization();
    void requestFreshLocation();

    // The name of a status in logs and signals.
    static QString statusName(int status);
    // Great-circle distance in metres; not a number when either point is not a valid place, so
    // that no comparison with a radius holds.
    static double distance(double lat1, double lon1, double lat2, double lon2);

signals:
    void authorizationStatusChanged();
    void currentLocationChanged();
    // The watchdog ran out before any answer.
    void locationTimedOut();

private:
    void startTimeoutWatchdog();
    void stopWatchdog();
    void onAuthorizationChanged();
    void onLocationsDelivered(const QList<PositionFix> &fixes);
    void onRequestFailed(const Error &error);
    static QCoro::Task<void> watchdog(LocationManager *self, CancelToken token);
    static QCoro::Task<std::optional<Coordinate>> fetchFixLoop(LocationManager *self, double maxAge,
                                                               double timeout, CancelToken lifetime);
    double ageOf(const PositionFix &fix) const;
    void logArrivalEvaluation(bool authorized, const QString &status, bool hasFix, const QString &fixAge,
                              const QString &distance, bool result) const;
    void logWatchdogFired();
    void logAuthorizationChange(const QString &from, const QString &to);
    void logRequestFailure(const Error &error, const QString &code, bool transient);

    PositionSource &m_source;
    Clock &m_clock;
    int m_authorizationStatus = LocationAuthorization::notDetermined;
    std::optional<PositionFix> m_currentLocation;
    std::optional<CancelToken> m_watchdog;
    std::chrono::milliseconds m_watchdogDeadline{0}; // on the clock's monotonic time
    QMetaObject::Connection m_watchdogConnection;
    CancelToken m_lifetime;
};

} // namespace tolvane
