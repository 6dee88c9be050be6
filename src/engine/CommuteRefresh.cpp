/*
 * Carries one poll from the stored addresses through direction resolution and the provider call to
 * a single outcome: succeeded, failed or cancelled. The coroutine holds the view model through a
 * QPointer, since the object may be destroyed while the request is suspended. Success replaces the
 * shown result and then derives selection, mood and history from it, in that order. Failure leaves
 * the old result and its time in place, which is why the check for stale data hangs on that path.
 * The returned bool is false only for a real failure; missing addresses and cancellation count as
 * true.
 */
#include "engine/CommuteViewModel.h"

#include "engine/CommuteHistoryRecorder.h"
#include "engine/EngineLog.h"
#include "logging/AnalyticsEvents.h"
#include "logging/Bucket.h"
#include "logging/DiagnosticsService.h"
#include "providers/LocationManager.h"
#include "settings/SettingsStore.h"

// The engine's refresh: one fetch from the provider, its success or failure applied to the
// published state, the stale-display signal and the history sample.

namespace tolvane {

using namespace engine_log;

namespace {

QString durationBucket(double milliseconds)
{
    // Each limit belongs to the next bucket: 499.9 gives "<500ms", 500 gives "500-2000ms", 2000
    // gives "2-10s" and 10000 gives ">10s".
    if (milliseconds < 500)
        return QStringLiteral("<500ms");
    if (milliseconds < 2000)
        return QStringLiteral("500-2000ms");
    if (milliseconds < 10000)
        return QStringLiteral("2-10s");
    return QStringLiteral(">10s");
}

QString routeCountBucket(qsizetype count)
{
    // Counts below three are reported as they are; 3 and 7 both become "3+".
    return count >= 3 ? QStringLiteral("3+") : QString::number(count);
}

} // namespace

QCoro::Task<bool> CommuteViewModel::fetchRoute(PollTrigger trigger, CancelToken token)
{
    // Plain forwarding rather than a coroutine, so no coroutine frame depends on this; runFetch
    // keeps only its own QPointer.
    return runFetch(QPointer<CommuteViewModel>(this), trigger, std::move(token));
}

QCoro::Task<bool> CommuteViewModel::runFetch(QPointer<CommuteViewModel> self, PollTrigger trigger,
                                             CancelToken token)
{
    // The view model is gone: nothing to refresh, and nothing failed.
    if (!self)
        co_return true;
    // These references hold only up to the co_await below. After it the object may be gone, and
    // everything must go through self again.
    CommuteViewModel &vm = *self;
    SettingsStore &settings = vm.m_settings;

    const auto home = settings.effectiveHomeCoordinate();
    const auto work = settings.effectiveWorkCoordinate();
    if (!home || !work) {
        diagnostics().breadcrumb(QStringLiteral("poll skipped"), LogLevel::info, LogCategory::polling,
                                 {{QStringLiteral("reason"), pub(QStringLiteral("not_configured"))}});
        // The recorder still learns of the next window and the polling interval when addresses are
        // missing, with false and no active window. Developer mode keeps made-up data out of the
        // history.
        if (!vm.m_isDevMode && vm.m_commuteHistory) {
            const QDateTime now = vm.m_clock.now();
            vm.m_commuteHistory->updateSchedule(false, std::nullopt, settings.nextWindow(now), vm.m_direction,
                                                settings.currentPollingInterval(), now);
        }
        co_return true;
    }

    LocationManager &location = vm.m_locationManager;
    // The request is not awaited. This poll goes on with whatever location is known now, and a
    // later one can use the permission.
    if (location.authorizationStatus() == LocationAuthorization::notDetermined)
        location.requestAuthorization();

    diagnostics().breadcrumb(QStringLiteral("poll started"), LogLevel::info, LogCategory::polling,
                             {{QStringLiteral("trigger"), pub(rawValue(trigger))}});
    diagnostics().incrementPolls();

    {
        const auto &fix = location.currentLocation();
        // A fix counts as stale when there is none or when it is more than 300 seconds old: 300
        // exactly still passes, 301 asks for a new one. The new fix is not awaited either.
        const bool stale = !fix || double(fix->timestamp.msecsTo(vm.m_clock.now())) / 1000.0 > 300.0;
        if (stale && location.isAuthorized())
            location.requestFreshLocation();
    }

    const auto [resolved, branch] = vm.resolveDirection(*home, *work);
    // Recorded before the request goes out, because reevaluateDirectionIfChanged compares against
    // it. Otherwise a timer tick during a slow or failed fetch would ask for the same direction
    // again.
    vm.m_lastFetchTargetDirection = resolved;
    vm.logDirectionResolution(resolved, branch);

    const QDateTime started = vm.m_clock.now();
    // The window is taken at the start and travels with the fetch to the history sample. A poll
    // begun at 08:59 in a window ending at 09:00 keeps that window even if the answer comes at
    // 09:01.
    const std::optional<CommuteWindow> active = settings.activeWindow(started);
    if (!vm.m_isDevMode && vm.m_commuteHistory) {
        vm.m_commuteHistory->updateSchedule(true, active, settings.nextWindow(started), resolved,
                                            settings.currentPollingInterval(), started);
    }

    // With nothing on show the new direction is published at once. With a result on show the old
    // direction stays beside it and the new one is only pending: showing toWork and resolving
    // toHome leaves direction at toWork and sets pending to toHome.
    if (!vm.m_currentResult)
        vm.setDirection(resolved);
    vm.setPendingDirection(vm.m_direction == resolved ? std::nullopt : std::optional(resolved));
    // Loading is reported only while there is no result to show; a refresh behind an existing
    // result leaves it false.
    vm.setIsLoading(!vm.m_currentResult.has_value());

    const auto fetchStartMonotonic = vm.m_clock.monotonic();
    // The local shared_ptr keeps this provider alive across the suspension, even if
    // installProvider replaces m_provider meanwhile.
    std::shared_ptr<TrafficProvider> provider = vm.m_provider;
    diagnostics().breadcrumb(QStringLiteral("route fetch started"), LogLevel::info, LogCategory::network,
                             {{QStringLiteral("provider"), pub(provider ? provider->name() : QString())}});

    // Last point to stop before a request goes out. A missing provider ends the poll the same way
    // as a cancellation, so it adds nothing to the failure count.
    if (token.isCancelled() || !provider)
        co_return vm.cancelled();

    const Coordinate from = resolved == CommuteDirection::toWork ? *home : *work;
    const Coordinate to = resolved == CommuteDirection::toWork ? *work : *home;
    const auto answer = co_await provider->fetchRoutes(from, to, token);

    // Checked before anything else after the suspension, as every line below reaches members
    // through self.
    if (!self)
        co_return true;
    // Cancellation wins over the answer, even a good one, so a fetch that was replaced cannot
    // overwrite the state of its successor.
    if (token.isCancelled())
        co_return self->cancelled();
    if (answer) {
        // Measured on the monotonic clock, so a change of the system time during the fetch does
        // not distort the duration.
        const double elapsedMs = double((self->m_clock.monotonic() - fetchStartMonotonic).count());
        co_return self->succeed(*answer, resolved, branch, active, elapsedMs);
    }
    // A provider may also report cancellation as an error. It is sorted out here so that it does
    // not raise the failure count.
    if (answer.error().isCancellation())
        co_return self->cancelled();
    co_return self->fail(answer.error());
}

bool CommuteViewModel::cancelled()
{
    diagnostics().breadcrumb(QStringLiteral("poll cancelled"), LogLevel::info, LogCategory::polling);
    setIsLoading(false);
    return true;
}

bool CommuteViewModel::succeed(const RouteResult &result, CommuteDirection resolved,
                               DirectionResolutionBranch branch, const std::optional<CommuteWindow> &active,
                               double elapsedMs)
{
    // Both values are read before they are overwritten below; they decide whether a recovery and a
    // switch of direction are reported.
    const int previousFailures = m_consecutiveFailures;
    const auto previousDirection = m_lastDisplayedDirection;

    // Result and direction go first because the steps after them read both: reconcileSelection
    // looks up the chosen route in the new result, updateMood judges it for the new direction, and
    // recordHistorySample stores the mood just computed.
    setCurrentResult(result);
    setDirection(resolved);
    setPendingDirection(std::nullopt);
    setConsecutiveFailures(0);
    setLastErrorKind(std::nullopt);
    setLastUpdated(m_clock.now());
    m_staleWarningEmittedForFetch.reset();

    reconcileSelection();
    updateMood();
    recordHistorySample(active, resolved);

    // Compared with the direction of the last successful fetch, not with m_direction, which was
    // overwritten above and which chooseDirection may have changed earlier. The first success has
    // no predecessor and reports no switch.
    if (previousDirection && *previousDirection != resolved) {
        const QString from = rawValue(*previousDirection);
        const QString to = rawValue(resolved);
        diagnostics().log(QStringLiteral("direction auto-switched"), LogLevel::info, LogCategory::direction,
                          {{QStringLiteral("from"), pub(from)},
                           {QStringLiteral("to"), pub(to)},
                           {QStringLiteral("branch"), pub(rawValue(branch))}});
        diagnostics().signal(AnalyticsEvent::directionAutoSwitched,
                             {{QStringLiteral("from"), from},
                              {QStringLiteral("to"), to},
                              {QStringLiteral("branch"), rawValue(branch)}});
    }
    m_lastDisplayedDirection = resolved;

    const QString providerName = m_provider ? m_provider->name() : QString();
    diagnostics().log(QStringLiteral("route fetch succeeded"), LogLevel::info, LogCategory::network,
                      {{QStringLiteral("provider"), pub(providerName)},
                       {QStringLiteral("route_count"), pub(QString::number(result.routes.size()))},
                       {QStringLiteral("duration_ms"), LoggableValue::localOnly(wholeText(elapsedMs))}});
    // The signal carries only the duration's bucket; the exact figure stays in the log entry
    // above, marked local only.
    diagnostics().signal(AnalyticsEvent::routeFetchSucceeded,
                         {{QStringLiteral("provider"), providerName},
                          {QStringLiteral("duration_bucket"), durationBucket(elapsedMs)},
                          {QStringLiteral("route_count"), routeCountBucket(result.routes.size())}});
    if (previousFailures > 0) {
        diagnostics().log(QStringLiteral("poll recovered"), LogLevel::notice, LogCategory::polling);
        diagnostics().signal(AnalyticsEvent::pollRecovered);
    }
    setIsLoading(false);
    return true;
}

bool CommuteViewModel::fail(const TrafficProviderError &error)
{
    // Counted first, so the number used below includes this failure: the first of a run reads 1.
    setConsecutiveFailures(m_consecutiveFailures + 1);
    diagnostics().incrementErrors();
    const QString kind = errorKind(error);
    const int failures = m_consecutiveFailures;
    const QString providerName = m_provider ? m_provider->name() : QString();
    diagnostics().log(QStringLiteral("route fetch failed"), LogLevel::warning, LogCategory::network,
                      {{QStringLiteral("provider"), pub(providerName)},
                       {QStringLiteral("error_kind"), pub(kind)},
                       {QStringLiteral("consecutive_failures"), pub(QString::number(failures))}});
    setLastErrorKind(kind);
    // Signalled once per key: the flag stays set through further rejections until
    // onCredentialsChanged clears it.
    if (kind == QLatin1String("invalid_api_key") && !m_signalledKeyRejection) {
        m_signalledKeyRejection = true;
        diagnostics().signal(AnalyticsEvent::byokKeyRejected);
    }
    // Only the first and third failure in a row are captured, so a long outage does not flood the
    // reports: of failures 1 to 5, numbers 1 and 3 go out. A success resets the count and a new
    // run reports again. Being offline is never captured here.
    if (kind != QLatin1String("offline") && (failures == 1 || failures == 3)) {
        // The provider's own error, with the transport error it wraps (if any) underneath.
        const Error reported(QStringLiteral("TrafficProviderError"), int(error.kind()),
                             error.errorDescription(), error.underlying());
        diagnostics().captureError(
            reported, LogCategory::network, kind,
            {{QStringLiteral("provider"), pub(providerName)},
             {QStringLiteral("consecutive_failures"), pub(QString::number(failures))}});
    }
    diagnostics().signal(AnalyticsEvent::routeFetchFailed,
                         {{QStringLiteral("provider"), providerName},
                          {QStringLiteral("error_kind"), kind},
                          {QStringLiteral("consecutive_failures"), Bucket::consecutiveFailures(failures)}});
    // The previous result is still on show after a failure, so this is the moment when its age
    // matters.
    maybeEmitStaleDisplay();
    setIsLoading(false);
    return false;
}

QString CommuteViewModel::errorKind(const TrafficProviderError &error)
{
    using Kind = TrafficProviderError::Kind;
    switch (error.kind()) {
    case Kind::rateLimited:
        return QStringLiteral("rate_limited");
    case Kind::httpStatus:
        // A status of 503 gives "http_5xx" and 404 gives "http_4xx".
        return error.statusCode() >= 500 ? QStringLiteral("http_5xx") : QStringLiteral("http_4xx");
    case Kind::apiError:
        return QStringLiteral("api_error");
    case Kind::network:
        // A wrapped transport error is classified by the other overload, which can tell a timeout
        // or a lost connection from a plain "network".
        return error.underlying() ? errorKind(*error.underlying()) : QStringLiteral("network");
    case Kind::decoding:
        return QStringLiteral("decode");
    case Kind::noRoute:
        return QStringLiteral("no_route_found");
    case Kind::geocodingFailed:
        return QStringLiteral("geocoding_failed");
    case Kind::invalidAPIKey:
        return QStringLiteral("invalid_api_key");
    }
    return QStringLiteral("other");
}

QString CommuteViewModel::errorKind(const Error &error)
{
    // Codes mean something only within their domain, so the domain is tested before the code is
    // compared.
    if (error.isUrlError()) {
        switch (error.code) {
        case UrlError::timedOut:
            return QStringLiteral("timeout");
        case UrlError::cancelled:
            return QStringLiteral("cancelled");
        case UrlError::notConnectedToInternet:
        case UrlError::networkConnectionLost:
            return QStringLiteral("offline");
        case UrlError::badServerResponse:
            return QStringLiteral("decode");
        default:
            return QStringLiteral("network");
        }
    }
    if (error.domain == QLatin1String(kCocoaErrorDomain) && error.code == kCoderReadCorruptError)
        return QStringLiteral("decode");
    return QStringLiteral("other");
}

void CommuteViewModel::maybeEmitStaleDisplay()
{
    if (!m_lastUpdated || !m_currentResult)
        return;
    const double age = double(m_lastUpdated->msecsTo(m_clock.now())) / 1000.0;
    // Twice the polling interval, but at least 120 seconds: an interval of 300 allows 600, while
    // one of 30 would give 60 and is raised to 120. An age equal to the threshold is not yet
    // stale.
    const double threshold = std::max(2.0 * m_settings.currentPollingInterval(), 120.0);
    if (!(age > threshold))
        return;
    // The marker holds the update time of the result already warned about, so repeated failures
    // over the same result warn once. A new success clears it.
    if (m_staleWarningEmittedForFetch == m_lastUpdated)
        return;
    m_staleWarningEmittedForFetch = m_lastUpdated;
    diagnostics().log(QStringLiteral("stale display served"), LogLevel::warning, LogCategory::polling,
                      {{QStringLiteral("age_seconds"), pub(wholeText(age))},
                       {QStringLiteral("threshold_seconds"), pub(wholeText(threshold))}});
    diagnostics().signal(AnalyticsEvent::staleDisplayServed,
                         {{QStringLiteral("age_bucket"), Bucket::staleAge(age)}});
}

void CommuteViewModel::recordHistorySample(const std::optional<CommuteWindow> &window,
                                           CommuteDirection direction)
{
    // A sample needs a window that was active when the poll began, a recorder, at least one route
    // and normal mode; without any of these nothing is stored. The route check also guards the
    // call to first() below.
    if (!window || m_isDevMode || !m_commuteHistory || !m_currentResult || m_currentResult->routes.isEmpty())
        return;
    const Route &first = m_currentResult->routes.first();
    const double baseline = m_settings.baselineTimeDetailed(direction, first.normalTravelTime).first;
    m_commuteHistory->recordSample(*m_currentResult, *window, direction, baseline, m_mood,
                                   m_settings.currentPollingInterval(), m_clock.now());
}

} // namespace tolvane
