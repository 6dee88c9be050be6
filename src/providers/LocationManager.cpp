#include "providers/LocationManager.h"

#include "logging/AnalyticsEvents.h"
#include "logging/DiagnosticsService.h"

#include <QGeoCoordinate>

#include <cmath>
#include <limits>

namespace tolvane {

using namespace std::chrono_literals;

LocationManager::LocationManager(PositionSource &source, Clock &clock, QObject *parent)
    : QObject(parent), m_source(source), m_clock(clock)
{
    connect(&m_source, &PositionSource::authorizationChanged, this, &LocationManager::onAuthorizationChanged);
    connect(&m_source, &PositionSource::locationsDelivered, this, &LocationManager::onLocationsDelivered);
    connect(&m_source, &PositionSource::requestFailed, this, &LocationManager::onRequestFailed);
    m_authorizationStatus = m_source.authorizationStatus();
    emit authorizationStatusChanged();
}

LocationManager::~LocationManager()
{
    // Ends the watchdog and every fetchFix still waiting while this object is whole.
    m_lifetime.cancel();
}

QString LocationManager::statusName(int status)
{
    switch (status) {
    case LocationAuthorization::notDetermined: return QStringLiteral("notDetermined");
    case LocationAuthorization::restricted: return QStringLiteral("restricted");
    case LocationAuthorization::denied: return QStringLiteral("denied");
    case LocationAuthorization::authorizedAlways: return QStringLiteral("authorizedAlways");
    default: return QStringLiteral("unknown");
    }
}

double LocationManager::distance(double lat1, double lon1, double lat2, double lon2)
{
    const QGeoCoordinate from(lat1, lon1);
    const QGeoCoordinate to(lat2, lon2);
    // Qt measures 0 m to an invalid point, which would make a broken coordinate "near".
    if (!from.isValid() || !to.isValid())
        return std::numeric_limits<double>::quiet_NaN();
    return from.distanceTo(to);
}

double LocationManager::ageOf(const PositionFix &fix) const
{
    return double(fix.timestamp.msecsTo(m_clock.now())) / 1000.0;
}

std::optional<CommuteDirection> LocationManager::detectDirection(const Coordinate &home, const Coordinate &work) const
{
    if (!m_currentLocation)
        return std::nullopt;
    const PositionFix &fix = *m_currentLocation;
    if (distance(fix.latitude, fix.longitude, home.latitude, home.longitude) <= proximityThreshold)
        return CommuteDirection::toWork;
    if (distance(fix.latitude, fix.longitude, work.latitude, work.longitude) <= proximityThreshold)
        return CommuteDirection::toHome;
    return std::nullopt;
}

bool LocationManager::isNear(const Coordinate &destination) const
{
    std::optional<double> age;
    std::optional<double> metres;
    bool result = false;
    if (m_currentLocation) {
        age = ageOf(*m_currentLocation);
        metres = distance(m_currentLocation->latitude, m_currentLocation->longitude, destination.latitude,
                          destination.longitude);
        // A distance that is not a number fails the comparison.
        result = *age < arrivalFixMaxAge && *metres <= arrivalRadius;
    }
    const auto whole = [](std::optional<double> v) {
        if (!v || !std::isfinite(*v))
            return QStringLiteral("none");
        return QString::number(qint64(std::trunc(*v)));
    };
    logArrivalEvaluation(isAuthorized(), statusName(m_authorizationStatus), m_currentLocation.has_value(),
                         whole(age), whole(metres), result);
    return result;
}

void LocationManager::requestAuthorization()
{
    m_source.requestAuthorization();
}

void LocationManager::requestFreshLocation()
{
    if (!isAuthorized())
        return;
    startTimeoutWatchdog();
    m_source.requestLocation();
}

void LocationManager::startTimeoutWatchdog()
{
    m_watchdogDeadline =
        m_clock.monotonic() + std::chrono::milliseconds(qint64(locationTimeoutSeconds * 1000));
    // A running watchdog only moves its end: the engine asks for a fix on nearly every refresh, and
    // a new sleeper per request is work for nothing.
    if (m_watchdog)
        return;
    CancelToken token;
    m_watchdog = token;
    // The connection holds a copy of the token; it is dropped when the watchdog stops, so a finished
    // watchdog leaves nothing behind.
    m_watchdogConnection = m_lifetime.onCancel(this, [token] { token.cancel(); });
    watchdog(this, token);
}

void LocationManager::stopWatchdog()
{
    QObject::disconnect(m_watchdogConnection);
    if (m_watchdog) {
        const CancelToken token = *m_watchdog;
        m_watchdog.reset();
        token.cancel();
    }
}

QCoro::Task<void> LocationManager::watchdog(LocationManager *self, CancelToken token)
{
    Clock &clock = self->m_clock;
    // Sleeps until the latest end; a request made meanwhile pushed it back.
    for (auto left = self->m_watchdogDeadline - clock.monotonic(); left.count() > 0;
         left = self->m_watchdogDeadline - clock.monotonic()) {
        const bool elapsed = co_await clock.sleep(left, token);
        if (!elapsed)
            co_return; // stopped, or the manager is going away
    }
    QObject::disconnect(self->m_watchdogConnection);
    self->m_watchdog.reset();
    // Firing cancels nothing: a fix that comes later is still taken.
    self->logWatchdogFired();
    emit self->locationTimedOut();
}

void LocationManager::onAuthorizationChanged()
{
    const int previous = m_authorizationStatus;
    m_authorizationStatus = m_source.authorizationStatus();
    emit authorizationStatusChanged();
    if (previous == m_authorizationStatus)
        return;
    logAuthorizationChange(statusName(previous), statusName(m_authorizationStatus));
}

void LocationManager::onLocationsDelivered(const QList<PositionFix> &fixes)
{
    stopWatchdog();
    m_currentLocation = fixes.isEmpty() ? std::nullopt : std::optional(fixes.last());
    emit currentLocationChanged();
}

void LocationManager::onRequestFailed(const Error &error)
{
    stopWatchdog();
    const bool isLocationError = error.domain == QLatin1String(kLocationErrorDomain);
    const QString code = isLocationError ? QString::number(error.code) : QStringLiteral("unknown");
    const bool transient = isLocationError && (error.code == 0 || error.code == 2 || error.code == 3);
    logRequestFailure(error, code, transient);
}

namespace {
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

void LocationManager::logArrivalEvaluation(bool authorized, const QString &status, bool hasFix,
                                           const QString &fixAge, const QString &distance, bool result) const
{
    DiagnosticsService::shared().log(QStringLiteral("arrival proximity evaluated"), LogLevel::debug,
                                     LogCategory::permission,
                                     {
                                         {QStringLiteral("authorized"), LoggableValue::publicValue(boolText(authorized))},
                                         {QStringLiteral("status"), LoggableValue::publicValue(status)},
                                         {QStringLiteral("has_fix"), LoggableValue::publicValue(boolText(hasFix))},
                                         {QStringLiteral("fix_age_s"), LoggableValue::publicValue(fixAge)},
                                         {QStringLiteral("distance_m"), LoggableValue::localOnly(distance)},
                                         {QStringLiteral("result"), LoggableValue::publicValue(boolText(result))},
                                     });
}

void LocationManager::logWatchdogFired()
{
    DiagnosticsService::shared().log(QStringLiteral("location request timeout"), LogLevel::warning,
                                     LogCategory::permission,
                                     {{QStringLiteral("timeout_seconds"), LoggableValue::publicValue(QStringLiteral("20"))}});
    DiagnosticsService::shared().signal(AnalyticsEvent::locationTimeout, {});
}

void LocationManager::logAuthorizationChange(const QString &from, const QString &to)
{
    DiagnosticsService::shared().log(QStringLiteral("location authorization changed"), LogLevel::info,
                                     LogCategory::permission,
                                     {{QStringLiteral("from"), LoggableValue::publicValue(from)},
                                      {QStringLiteral("to"), LoggableValue::publicValue(to)}});
    DiagnosticsService::shared().signal(AnalyticsEvent::locationAuthorizationChanged,
                                        {{QStringLiteral("from"), from}, {QStringLiteral("to"), to}});
}

void LocationManager::logRequestFailure(const Error &error, const QString &code, bool transient)
{
    if (transient) {
        DiagnosticsService::shared().log(
            QStringLiteral("location request failed (transient)"), LogLevel::warning, LogCategory::permission,
            {{QStringLiteral("cl_error_code"), LoggableValue::publicValue(code)},
             {QStringLiteral("kind"), LoggableValue::publicValue(QStringLiteral("location_request_failed_transient"))}});
    } else {
        DiagnosticsService::shared().captureError(error, LogCategory::permission,
                                                  QStringLiteral("location_request_failed"),
                                                  {{QStringLiteral("cl_error_code"), LoggableValue::publicValue(code)}});
    }
    DiagnosticsService::shared().signal(AnalyticsEvent::locationRequestFailed,
                                        {{QStringLiteral("cl_error_code"), code},
                                         {QStringLiteral("transient"), boolText(transient)}});
}

QCoro::Task<std::optional<Coordinate>> LocationManager::fetchFix(double maxAge, double timeout)
{
    return fetchFixLoop(this, maxAge, timeout, m_lifetime);
}

QCoro::Task<std::optional<Coordinate>> LocationManager::fetchFixLoop(LocationManager *self, double maxAge,
                                                                     double timeout, CancelToken lifetime)
{
    if (self->m_currentLocation && self->ageOf(*self->m_currentLocation) <= maxAge)
        co_return Coordinate{self->m_currentLocation->latitude, self->m_currentLocation->longitude};
    if (self->m_authorizationStatus == LocationAuthorization::notDetermined)
        self->requestAuthorization();

    const QDateTime start = self->m_clock.now();
    const QDateTime deadline = start.addMSecs(qint64(std::isfinite(timeout) ? timeout * 1000 : 0));
    bool requested = false;
    for (;;) {
        if (lifetime.isCancelled() || self->m_clock.now() >= deadline)
            co_return std::nullopt;
        const int status = self->m_authorizationStatus;
        if (status == LocationAuthorization::restricted || status == LocationAuthorization::denied)
            co_return std::nullopt;
        // Without a location service no answer will come: waiting out the time-out helps nobody.
        if (!self->isServiceAvailable())
            co_return std::nullopt;
        if (self->isAuthorized() && !requested) {
            self->requestFreshLocation();
            requested = true;
        }
        if (self->m_currentLocation && self->m_currentLocation->timestamp >= start)
            co_return Coordinate{self->m_currentLocation->latitude, self->m_currentLocation->longitude};
        Clock &clock = self->m_clock;
        if (!co_await clock.sleep(250ms, lifetime))
            co_return std::nullopt;
    }
}

} // namespace tolvane
