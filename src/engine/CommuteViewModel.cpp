/*
 * Holds the commute's published state and decides when to refresh it and through which provider.
 * Changed credentials, the direction timer and the person's choices all end in requestPoll, which
 * uses the scheduler while polling runs and a single cancellable fetch otherwise. Direction is
 * resolved by priority, and the mood is derived from the fastest route, the baseline and the
 * tuning settings. Work that suspends holds a QPointer and a CancelToken, so it can be stopped and
 * can notice that this object is gone.
 */
#include "engine/CommuteViewModel.h"

#include "engine/CommuteHistoryRecorder.h"
#include "engine/EngineLog.h"
#include "engine/PollScheduler.h"
#include "engine/ProviderFactory.h"
#include "platform/net/HttpClient.h"
#include "logging/AnalyticsEvents.h"
#include "logging/Bucket.h"
#include "logging/DiagnosticsService.h"
#include "model/DecimalText.h"
#include "model/DurationFormat.h"
#include "platform/async/Debouncer.h"
#include "providers/LocationManager.h"
#include "providers/MockTrafficProvider.h"
#include "settings/SettingsStore.h"

#include <QHashFunctions>

#include <cmath>

namespace tolvane {

using namespace std::chrono_literals;
using namespace engine_log;

namespace {

// Negative zero hashes as zero.
double hashable(double value)
{
    return value == 0.0 ? 0.0 : value;
}

} // namespace

// A provider passed in is used as it is: the factory is not asked, and no later rebuild is
// arranged for secrets still to be read. Settings and location manager are kept by reference and
// must outlive this object.
CommuteViewModel::CommuteViewModel(SettingsStore &settings, LocationManager &locationManager,
                                   std::shared_ptr<TrafficProvider> provider,
                                   CommuteHistoryRecorder *commuteHistory, Dependencies dependencies,
                                   QObject *parent)
    : QObject(parent), m_moodPhrase(randomPhrase(TrafficMood::unknown)), m_settings(settings),
      m_locationManager(locationManager), m_commuteHistory(commuteHistory),
      m_clock(dependencies.clock ? *dependencies.clock : Clock::system()), m_http(dependencies.http),
      m_powerEvents(dependencies.powerEvents), m_servers(std::move(dependencies.servers)),
      m_providerFactory(std::move(dependencies.providerFactory))
{
    // Settings whose secrets come later: the provider made now has no key yet, so it is made
    // again from the complete settings when they arrive, before anything polls.
    if (!provider && !m_settings.secretsRead())
        connect(
            &m_settings, &SettingsStore::secretsReadFinished, this,
            [this] {
                // In developer mode the mock must stay installed. Nothing is lost by skipping the
                // rebuild, since disableDevMode makes a provider from the settings of that moment.
                if (!m_isDevMode)
                    installProvider(makeProvider());
            },
            Qt::SingleShotConnection);
    m_provider = provider ? std::move(provider) : makeProvider();
    // The two kinds of events debounce separately, each 50 ms after the last of a burst.
    m_credentialsDebounce = new Debouncer(
        kSettingsDebounce, [this] { onCredentialsChanged(); }, this);
    m_moodInputsDebounce = new Debouncer(
        kSettingsDebounce, [this] { onMoodInputsChanged(); }, this);
    connect(&m_settings, &SettingsStore::events, this, &CommuteViewModel::onSettingsChange);
}

// Cancelling happens here, before any member is destroyed, so a coroutine resumed by it still
// finds valid members. One that resumes later finds its QPointer null and returns.
CommuteViewModel::~CommuteViewModel()
{
    // Ends the poll loop, the direction timer and a direct refresh while this object is whole.
    stopPolling();
    if (m_directFetchToken)
        m_directFetchToken->cancel();
    m_lifetime.cancel();
}

std::shared_ptr<TrafficProvider> CommuteViewModel::makeProvider() const
{
    // A given factory takes precedence over the standard providers. Without one, m_http must be
    // set, as it is dereferenced below.
    if (m_providerFactory)
        return m_providerFactory(m_settings);
    Q_ASSERT_X(m_http, "CommuteViewModel", "the standard providers need the program's session");
    return makeStandardProvider(m_settings.effectiveMapboxKey(), *m_http, m_clock, m_servers.directions);
}

void CommuteViewModel::installProvider(std::shared_ptr<TrafficProvider> provider)
{
    // A fetch under way holds its own reference to the old provider and finishes with it. Nothing
    // is cancelled or polled here; callers that need fresh data ask for it themselves.
    m_provider = std::move(provider);
    emit providerChanged();
}

// MARK: the state whole

CommuteSnapshot CommuteViewModel::snapshot() const
{
    CommuteSnapshot state;
    state.currentResult = m_currentResult;
    state.direction = m_direction;
    state.pendingDirection = m_pendingDirection;
    state.isLoading = m_isLoading;
    state.consecutiveFailures = m_consecutiveFailures;
    state.lastUpdated = m_lastUpdated;
    state.lastErrorKind = m_lastErrorKind;
    state.directionOverride = m_directionOverride;
    state.directionOverrideSetAt = m_directionOverrideSetAt;
    state.isDevMode = m_isDevMode;
    state.notchActive = m_notchActive;
    state.selectedRouteID = m_selectedRouteID;
    state.mood = m_mood;
    state.moodPhrase = m_moodPhrase;
    state.moodExplanation = m_moodExplanation;
    // Both end points follow m_direction, not the pending direction, so they match the result on
    // show during a switch.
    state.originCoordinate = originCoordinate();
    state.destinationCoordinate = destinationCoordinate();
    if (const std::optional<Route> fastest = fastestRoute())
        state.fastestBaselineSeconds =
            m_settings.baselineTimeDetailed(m_direction, fastest->normalTravelTime).first;
    // The provider may be null, which counts as needing no attribution.
    state.showsMapboxAttribution = m_provider && m_provider->requiresMapboxAttribution();
    return state;
}

void CommuteViewModel::applyForcedState(const CommuteForcedState &state)
{
    // Each outer optional says whether to write the field, and the dereferenced value may itself
    // be empty. Only setters run: neither a poll nor updateMood follows, so the mood fields keep
    // their values.
    if (state.currentResult)
        setCurrentResult(*state.currentResult);
    if (state.direction)
        setDirection(*state.direction);
    if (state.consecutiveFailures)
        setConsecutiveFailures(*state.consecutiveFailures);
    if (state.isLoading)
        setIsLoading(*state.isLoading);
    if (state.lastUpdated)
        setLastUpdated(*state.lastUpdated);
    if (state.lastErrorKind)
        setLastErrorKind(*state.lastErrorKind);
    if (state.selectedRouteID)
        setSelectedRouteID(*state.selectedRouteID);
    if (state.directionOverride)
        setDirectionOverride(state.directionOverride->direction, state.directionOverride->setAt);
    if (state.notchActive)
        setNotchActive(*state.notchActive);
}

// MARK: the person's choices

void CommuteViewModel::selectRoute(const std::optional<QString> &id)
{
    setSelectedRouteID(id);
}

void CommuteViewModel::chooseDirection(CommuteDirection direction, const QDateTime &at)
{
    // The override must be stored before the poll is requested, because resolveDirection reads it
    // and a direct fetch starts running inside requestPoll. Its lifetime counts from the instant
    // passed in.
    setDirectionOverride(direction, at);
    // With no drive time on show (no addresses yet, or no answer yet) there is nothing to keep
    // until the new one arrives: the choice shows at once. Otherwise the refresh marks the switch.
    if (!m_currentResult)
        setDirection(direction);
    requestPoll(PollTrigger::directionChanged);
}

void CommuteViewModel::useAutomaticDirection()
{
    // The shown direction is left alone here; the requested refresh resolves it from schedule,
    // location or hour and publishes it.
    setDirectionOverride(std::nullopt, std::nullopt);
    requestPoll(PollTrigger::directionChanged);
}

void CommuteViewModel::markNotchActive(bool active)
{
    setNotchActive(active);
}

// MARK: published writers

void CommuteViewModel::setCurrentResult(const std::optional<RouteResult> &result)
{
    // This setter and those below store first and emit second, because a directly connected slot
    // runs inside the emit and may read the value back. They emit even when the value is the same,
    // so a signal does not prove a change.
    m_currentResult = result;
    emit currentResultChanged();
}

void CommuteViewModel::setDirection(CommuteDirection direction)
{
    m_direction = direction;
    emit directionChanged();
}

void CommuteViewModel::setIsLoading(bool loading)
{
    m_isLoading = loading;
    emit isLoadingChanged();
}

void CommuteViewModel::setConsecutiveFailures(int failures)
{
    m_consecutiveFailures = failures;
    emit consecutiveFailuresChanged();
}

void CommuteViewModel::setLastErrorKind(const std::optional<QString> &kind)
{
    m_lastErrorKind = kind;
    emit lastErrorKindChanged();
}

void CommuteViewModel::setLastUpdated(const std::optional<QDateTime> &at)
{
    m_lastUpdated = at;
    emit lastUpdatedChanged();
}

void CommuteViewModel::setNotchActive(bool active)
{
    m_notchActive = active;
    emit notchActiveChanged();
}

void CommuteViewModel::setSelectedRouteID(const std::optional<QString> &id)
{
    m_selectedRouteID = id;
    emit selectedRouteIDChanged();
}

void CommuteViewModel::setDirectionOverride(std::optional<CommuteDirection> direction,
                                            std::optional<QDateTime> setAt)
{
    // Both halves are written before the one signal, so a listener cannot see a new direction with
    // the old instant.
    m_directionOverride = direction;
    m_directionOverrideSetAt = setAt;
    emit directionOverrideChanged();
}

void CommuteViewModel::setPendingDirection(std::optional<CommuteDirection> direction)
{
    m_pendingDirection = direction;
    emit pendingDirectionChanged();
}

void CommuteViewModel::setMood(TrafficMood mood)
{
    m_mood = mood;
    emit moodChanged();
}

void CommuteViewModel::setMoodPhrase(const QString &phrase)
{
    m_moodPhrase = phrase;
    emit moodPhraseChanged();
}

void CommuteViewModel::setMoodExplanation(const std::optional<MoodExplanation> &explanation)
{
    m_moodExplanation = explanation;
    emit moodExplanationChanged();
}

// MARK: settings subscriptions

void CommuteViewModel::onSettingsChange(SettingsChange change)
{
    // Credentials lead to a new provider and a poll, while mood inputs only need the existing
    // result judged again. Every kind is listed without a default, which lets the compiler warn
    // when a new one is added.
    switch (change) {
    case SettingsChange::mapboxCredentialsChanged:
        m_credentialsDebounce->poke();
        break;
    case SettingsChange::moodTuningChanged:
    case SettingsChange::baselineValuesChanged:
        m_moodInputsDebounce->poke();
        break;
    case SettingsChange::baselineRefetchNeeded:
    case SettingsChange::notchGatingChanged:
        break;
    }
}

void CommuteViewModel::onCredentialsChanged()
{
    // The mock stays in place in developer mode; the new key is picked up when disableDevMode
    // builds the provider.
    if (m_isDevMode)
        return;
    installProvider(makeProvider());
    const QString name = m_provider ? m_provider->name() : QString();
    diagnostics().trackProviderChange(name);
    diagnostics().breadcrumb(QStringLiteral("provider changed"), LogLevel::info, LogCategory::settings,
                             {{QStringLiteral("provider"), pub(name)}});
    // Failures under the old key say nothing about the new one. With both values reset, the next
    // failure counts as the first of its run, and a rejection of the new key is signalled again.
    setConsecutiveFailures(0);
    m_signalledKeyRejection = false;
    requestPoll(PollTrigger::settingsChanged);
}

void CommuteViewModel::onMoodInputsChanged()
{
    // Dropping the hash forces a full evaluation. The baseline's origin is not part of the hash,
    // so without this a new origin with equal numbers would leave the old explanation standing.
    m_lastMoodInputHash.reset();
    updateMood();
}

// MARK: polling

void CommuteViewModel::startPolling()
{
    // A direct fetch is ended first, so that it does not run beside the scheduler's polls.
    if (m_directFetchToken) {
        m_directFetchToken->cancel();
        m_directFetchToken.reset();
    }
    if (m_scheduler)
        m_scheduler->stop();
    QPointer<CommuteViewModel> self(this);
    // The lambda is not a coroutine itself: it returns runFetch's task, whose frame holds its own
    // copies of the arguments. The lambda's capture is therefore not needed once the call has
    // returned.
    auto onPoll = [self](PollTrigger trigger, CancelToken token) -> QCoro::Task<bool> {
        return runFetch(self, trigger, std::move(token));
    };
    // The interval is passed as a function, so the scheduler can read the current setting each
    // time instead of a value fixed at the start. The settings must outlive the scheduler.
    SettingsStore *settings = &m_settings;
    m_scheduler = std::make_unique<PollScheduler>([settings] { return settings->currentPollingInterval(); },
                                                  std::move(onPoll), m_clock, m_powerEvents);
    m_scheduler->start();
    startDirectionReevaluationTimer();
}

void CommuteViewModel::stopPolling()
{
    // With the scheduler gone, requestPoll falls back to direct fetches. A direct fetch has its
    // own token and is not ended here.
    if (m_scheduler) {
        m_scheduler->stop();
        m_scheduler.reset();
    }
    stopDirectionReevaluationTimer();
}

void CommuteViewModel::requestPoll(PollTrigger trigger)
{
    // While a scheduler exists it takes every request, and no direct fetch is started beside it.
    if (m_scheduler) {
        m_scheduler->requestPoll(trigger);
        return;
    }
    // Only the newest direct fetch counts, so an earlier one still under way is cancelled.
    if (m_directFetchToken)
        m_directFetchToken->cancel();
    CancelToken token;
    // Stored before the call, because a QCoro task runs at once up to its first suspension. With
    // no addresses set the fetch can finish inside the call and clear the member; storing the
    // token afterwards would leave a finished one behind.
    m_directFetchToken = token;
    directFetch(QPointer<CommuteViewModel>(this), trigger, token);
}

QCoro::Task<void> CommuteViewModel::directFetch(QPointer<CommuteViewModel> self, PollTrigger trigger,
                                                CancelToken token)
{
    co_await runFetch(self, trigger, token);
    // The member is cleared only if it still holds this fetch's token. If fetch B replaced fetch
    // A, the late end of A must not remove the token needed to cancel B.
    if (self && self->m_directFetchToken && *self->m_directFetchToken == token)
        self->m_directFetchToken.reset();
}

// MARK: developer mode

void CommuteViewModel::enableDevMode(std::shared_ptr<MockTrafficProvider> mockProvider)
{
    // The mock receives the result on show before its pointer is moved into installProvider below.
    if (mockProvider)
        mockProvider->capture(m_currentResult);
    stopPolling();
    installProvider(std::move(mockProvider));
    m_isDevMode = true;
    emit isDevModeChanged();
}

void CommuteViewModel::disableDevMode()
{
    // Switched off before polling resumes, so that the next poll does not run with the override
    // still enabled. The mode flag is also cleared before startPolling, because runFetch withholds
    // history while it is set.
    m_settings.setDevAddressOverrideEnabled(false);
    installProvider(makeProvider());
    m_isDevMode = false;
    emit isDevModeChanged();
    startPolling();
}

void CommuteViewModel::enableAddressOverride()
{
    // Installs a provider made from the settings but leaves the developer-mode flag as it is. If
    // the mode is on, its results therefore still stay out of the history.
    installProvider(makeProvider());
    requestPoll(PollTrigger::settingsChanged);
}

void CommuteViewModel::replaceProvider(std::shared_ptr<TrafficProvider> provider)
{
    // No poll is requested; the next fetch is the first to use the new provider.
    installProvider(std::move(provider));
}

// MARK: selection, end points, menu-bar texts

std::optional<Route> CommuteViewModel::fastestRoute() const
{
    return tolvane::fastestRoute(m_currentResult);
}

std::optional<Route> CommuteViewModel::selectedRoute() const
{
    return tolvane::selectedRoute(m_currentResult, m_selectedRouteID);
}

void CommuteViewModel::reconcileSelection()
{
    if (!m_selectedRouteID)
        return;
    // Clears a choice whose route is no longer found in the current result. It has to run after
    // the new result is stored, since selectedRoute reads it.
    if (!selectedRoute())
        setSelectedRouteID(std::nullopt);
}

Coordinate CommuteViewModel::originCoordinate() const
{
    const auto point = m_direction == CommuteDirection::toWork ? m_settings.effectiveHomeCoordinate()
                                                               : m_settings.effectiveWorkCoordinate();
    // The pair 0, 0 stands for an address that is not set. Code that must tell the two apart has
    // to ask the settings, as runFetch does.
    return point.value_or(Coordinate{0, 0});
}

Coordinate CommuteViewModel::destinationCoordinate() const
{
    const auto point = m_direction == CommuteDirection::toWork ? m_settings.effectiveWorkCoordinate()
                                                               : m_settings.effectiveHomeCoordinate();
    return point.value_or(Coordinate{0, 0});
}

QString CommuteViewModel::menuBarText() const
{
    const auto fastest = fastestRoute();
    if (!fastest)
        return QStringLiteral("--");
    QString text = DurationFormat::compact(DurationFormat::roundedMinutes(fastest->travelTime));
    // An unknown mood adds no glyph, so the drive time stands alone.
    if (m_mood != TrafficMood::unknown)
        text += u' ' + moodGlyph(m_mood);
    return text;
}

QString CommuteViewModel::menuBarLabelText() const
{
    // With the notch active the label is the glyph alone, even for an unknown mood.
    if (m_notchActive)
        return moodGlyph(m_mood);
    return menuBarText();
}

// MARK: direction

std::pair<CommuteDirection, DirectionResolutionBranch>
CommuteViewModel::resolveDirection(const Coordinate &home, const Coordinate &work)
{
    // One instant serves the override, the schedule and the hour, so they cannot disagree around a
    // boundary.
    const QDateTime now = m_clock.now();
    bool overrideInForce = false;
    if (m_directionOverride) {
        // An override without an instant counts as expired. An expired one is removed here, so a
        // call to this method can change published state and emit, also when it comes from the
        // timer.
        if (m_directionOverrideSetAt &&
            double(m_directionOverrideSetAt->msecsTo(now)) / 1000.0 <= kOverrideLifetimeSeconds)
            overrideInForce = true;
        else
            setDirectionOverride(std::nullopt, std::nullopt);
    }
    const auto scheduled = m_settings.commuteDirection(now);
    const auto nearby = m_locationManager.detectDirection(home, work);
    // The first rule with an answer wins: a valid override, then the schedule, then the location.
    // The branch returned with it tells the logs which rule decided.
    if (overrideInForce)
        return {*m_directionOverride, DirectionResolutionBranch::manualOverride};
    if (scheduled)
        return {*scheduled, DirectionResolutionBranch::schedule};
    if (nearby)
        return {*nearby, DirectionResolutionBranch::proximity};
    // The last resort always answers, by local time: 11:59 gives toWork, 12:00 gives toHome and
    // 00:30 gives toWork again.
    const int hour = now.toLocalTime().time().hour();
    return {hour >= 12 ? CommuteDirection::toHome : CommuteDirection::toWork,
            DirectionResolutionBranch::hourFallback};
}

void CommuteViewModel::logDirectionResolution(CommuteDirection direction, DirectionResolutionBranch branch)
{
    const auto decision = std::pair(direction, branch);
    // Signals only when the pair changes, not on each poll. The same direction reached by another
    // branch, say proximity instead of schedule, counts as a change.
    if (m_lastLoggedDirectionResolution == decision)
        return;
    m_lastLoggedDirectionResolution = decision;
    diagnostics().signal(
        AnalyticsEvent::directionResolved,
        {{QStringLiteral("direction"), rawValue(direction)}, {QStringLiteral("branch"), rawValue(branch)}});
}

void CommuteViewModel::startDirectionReevaluationTimer()
{
    // Ends any loop already running, so that two do not tick side by side.
    stopDirectionReevaluationTimer();
    CancelToken token;
    m_directionTimerToken = token;
    directionTimerLoop(QPointer<CommuteViewModel>(this), token);
}

void CommuteViewModel::stopDirectionReevaluationTimer()
{
    if (m_directionTimerToken) {
        // The member is emptied before the cancel, working on a copy, so anything the cancel sets
        // off already finds no active timer.
        const CancelToken token = *m_directionTimerToken;
        m_directionTimerToken.reset();
        token.cancel();
    }
}

QCoro::Task<void> CommuteViewModel::directionTimerLoop(QPointer<CommuteViewModel> self, CancelToken token)
{
    // The view model must exist on entry. The reference stays usable round the loop because self
    // is checked after each sleep, before the clock is used again.
    Clock &clock = self->m_clock;
    for (;;) {
        const bool elapsed = co_await clock.sleep(kDirectionTimerInterval, token);
        // A sleep that did not run its full time ends the loop. The checks for self and the token
        // cover what may have happened by the time it resumes.
        if (!elapsed || !self || token.isCancelled())
            co_return;
        self->reevaluateDirectionIfChanged();
    }
}

void CommuteViewModel::reevaluateDirectionIfChanged()
{
    const auto home = m_settings.effectiveHomeCoordinate();
    const auto work = m_settings.effectiveWorkCoordinate();
    if (!home || !work)
        return;
    const auto [resolved, branch] = resolveDirection(*home, *work);
    Q_UNUSED(branch);
    // Measured against the last fetch's target, not the shown direction. If a fetch for toHome
    // failed while toWork is on show, comparing with the shown direction would request another
    // poll on every tick; this way the retry is left to normal polling. Before any fetch the shown
    // direction is used.
    if (resolved != m_lastFetchTargetDirection.value_or(m_direction))
        requestPoll(PollTrigger::directionChanged);
}

// MARK: mood

void CommuteViewModel::updateMood()
{
    const auto fastest = fastestRoute();
    if (!fastest) {
        // A new phrase is drawn only on the change to unknown, so the text does not alter with
        // each call while no route exists.
        if (m_mood != TrafficMood::unknown)
            setMoodPhrase(randomPhrase(TrafficMood::unknown));
        setMood(TrafficMood::unknown);
        setMoodExplanation(std::nullopt);
        // The next route must be judged even if its numbers equal the last ones, since the mood
        // has been set to unknown in between.
        m_lastMoodInputHash.reset();
        return;
    }
    const double current = fastest->travelTime;
    const auto [baseline, origin] = m_settings.baselineTimeDetailed(m_direction, fastest->normalTravelTime);
    // Converted to seconds to match the travel times: 5 minutes become 300.
    const double minimumDelay = m_settings.moodMinimumDelayMinutes() * 60.0;

    const size_t hash = qHashMulti(0, hashable(current), hashable(baseline), rawValue(m_direction),
                                   hashable(m_settings.moodYellowRatio()),
                                   hashable(m_settings.moodRedRatio()), hashable(minimumDelay));
    // Equal inputs would give the same mood, so nothing is written and no signals go out. A
    // refresh with unchanged times ends here.
    if (m_lastMoodInputHash == hash)
        return;
    m_lastMoodInputHash = hash;

    const CommuteDirection direction = m_direction;
    const double yellow = m_settings.moodYellowRatio();
    const double red = m_settings.moodRedRatio();

    // Used only in the breadcrumb; evaluateMood gets the times themselves. A current 1800 against
    // a baseline of 1200 gives 1.5, and a baseline of zero or less gives 0 instead of a division.
    const double ratio = baseline > 0 ? current / baseline : 0;
    const TrafficMood mood = evaluateMood(current, baseline, yellow, red, minimumDelay);

    // The phrase is drawn again only for a different mood, so it stays steady while the times
    // vary. The test must come before setMood, which overwrites the value it compares with.
    if (mood != m_mood) {
        setMoodPhrase(randomPhrase(mood));
        diagnostics().breadcrumb(
            QStringLiteral("mood changed"), LogLevel::info, LogCategory::ui,
            {{QStringLiteral("mood"), pub(rawValue(mood))},
             {QStringLiteral("current_min"), pub(wholeText(current / 60.0))},
             {QStringLiteral("baseline_min"), pub(wholeText(baseline / 60.0))},
             {QStringLiteral("baseline_origin"), pub(rawValue(origin))},
             {QStringLiteral("ratio"), pub(fixedDecimalText(std::isfinite(ratio) ? ratio : 0.0, 2))},
             {QStringLiteral("yellow_ratio"), pub(shortestDecimalText(yellow))},
             {QStringLiteral("red_ratio"), pub(shortestDecimalText(red))},
             {QStringLiteral("min_delay_min"), pub(wholeText(minimumDelay / 60.0))}});
    }
    setMood(mood);
    // Replaced even when the mood is the same, because the times or limits behind it have changed.
    setMoodExplanation(
        MoodExplanation{direction, current, baseline, origin, yellow, red, minimumDelay, mood});
}

} // namespace tolvane
