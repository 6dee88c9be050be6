/*
 * Exercises CommuteViewModel end to end: polling, direction choice, mood, failure accounting and
 * reaction to settings, with scripted route answers and a clock the tests move by hand. A Fixture
 * builds the engine around one ScriptedProvider; a test queues answers, triggers a fetch or forces
 * state, then checks the view model, the recorded requests and the diagnostics a
 * DiagnosticsRecorder collected. Waits on the provider's delay end when the test advances the fake
 * clock, while the settings debounce needs the real event loop to run. Table-driven tests pair a
 * `_data` slot with the slot of the same name.
 */
#include "engine/CommuteViewModel.h"
#include "support/DiagnosticsRecorder.h"
#include "support/EngineFixture.h"
#include "support/PendingDebounce.h"

#include <QtTest>

#include <deque>

using namespace tolvane;
using namespace std::chrono_literals;

namespace {

using Answer = std::expected<RouteResult, TrafficProviderError>;

// Builds a result holding a single route, with times in seconds. Two calls with the same arguments
// yield routes with the same id, which selectionIsReconciled relies on; a different name yields a
// different id there.
RouteResult resultOf(double travelTime, double normalTravelTime = 1200,
                     QString name = QStringLiteral("I-75 N"))
{
    RouteResult result;
    result.routes.append(Route::make(name, travelTime, normalTravelTime, 41000, {{0, 0}, {0.1, 0.1}}));
    return result;
}

// Wraps the code the way a transport failure reaches the view model: a URL error inside a network
// provider error.
Answer urlFailure(int code)
{
    return std::unexpected(TrafficProviderError::network(Error::url(code)));
}

// Answers from a script; each call takes `delay` of virtual time (cancellable).
class ScriptedProvider : public TrafficProvider {
public:
    ScriptedProvider(test::FakeClock &clock, QString name = QStringLiteral("mapbox"))
        : m_clock(clock), m_name(name)
    {}
    QString name() const override { return m_name; }
    ProviderCapabilities capabilities() const override { return {}; }
    bool requiresMapboxAttribution() const override { return creditsMapbox; }
    using TrafficProvider::fetchRoutes;
    // Not a coroutine itself: the call is recorded and its answer taken from the script at once,
    // before any delay. A test can therefore inspect `calls` while the request is still pending,
    // and overlapping requests would take answers in call order.
    RouteResultTask fetchRoutes(Coordinate from, Coordinate to, RouteRequestOptions,
                                CancelToken token) override
    {
        calls.append({from, to});
        // An empty script means success with 1500 s against a normal 1200 s, so tests queue only
        // the answers that matter to them. The front is copied into `next` before it is popped, as
        // popping destroys the element.
        Answer next = script.empty() ? Answer(resultOf(1500)) : script.front();
        if (!script.empty())
            script.pop_front();
        return answer(&m_clock, delay, std::move(next), std::move(token));
    }
    // The free-flow time is a constant 1200 s, equal to the default normal time in resultOf.
    FreeFlowTimeTask fetchFreeFlowTime(Coordinate, Coordinate, CancelToken) override { return freeFlow(); }

    std::deque<Answer> script;
    std::chrono::milliseconds delay{0};
    // Origin and destination of each request, oldest first. The origin reveals the direction:
    // kWork first means the trip home.
    QList<std::pair<Coordinate, Coordinate>> calls;
    bool creditsMapbox = false;

private:
    // Static with by-value parameters, so the coroutine frame holds its own answer and token and
    // never touches the provider. The clock is a plain pointer and must outlive the task.
    static RouteResultTask answer(test::FakeClock *clock, std::chrono::milliseconds delay, Answer next,
                                  CancelToken token)
    {
        // With no delay the answer is returned without consulting the clock or the token.
        if (delay.count() > 0) {
            // The sleep yields false when the token is cancelled first; the scripted answer is
            // then dropped and a cancelled URL error returned, although the script entry is
            // already used up.
            const bool elapsed = co_await clock->sleep(delay, token);
            if (!elapsed)
                co_return urlFailure(UrlError::cancelled);
        }
        co_return next;
    }
    static FreeFlowTimeTask freeFlow() { co_return 1200.0; }
    test::FakeClock &m_clock;
    QString m_name;
};

const Coordinate kHome{42.0, -83.0};
const Coordinate kWork{42.3, -83.2};

// The default time is Monday 10:30 UTC, outside the commute windows and before noon, so the hour
// rule gives toWork. With `configured` false no home or work is placed, which is the setup for a
// skipped poll.
struct Fixture : test::EngineFixture {
    std::shared_ptr<ScriptedProvider> provider;
    // Counts factory calls, that is, rebuilds after a settings change. The provider handed to
    // startEngine directly is not counted, so the value starts at 0.
    int providersBuilt = 0;

    explicit Fixture(QDateTime now = QDateTime(QDate(2025, 1, 6), QTime(10, 30), Qt::UTC),
                     bool configured = true)
        : EngineFixture(now)
    {
        if (configured)
            placeCommute(kHome, kWork);
        provider = std::make_shared<ScriptedProvider>(clock);
        startEngine(provider, [this](const SettingsStore &) -> std::shared_ptr<TrafficProvider> {
            ++providersBuilt;
            // A rebuild returns the same object, so its script and recorded calls carry on across
            // a provider change.
            return provider;
        });
    }

    // Runs one poll to its end and returns its outcome. Nothing here advances the fake clock, so a
    // test that sets a provider delay must hold the task itself and either advance the clock or
    // cancel.
    bool refresh(PollTrigger trigger = PollTrigger::manual)
    {
        auto task = vm->fetchRoute(trigger);
        return QCoro::waitFor(std::move(task));
    }
};

} // namespace

class CommuteViewModelTest : public QObject {
    Q_OBJECT
private slots:
    // `which` is an index into the error list in errorKind(), so rows and list entries must be
    // added, removed or reordered together.
    void errorKind_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("kind");
        QTest::newRow("rate limited") << 0 << "rate_limited";
        QTest::newRow("302") << 1 << "http_4xx";
        QTest::newRow("503") << 2 << "http_5xx";
        QTest::newRow("api error") << 3 << "api_error";
        QTest::newRow("network timeout") << 4 << "timeout";
        QTest::newRow("network cancelled") << 5 << "cancelled";
        QTest::newRow("network offline") << 6 << "offline";
        QTest::newRow("connection lost") << 7 << "offline";
        QTest::newRow("bad server response") << 8 << "decode";
        QTest::newRow("other url error") << 9 << "network";
        QTest::newRow("decoding") << 10 << "decode";
        QTest::newRow("no route") << 11 << "no_route_found";
        QTest::newRow("geocoding") << 12 << "geocoding_failed";
        QTest::newRow("invalid key") << 13 << "invalid_api_key";
        // A network error whose inner error is not a URL error has no code to classify, so it is
        // expected as "other" and not "network".
        QTest::newRow("foreign inner error") << 14 << "other";
    }
    void errorKind()
    {
        QFETCH(int, which);
        QFETCH(QString, kind);
        const QList<TrafficProviderError> errors{
            TrafficProviderError::rateLimited(30),
            TrafficProviderError::httpStatus(302),
            TrafficProviderError::httpStatus(503),
            TrafficProviderError::apiError("NoSegment"),
            TrafficProviderError::network(Error::url(UrlError::timedOut)),
            TrafficProviderError::network(Error::url(UrlError::cancelled)),
            TrafficProviderError::network(Error::url(UrlError::notConnectedToInternet)),
            TrafficProviderError::network(Error::url(UrlError::networkConnectionLost)),
            TrafficProviderError::network(Error::url(UrlError::badServerResponse)),
            TrafficProviderError::network(Error::url(UrlError::cannotFindHost)),
            TrafficProviderError::decoding(
                Error(QString::fromLatin1(kCocoaErrorDomain), kCoderReadCorruptError)),
            TrafficProviderError::noRoute(),
            TrafficProviderError::geocodingFailed(),
            TrafficProviderError::invalidAPIKey(),
            TrafficProviderError::network(Error("MKErrorDomain", 2)),
        };
        QCOMPARE(CommuteViewModel::errorKind(errors.at(which)), kind);
    }

    // Moderate needs both a ratio of at least 1.2 and a delay of at least the minimum, bounds
    // included. 1500 against 1200 is ratio 1.25 and 300 s, exactly 5 minutes; 1499 gives 299 s and
    // stays clear despite a ratio near 1.25. 1440 is ratio 1.2 with 240 s: clear at 5 minutes,
    // moderate at 4.
    void mood_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("baseline");
        QTest::addColumn<double>("minimumDelayMinutes");
        QTest::addColumn<QString>("mood");
        QTest::newRow("1.25 with delay") << 1500.0 << 1200.0 << 5.0 << "moderate";
        QTest::newRow("delay 299 s") << 1499.0 << 1200.0 << 5.0 << "clear";
        QTest::newRow("ratio 1.2 delay 240") << 1440.0 << 1200.0 << 5.0 << "clear";
        QTest::newRow("ratio 1.2 min delay 4") << 1440.0 << 1200.0 << 4.0 << "moderate";
        QTest::newRow("ratio 1.5") << 1800.0 << 1200.0 << 5.0 << "heavy";
        QTest::newRow("faster than usual") << 600.0 << 1200.0 << 5.0 << "clear";
        // No ratio can be formed from a zero baseline, so the mood must be unknown instead of a
        // division result.
        QTest::newRow("zero baseline") << 600.0 << 0.0 << 5.0 << "unknown";
    }
    void mood()
    {
        QFETCH(double, current);
        QFETCH(double, baseline);
        QFETCH(double, minimumDelayMinutes);
        QFETCH(QString, mood);
        Fixture f;
        f.settings->setMoodMinimumDelayMinutes(minimumDelayMinutes);
        // Forcing the result avoids a fetch; the mood is then computed by the explicit updateMood
        // call.
        f.vm->applyForcedState({.currentResult = resultOf(current, baseline)});
        f.vm->updateMood();
        QCOMPARE(rawValue(f.vm->mood()), mood);
        // An explanation is expected for the unknown mood too. Its minimum delay is in seconds
        // while the setting is in minutes: 5 becomes 300.
        QVERIFY(f.vm->moodExplanation().has_value());
        QCOMPARE(f.vm->moodExplanation()->baselineTime, baseline);
        QCOMPARE(f.vm->moodExplanation()->minimumDelay, minimumDelayMinutes * 60);
    }

    // The views credit Mapbox because the provider in effect says so, whatever its class.
    void attributionFollowsTheProvidersOwnWord()
    {
        Fixture f;
        QVERIFY(!f.vm->snapshot().showsMapboxAttribution);
        // The flag flips with no fetch or settings change in between, so the snapshot has to ask
        // the provider each time and may not cache its answer.
        f.provider->creditsMapbox = true;
        QVERIFY(f.vm->snapshot().showsMapboxAttribution);
    }

    void moodRepeatSkipKeepsThePhrase()
    {
        Fixture f;
        DiagnosticsRecorder recorder;
        f.vm->applyForcedState({.currentResult = resultOf(1500, 1200)});
        f.vm->updateMood();
        const QString phrase = f.vm->moodPhrase();
        // Attached after the first update, so that initial write is not counted.
        QSignalSpy moodWrites(f.vm.get(), &CommuteViewModel::moodChanged);
        f.vm->updateMood(); // same inputs: nothing written
        QCOMPARE(moodWrites.size(), 0);
        QCOMPARE(recorder.breadcrumbMessages().count("mood changed"), 1);
        // Ratios run from 1.25 to about 1.258, so the inputs change while the mood stays moderate.
        // The phrase must not be picked anew on such updates, or the text would flicker from poll
        // to poll.
        for (int i = 0; i < 10; ++i) {
            f.vm->applyForcedState({.currentResult = resultOf(1500 + i, 1200)});
            f.vm->updateMood();
            QCOMPARE(f.vm->moodPhrase(), phrase);
        }
        // 1900 / 1200 is about 1.583, past the heavy bound of 1.5. This is the second mood change
        // recorded, and its ratio is logged with two decimals as 1.58.
        f.vm->applyForcedState({.currentResult = resultOf(1900, 1200)});
        f.vm->updateMood();
        QCOMPARE(f.vm->mood(), TrafficMood::heavy);
        QCOMPARE(recorder.breadcrumbMessages().count("mood changed"), 2);
        const auto &crumb = recorder.breadcrumbs.last().data;
        QCOMPARE(crumb.value("ratio").toString(), QStringLiteral("1.58"));
        QCOMPARE(crumb.value("yellow_ratio").toString(), QStringLiteral("1.2"));
        // The baseline here is the normal travel time carried by the route result itself.
        QCOMPARE(crumb.value("baseline_origin").toString(), QStringLiteral("providerFallback"));
    }

    void menuBarTexts()
    {
        Fixture f;
        QCOMPARE(f.vm->menuBarText(), QStringLiteral("--"));
        // 2490 s is 41.5 minutes, shown rounded up as 42m. With an unknown mood no marker follows
        // the time.
        f.vm->applyForcedState({.currentResult = resultOf(2490, 0)}); // baseline 0: unknown
        f.vm->updateMood();
        QCOMPARE(f.vm->menuBarText(), QStringLiteral("42m"));
        f.vm->applyForcedState({.notchActive = true});
        QCOMPARE(f.vm->menuBarLabelText(), QString::fromUtf8("\u25E6"));
        f.vm->applyForcedState({.notchActive = false});
        // 65.5 minutes round to 66 before being split, giving 1h6m. The 930 s delay and ratio 1.31
        // make the mood moderate, which adds the triangle.
        f.vm->applyForcedState({.currentResult = resultOf(3930, 3000)}); // 65.5 minutes, ratio 1.31
        f.vm->updateMood();
        QCOMPARE(f.vm->mood(), TrafficMood::moderate);
        QCOMPARE(f.vm->menuBarText(), QString::fromUtf8("1h6m \u25B2"));
    }

    void skippedWithoutHome()
    {
        Fixture f(QDateTime(QDate(2025, 1, 6), QTime(10, 30), Qt::UTC), false);
        DiagnosticsRecorder recorder;
        // A skipped poll returns true: missing places are not a failure, and no request or loading
        // state may result.
        QVERIFY(f.refresh());
        QVERIFY(recorder.breadcrumbMessages().contains("poll skipped"));
        QVERIFY(!recorder.breadcrumbMessages().contains("poll started"));
        QVERIFY(f.provider->calls.isEmpty());
        QVERIFY(!f.vm->isLoading());
    }

    void firstRefreshAndAutoSwitch()
    {
        Fixture f(QDateTime(QDate(2025, 1, 6), QTime(13, 0), Qt::UTC)); // afternoon, no window: toHome
        DiagnosticsRecorder recorder;
        f.provider->delay = 2s;
        // The task runs up to the provider's sleep before fetchRoute returns, so the checks below
        // see the state in mid-request. With no earlier result on screen, the new direction
        // applies at once, nothing is pending and loading is shown.
        auto task = f.vm->fetchRoute(PollTrigger::started);
        QCOMPARE(f.vm->direction(), CommuteDirection::toHome);
        QVERIFY(!f.vm->pendingDirection());
        QVERIFY(f.vm->isLoading());
        // Ends the provider's sleep. The clock has to move before waitFor, which would otherwise
        // wait for a task that nothing wakes.
        f.clock.advance(2s);
        QVERIFY(QCoro::waitFor(std::move(task)));
        QVERIFY(!f.vm->isLoading());
        QCOMPARE(f.provider->calls.last().first, kWork);
        // Settling on the first direction does not count as a switch, so no switch line is logged.
        QVERIFY(recorder.linesStartingWith("direction auto-switched").isEmpty());
        QVERIFY(!recorder.linesStartingWith("route fetch succeeded").isEmpty());

        // The user picks toWork: during the fetch the old result stays on screen.
        f.vm->applyForcedState({.directionOverride = CommuteForcedState::DirectionOverride{
                                    CommuteDirection::toWork, f.clock.now()}});
        task = f.vm->fetchRoute(PollTrigger::directionChanged);
        QCOMPARE(f.vm->direction(), CommuteDirection::toHome);
        // With a result on screen the wanted direction is held as pending, so the shown route and
        // direction keep matching. Both change together when the answer arrives, and loading stays
        // false meanwhile.
        QCOMPARE(f.vm->pendingDirection(), std::optional(CommuteDirection::toWork));
        QVERIFY(!f.vm->isLoading());
        f.clock.advance(2s);
        QVERIFY(QCoro::waitFor(std::move(task)));
        QCOMPARE(f.vm->direction(), CommuteDirection::toWork);
        QVERIFY(!f.vm->pendingDirection());
        QCOMPARE(recorder.linesStartingWith("direction auto-switched"),
                 QStringList{"direction auto-switched branch=manual_override from=toHome to=toWork"});
    }

    // Five timeouts in a row raise the failure count each time but are captured as errors just
    // twice, to keep a long outage from flooding the reports. One success resets the count and the
    // error kind and logs a single recovery.
    void failuresCapturesAndRecovery()
    {
        Fixture f;
        DiagnosticsRecorder recorder;
        for (int i = 0; i < 5; ++i)
            f.provider->script.push_back(urlFailure(UrlError::timedOut));
        f.provider->script.push_back(resultOf(1500));
        for (int i = 0; i < 5; ++i)
            QVERIFY(!f.refresh());
        QCOMPARE(f.vm->consecutiveFailures(), 5);
        QCOMPARE(f.vm->lastErrorKind(), std::optional<QString>("timeout"));
        QCOMPARE(recorder.errors.size(), 2); // the 1st and the 3rd
        QCOMPARE(recorder.errors.first().kind, std::optional<QString>("timeout"));
        // What is captured is the provider's error itself, the transport error underneath it.
        const TrafficProviderError failure = TrafficProviderError::network(Error::url(UrlError::timedOut));
        QCOMPARE(recorder.errors.first().error,
                 Error(QStringLiteral("TrafficProviderError"), int(TrafficProviderError::Kind::network),
                       failure.errorDescription(), Error::url(UrlError::timedOut)));
        QVERIFY(f.refresh());
        QCOMPARE(f.vm->consecutiveFailures(), 0);
        QVERIFY(!f.vm->lastErrorKind());
        QCOMPARE(recorder.linesStartingWith("poll recovered").size(), 1);
        QVERIFY(recorder.eventNames().contains("poll_recovered"));
    }

    // Being offline still counts as a failed fetch and sends its event each time, but is never
    // captured as an error.
    void offlineFailuresAreNotCaptured()
    {
        Fixture f;
        DiagnosticsRecorder recorder;
        for (int i = 0; i < 4; ++i)
            f.provider->script.push_back(urlFailure(UrlError::notConnectedToInternet));
        for (int i = 0; i < 4; ++i)
            QVERIFY(!f.refresh());
        QVERIFY(recorder.errors.isEmpty());
        QCOMPARE(recorder.eventNames().count("route_fetch_failed"), 4);
    }

    void rejectedKeyIsSignalledOncePerKey()
    {
        Fixture f;
        DiagnosticsRecorder recorder;
        for (int i = 0; i < 2; ++i)
            f.provider->script.push_back(std::unexpected(TrafficProviderError::invalidAPIKey()));
        QVERIFY(!f.refresh());
        QVERIFY(!f.refresh());
        // The second rejection of the same key is silent.
        QCOMPARE(recorder.eventNames().count("byok_key_rejected"), 1);
        // A new key rebuilds the provider after the debounce and polls at once (a success here).
        f.settings->setMapboxKey(QStringLiteral("pk.test"), QStringLiteral("user"));
        // The debounce runs on the event loop, so the rebuild is awaited and not checked at once.
        QTRY_COMPARE(f.providersBuilt, 1);
        // Two rejected polls plus the automatic one after the rebuild. That poll finds the script
        // empty and so succeeds, which clears the failures.
        QCOMPARE(f.provider->calls.size(), 3);
        QCOMPARE(f.vm->consecutiveFailures(), 0);
        QVERIFY(recorder.eventNames().contains("provider_changed"));
        f.provider->script.push_back(std::unexpected(TrafficProviderError::invalidAPIKey()));
        QVERIFY(!f.refresh());
        // The new key resets the once-per-key guard, so its first rejection is reported again.
        QCOMPARE(recorder.eventNames().count("byok_key_rejected"), 2);
    }

    void staleWarningOncePerSuccess()
    {
        Fixture f;
        // 10:30 lies outside the commute windows, so the off-peak interval applies. The threshold
        // is twice the interval: 300 s gives 600 s.
        f.settings->setOffPeakPollingInterval(300);
        DiagnosticsRecorder recorder;
        QVERIFY(f.refresh());
        f.provider->script = {urlFailure(UrlError::timedOut), urlFailure(UrlError::timedOut)};
        // One second past the threshold. The failing poll leaves the old result on display, now
        // 601 s old, and logs the warning.
        f.clock.advance(601s);
        QVERIFY(!f.refresh());
        QCOMPARE(recorder.linesStartingWith("stale display served"),
                 QStringList{"stale display served age_seconds=601 threshold_seconds=600"});
        // The second failure shows the same stale result, but the warning was already given for
        // that success.
        QVERIFY(!f.refresh());
        QCOMPARE(recorder.linesStartingWith("stale display served").size(), 1);
    }

    void staleThresholdIsAtLeastTwoMinutes()
    {
        Fixture f;
        f.settings->setOffPeakPollingInterval(60);
        DiagnosticsRecorder recorder;
        QVERIFY(f.refresh());
        f.provider->script = {urlFailure(UrlError::timedOut), urlFailure(UrlError::timedOut)};
        // An interval of 60 s gives a threshold of 120 s. An age of exactly 120 s is not stale
        // yet; 121 s is.
        f.clock.advance(std::chrono::seconds(120));
        QVERIFY(!f.refresh()); // 120 s is not past the threshold
        QVERIFY(recorder.linesStartingWith("stale display served").isEmpty());
        f.clock.advance(std::chrono::seconds(1));
        QVERIFY(!f.refresh());
        QCOMPARE(recorder.linesStartingWith("stale display served"),
                 QStringList{"stale display served age_seconds=121 threshold_seconds=120"});
    }

    // Starts from one real failure, so the test can tell state left alone from state reset:
    // cancelling must neither add a failure nor clear the timeout, and the task still returns
    // true.
    void cancellationLeavesFailureStateAlone()
    {
        Fixture f;
        f.provider->script.push_back(urlFailure(UrlError::timedOut));
        QVERIFY(!f.refresh());
        // The delay keeps the request in flight when the token is cancelled. Virtual time never
        // moves, so only the cancellation can end the sleep.
        f.provider->delay = 5s;
        CancelToken token;
        auto task = f.vm->fetchRoute(PollTrigger::manual, token);
        token.cancel();
        QVERIFY(QCoro::waitFor(std::move(task)));
        QCOMPARE(f.vm->consecutiveFailures(), 1);
        QCOMPARE(f.vm->lastErrorKind(), std::optional<QString>("timeout"));
        QVERIFY(!f.vm->currentResult());
        QVERIFY(!f.vm->isLoading());
    }

    // A manual choice holds up to and including 1800 s; one second later the hour rule decides.
    void overrideLifetime_data()
    {
        QTest::addColumn<int>("age");
        QTest::addColumn<QString>("branch");
        QTest::newRow("1800 s") << 1800 << "manual_override";
        QTest::newRow("1801 s") << 1801 << "hour_fallback";
    }
    void overrideLifetime()
    {
        QFETCH(int, age);
        QFETCH(QString, branch);
        Fixture f; // 10:30, outside the windows: the hour says toWork
        // The override says toHome while the hour says toWork, so the resulting direction shows
        // which of them won.
        f.vm->applyForcedState({.directionOverride = CommuteForcedState::DirectionOverride{
                                    CommuteDirection::toHome, f.clock.now().addSecs(-age)}});
        const auto [direction, decided] = f.vm->resolveDirection(kHome, kWork);
        QCOMPARE(rawValue(decided), branch);
        QCOMPARE(direction,
                 branch == "manual_override" ? CommuteDirection::toHome : CommuteDirection::toWork);
        // Resolving also has a side effect: an expired override is removed from the view model,
        // not merely ignored.
        QCOMPARE(f.vm->directionOverride().has_value(), branch == "manual_override");
    }

    void scheduleBeforeProximityAndHour()
    {
        Fixture f(QDateTime(QDate(2025, 1, 6), QTime(8, 0), Qt::UTC)); // Monday, morning window
        // Standing at work would suggest toHome, so a toWork answer shows that the schedule
        // outranks position.
        f.positions.deliver(kWork.latitude, kWork.longitude, f.clock.now());
        auto [direction, branch] = f.vm->resolveDirection(kHome, kWork);
        QCOMPARE(direction, CommuteDirection::toWork);
        QCOMPARE(branch, DirectionResolutionBranch::schedule);

        // Outside the window position decides. At work it gives toHome, against the toWork of the
        // hour rule at 11:00, so proximity ranks above the hour. The position is delivered again
        // to carry the new time.
        f.clock.setNow(QDateTime(QDate(2025, 1, 6), QTime(11, 0), Qt::UTC));
        f.positions.deliver(kWork.latitude, kWork.longitude, f.clock.now());
        std::tie(direction, branch) = f.vm->resolveDirection(kHome, kWork);
        QCOMPARE(direction, CommuteDirection::toHome);
        QCOMPARE(branch, DirectionResolutionBranch::proximity);
        // At home, proximity and the hour agree on toWork, so the branch is what tells them apart.
        f.positions.deliver(kHome.latitude, kHome.longitude, f.clock.now());
        std::tie(direction, branch) = f.vm->resolveDirection(kHome, kWork);
        QCOMPARE(direction, CommuteDirection::toWork);
        QCOMPARE(branch, DirectionResolutionBranch::proximity);
    }

    // Without a window, position or override, noon is the divide: 11:59 still gives toWork, 12:00
    // gives toHome.
    void hourFallback_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("direction");
        QTest::newRow("11:59") << QTime(11, 59) << int(CommuteDirection::toWork);
        QTest::newRow("12:00") << QTime(12, 0) << int(CommuteDirection::toHome);
    }
    void hourFallback()
    {
        QFETCH(QTime, time);
        QFETCH(int, direction);
        Fixture f(QDateTime(QDate(2025, 1, 6), time, Qt::UTC));
        const auto [resolved, branch] = f.vm->resolveDirection(kHome, kWork);
        QCOMPARE(int(resolved), direction);
        QCOMPARE(branch, DirectionResolutionBranch::hourFallback);
    }

    void directionTimerAsksForAPollOnlyOnChange()
    {
        Fixture f(QDateTime(QDate(2025, 1, 6), QTime(11, 58), Qt::UTC));
        f.vm->startPolling();
        QCOMPARE(f.provider->calls.size(), 1); // the started pass, toWork by the hour
        f.clock.advance(60s);                  // 11:59: same direction
        // The direction was looked at again but did not change, so no further request may go out.
        QCOMPARE(f.provider->calls.size(), 1);
        f.clock.advance(60s);              // 12:00: toHome
        QCoreApplication::processEvents(); // the poll starts on the next turn
        QCOMPARE(f.provider->calls.size(), 2);
        // A request starting at work confirms that the extra poll was made for the trip home.
        QCOMPARE(f.provider->calls.last().first, kWork);
        f.vm->stopPolling();
    }

    // A burst of tuning changes must end in one recalculation. That one does write the mood even
    // though the result is unchanged, unlike the repeated updateMood call in
    // moodRepeatSkipKeepsThePhrase.
    void moodTuningIsDebounced()
    {
        Fixture f;
        f.vm->applyForcedState({.currentResult = resultOf(1500, 1200)});
        f.vm->updateMood();
        QSignalSpy moodWrites(f.vm.get(), &CommuteViewModel::moodChanged);
        for (int i = 0; i < 3; ++i) {
            f.settings->setMoodYellowRatio(1.2); // equal values still send events
            // Spaced without running the event loop: however slow the machine, the debounce cannot
            // end inside the burst.
            QTest::qSleep(10);
        }
        // The event loop has not run since the burst began, so the debounced work cannot have
        // fired yet.
        QCOMPARE(moodWrites.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(moodWrites.size(), 1, 10000);
        // Nothing is left to run that could write again.
        QVERIFY(test::debouncedWorkDone(*f.vm));
        // Delivers events already queued, so a late second write would show up in the count below.
        QCoreApplication::processEvents();
        QCOMPARE(moodWrites.size(), 1);
    }

    void credentialsChangeInDevModeKeepsTheMock()
    {
        Fixture f;
        auto mockLike = std::make_shared<ScriptedProvider>(f.clock, QStringLiteral("mock"));
        f.vm->enableDevMode(nullptr);
        QVERIFY(f.vm->isDevMode());
        f.settings->setMapboxKey(QStringLiteral("pk.other"), QStringLiteral("user"));
        // Absence has to be checked after a real wait: a QTRY on 0 would pass immediately, before
        // a debounced rebuild had its chance to run.
        QTest::qWait(120);
        QCOMPARE(f.providersBuilt, 0);
    }

    void selectionIsReconciled()
    {
        Fixture f;
        QVERIFY(f.refresh());
        const QString id = f.vm->fastestRoute()->id;
        f.vm->applyForcedState({.selectedRouteID = id});
        // Same name and times as the first answer, so the route id matches and the selection
        // survives the refresh.
        f.provider->script.push_back(resultOf(1500));
        QVERIFY(f.refresh());
        QCOMPARE(f.vm->selectedRouteID(), std::optional(id));
        // The new result no longer contains the selected id, so the selection must be dropped
        // instead of pointing at a route that is gone.
        f.provider->script.push_back(resultOf(1500, 1200, QStringLiteral("Other")));
        QVERIFY(f.refresh());
        QVERIFY(!f.vm->selectedRouteID());
    }
};

int main(int argc, char **argv)
{
    // Set before any date is handled, so local time equals the UTC times in the fixtures. In
    // another zone the noon and window checks could land on a different hour.
    qputenv("TZ", "UTC");
    // The application object must exist before the tests run: waitFor, qWait and the debounce
    // timers need its event loop.
    QCoreApplication app(argc, argv);
    CommuteViewModelTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_commuteviewmodel.moc"
