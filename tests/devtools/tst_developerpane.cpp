// The developer pane: its rules as tables (forced states, default times across daylight-saving
// days, stepped sliders, the mood breakdown, the preview, the status lines), then the pane over a
// real engine whose live provider talks to a local server: forcing states, knobs that rebuild the
// route without a request, the direction's clock, leaving developer mode, and a user who never
// turns developer mode on.

#include "engine/CommuteViewModel.h"
#include "model/DevClock.h"
#include "platform/net/HttpClient.h"
#include "providers/GeocodingService.h"
#include "providers/MapboxDirectionsProvider.h"
#include "providers/MockTrafficProvider.h"
#include "support/DiagnosticsRecorder.h"
#include "support/EngineFixture.h"
#include "support/Fixtures.h"
#include "support/LocalHttpServer.h"
#include "support/PendingDebounce.h"
#include "ui/devtools/DeveloperPane.h"
#include "ui/devtools/DeveloperSettingsView.h"
#include "ui/devtools/DeveloperSlider.h"
#include "ui/devtools/DeveloperStepper.h"
#include "ui/forms/FormLabel.h"
#include "ui/forms/PreferenceSwitch.h"
#include "ui/forms/SegmentedPicker.h"
#include "ui/forms/SettingsSection.h"
#include "ui/forms/SettingsValue.h"
#include "ui/kit/DevDesignOverrides.h"
#include "ui/preferences/PreferencesView.h"
#include "ui/PreferencesFixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QFile>
#include <QListWidget>
#include <QSlider>
#include <QTimeEdit>
#include <QToolButton>
#include <QtTest>

using namespace tolvane;
using test::LocalHttpServer;

// Needed for these enums to be column types in the tables below.
Q_DECLARE_METATYPE(ForcedAppState)
Q_DECLARE_METATYPE(CommuteDirection)
Q_DECLARE_METATYPE(TrafficMood)
Q_DECLARE_METATYPE(BaselineOrigin)

namespace {

// Before 08:15 and before 17:30, so a pinned default time can be told from the fixture's own time.
const QDateTime kStart(QDate(2025, 1, 6), QTime(7, 0), Qt::UTC); // a Monday morning

QByteArray directionsFixture()
{
    return test::fixture(QStringLiteral("mapbox-directions/commute-alternatives.json"));
}

// The program's developer objects over a real engine whose live provider is the Mapbox provider
// on a local server that counts what it is asked.
struct Scene : test::EngineFixture {
    // A member of this struct and not of the base, which matters when the scene is taken down; see
    // the destructor.
    LocalHttpServer server;
    // Read anew for each request, so a test may replace it after the server has started.
    QByteArray answer = directionsFixture();
    // Runs on the fixture's clock, so the times it stamps on a route can be compared exactly.
    std::shared_ptr<MockTrafficProvider> mock = std::make_shared<MockTrafficProvider>(clock);
    DevDesignOverrides overrides;
    std::unique_ptr<DeveloperPane> pane;

    Scene() : EngineFixture(kStart)
    {
        server.start();
        // A fallback and not a route: whatever path the provider asks for gets the same answer.
        server.setFallback(
            [this](const LocalHttpServer::Request &) { return LocalHttpServer::Response::json(answer); });
        // The places and the key are stored before the engine starts, so that it counts as
        // configured. Storing the key also sets off a delayed change in the engine, which tests
        // that count requests must let pass.
        placeCommute();
        settings->setMapboxKey(QStringLiteral("pk.test"), QStringLiteral("user"));
        // Always the middle of the range, so that the mock's routes come out the same in each run
        // and travel times can be compared exactly.
        mock->setRandomSource([](double low, double high) { return (low + high) / 2; });
        // The factory reads the key when it is called, so a provider built later uses the key
        // stored at that time. A missing key becomes an empty string.
        startEngine(nullptr,
                    [this](const SettingsStore &s) -> std::shared_ptr<TrafficProvider> {
                        return std::make_shared<MapboxDirectionsProvider>(
                            s.effectiveMapboxKey().value_or(QString()), http,
                            server.url(QString()).toString(), clock);
                    },
                    {.http = &http});
        // The pane gets UTC as its zone, so 08:15 and 17:30 on its clock are the same figures in
        // the expected instants, whatever the machine's zone.
        pane = std::make_unique<DeveloperPane>(
            *vm, *mock, overrides, *settings,
            std::make_shared<GeocodingService>(http, server.url(QString()), clock), clock, QTimeZone::utc());
    }
    ~Scene()
    {
        // The pane shows the engine, which uses the session and the server.
        pane.reset();
        // The engine belongs to the base, whose members are destroyed after this struct's own.
        // Without this line it would still be there when the server and the mock are gone.
        vm.reset();
    }

    DeveloperSettingsView &form() const { return *pane->form(); }
    // Turns developer mode on the way a user does. The click toggles, so it is first checked that
    // the mode is off. A failed check here leaves only this helper: the test is marked as failed
    // but its next lines still run.
    void switchOn() const
    {
        QVERIFY(!vm->isDevMode());
        form().simulateSwitch()->click();
        QVERIFY(vm->isDevMode());
    }
    // The travel time of the first route, in seconds; empty when there is no result or when it has
    // no routes.
    std::optional<double> shownTravelTime() const
    {
        if (!vm->currentResult() || vm->currentResult()->routes.isEmpty())
            return std::nullopt;
        return vm->currentResult()->routes.first().travelTime;
    }
};

QDateTime utc(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
}

} // namespace

class DeveloperPaneTest : public QObject {
    Q_OBJECT

private slots:
    // The clock override and the pinned phrase are global to the process. They are cleared after
    // each test and each table row, also a failed one, so that nothing leaks into the next.
    void cleanup()
    {
        DevClock::setOverride(std::nullopt);
        setPinnedPhraseIndex(std::nullopt);
    }

    // What each forced state writes into the engine, through the pane's controls.
    void forcedStates_data()
    {
        QTest::addColumn<ForcedAppState>("state");
        QTest::addColumn<int>("forcedFailures");
        QTest::addColumn<bool>("showsRoute");
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("loading");
        // Only the normal state has a route, and it keeps the failures as set. Loading and empty
        // bring them to 0 whatever the stepper says, and an error shows at least 3: 0, 1 and 2
        // become 3, while 7 stays 7.
        QTest::newRow("normal") << ForcedAppState::normal << 0 << true << 0 << false;
        QTest::newRow("normal keeps 5 failures") << ForcedAppState::normal << 5 << true << 5 << false;
        QTest::newRow("loading") << ForcedAppState::loading << 4 << false << 0 << true;
        QTest::newRow("error, 0 failures") << ForcedAppState::error << 0 << false << 3 << false;
        QTest::newRow("error, 1 failure") << ForcedAppState::error << 1 << false << 3 << false;
        QTest::newRow("error, 2 failures") << ForcedAppState::error << 2 << false << 3 << false;
        QTest::newRow("error, 3 failures") << ForcedAppState::error << 3 << false << 3 << false;
        QTest::newRow("error, 7 failures") << ForcedAppState::error << 7 << false << 7 << false;
        QTest::newRow("empty") << ForcedAppState::empty << 6 << false << 0 << false;
    }
    void forcedStates()
    {
        QFETCH(ForcedAppState, state);
        QFETCH(int, forcedFailures);
        QFETCH(bool, showsRoute);
        QFETCH(int, failures);
        QFETCH(bool, loading);

        Scene s;
        s.switchOn();
        for (int i = 0; i < forcedFailures; ++i)
            s.form().failuresStepper()->incrementButton()->click();
        // Confirms that the clicks all took effect; the number has to be right before the state is
        // chosen.
        QCOMPARE(s.form().forcedFailures(), forcedFailures);
        // The segments stand in the order of the enum's cases, so the position in that list is the
        // segment to click.
        const int index = int(std::find(EnumCases<ForcedAppState>::values.begin(),
                                        EnumCases<ForcedAppState>::values.end(), state) -
                              EnumCases<ForcedAppState>::values.begin());
        s.form().statePicker()->segment(index)->click();
        QCOMPARE(s.form().forcedState(), state);

        QCOMPARE(s.vm->currentResult().has_value(), showsRoute);
        QCOMPARE(s.vm->consecutiveFailures(), failures);
        QCOMPARE(s.vm->isLoading(), loading);
        QCOMPARE(s.vm->direction(), CommuteDirection::toWork);
        // The engine takes its time of update from the route's own stamp, and has none when the
        // state shows no route.
        QCOMPARE(s.vm->lastUpdated(),
                 showsRoute ? std::optional(s.vm->currentResult()->fetchedAt) : std::nullopt);
        QCOMPARE(s.vm->mood() == TrafficMood::unknown, !showsRoute);
        QCOMPARE(s.vm->moodExplanation().has_value(), showsRoute);
        // The fixture's time is 07:00, so this is the default time of the way to work and not
        // simply the current time pinned. It is the same in each state.
        QCOMPARE(DevClock::override(), std::optional(utc(2025, 1, 6, 8, 15)));
    }

    // 08:15 or 17:30 on the wall clock of the zone, on the calendar day there, also on the days
    // the clocks change (a day of 23 or 25 hours) and when the UTC date is another day.
    void defaultTimeOnClockChangeDays_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<CommuteDirection>("direction");
        QTest::addColumn<QDateTime>("expected");
        const auto toWork = CommuteDirection::toWork;
        const auto toHome = CommuteDirection::toHome;
        // The clocks jump at 01:00 UTC, half an hour after now. 08:15 is then at +02:00, so 06:15
        // UTC; adding 8 h 15 min to local midnight would give 07:15 UTC, an hour late.
        QTest::newRow("Berlin, spring forward, to work")
            << QByteArray("Europe/Berlin") << utc(2025, 3, 30, 0, 30) << toWork << utc(2025, 3, 30, 6, 15);
        QTest::newRow("Berlin, spring forward, to home")
            << QByteArray("Europe/Berlin") << utc(2025, 3, 30, 0, 30) << toHome << utc(2025, 3, 30, 15, 30);
        // 23:30 UTC on the 29th is 00:30 on the 30th in Berlin, so the day has to be taken after
        // converting to the zone.
        QTest::newRow("Berlin, spring forward, local day ahead of UTC")
            << QByteArray("Europe/Berlin") << utc(2025, 3, 29, 23, 30) << toWork << utc(2025, 3, 30, 6, 15);
        // 08:15 is back at +01:00, hence 07:15 UTC. Counting from midnight, which was still at
        // +02:00, would end an hour early.
        QTest::newRow("Berlin, fall back, to work")
            << QByteArray("Europe/Berlin") << utc(2025, 10, 26, 12, 0) << toWork << utc(2025, 10, 26, 7, 15);
        // 03:00 UTC on the 10th is 23:00 on the 9th in New York, so the expected instant is on the
        // 9th and lies well before now.
        QTest::newRow("New York, spring forward, local day behind UTC")
            << QByteArray("America/New_York") << utc(2025, 3, 10, 3, 0) << toWork << utc(2025, 3, 9, 12, 15);
        QTest::newRow("New York, fall back, to home")
            << QByteArray("America/New_York") << utc(2025, 11, 2, 20, 0) << toHome
            << utc(2025, 11, 2, 22, 30);
    }
    void defaultTimeOnClockChangeDays()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, now);
        QFETCH(CommuteDirection, direction);
        QFETCH(QDateTime, expected);
        const QTimeZone timeZone(zone);
        if (!timeZone.isValid())
            QSKIP("the time-zone database lacks this zone");
        // Compared in UTC, so that a wrong offset shows even if the wall time is right.
        QCOMPARE(defaultTime(direction, now, timeZone).toUTC(), expected);
    }

    // Sliders store whole steps, halves away from zero; reading gives the value unchanged.
    void steppedBinding_data()
    {
        QTest::addColumn<double>("dragged");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("stored");
        QTest::newRow("37.5 min") << 37.5 << 1.0 << 38.0;
        QTest::newRow("37.49 min") << 37.49 << 1.0 << 37.0;
        QTest::newRow("0.5 min") << 0.5 << 1.0 << 1.0;
        // Rounding halves upwards would give -2 here; this row fixes the direction for negative
        // values.
        QTest::newRow("-2.5 (away from zero)") << -2.5 << 1.0 << -3.0;
        // With a step of 0.1 the value is counted in steps: 0.96 is 9.6 of them, which rounds to
        // 10 and so to 1.0.
        QTest::newRow("0.96 scale") << 0.96 << 0.1 << 1.0;
        QTest::newRow("1.26 scale") << 1.26 << 0.1 << 1.3;
        QTest::newRow("2.0 scale") << 2.0 << 0.1 << 2.0;
    }
    void steppedBinding()
    {
        QFETCH(double, dragged);
        QFETCH(double, step);
        QFETCH(double, stored);
        // Lies between two steps on purpose, so that rounding on reading would be noticed.
        double value = 23.7;
        // The namespace is spelled out because this test has the same name as the function and
        // would hide it.
        const auto binding = tolvane::steppedBinding<double>(
            {[&value] { return value; }, [&value](double v) { value = v; }}, step);
        QCOMPARE(binding.get(), 23.7);
        binding.set(dragged);
        // Compared with a tolerance, because multiples of 0.1 are not exact as doubles.
        QVERIFY2(qAbs(value - stored) < 1e-9, qPrintable(QString::number(value, 'g', 17)));
    }

    // A slider's drag lands between steps; the knob gets whole minutes, and a captured fraction
    // shows truncated until the first move.
    void minuteSliders()
    {
        Scene s;
        s.mock->setTravelTimeMinutes(23.7);
        // Brings the form up to date with a value set on the mock, so that its text can be read
        // right away.
        s.form().flush();
        QCOMPARE(s.form().travelSlider()->readout()->text(), QStringLiteral("23 min"));
        // The slider counts in tenths of a minute. The drag stops at 37.5, and 38 is what reaches
        // the knob.
        s.form().travelSlider()->slider()->setValue(375); // 37.5 minutes
        QCOMPARE(s.mock->travelTimeMinutes(), 38.0);
        s.form().flush();
        // Only after the refresh does the handle move from 375 to the stored 38 minutes.
        QCOMPARE(s.form().travelSlider()->slider()->value(), 380);
        // One key press moves a whole minute, ten units of the slider, so the keyboard does not
        // stop between steps.
        QTest::keyClick(s.form().travelSlider()->slider(), Qt::Key_Right);
        QCOMPARE(s.mock->travelTimeMinutes(), 39.0);
        // A drag this short rounds down to no delay at all.
        s.form().spacingSlider()->slider()->setValue(2);
        QCOMPARE(s.mock->alternateDelayMinutes(), 0.0);
        s.form().flush();
        QCOMPARE(s.form().spacingSlider()->readout()->text(), QStringLiteral("+0 min each"));
    }

    void minutesText_data()
    {
        QTest::addColumn<double>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("45") << 45.0 << "45 min";
        QTest::newRow("60") << 60.0 << "1h";
        QTest::newRow("75") << 75.0 << "1h 15m";
        QTest::newRow("120") << 120.0 << "2h";
        // Fractions are cut off and not rounded, as in the slider's readout.
        QTest::newRow("captured 23.7") << 23.7 << "23 min";
        // Converting such a value to a whole number would be undefined, so a plain zero is
        // expected.
        QTest::newRow("not a number") << qQNaN() << "0 min";
    }
    void minutesText()
    {
        QFETCH(double, minutes);
        QFETCH(QString, text);
        // Qualified for the same reason as the binding above: the test hides the function of that
        // name.
        QCOMPARE(tolvane::minutesText(minutes), text);
    }

    void moodDebugRows_data()
    {
        QTest::addColumn<TrafficMood>("mood");
        QTest::addColumn<CommuteDirection>("direction");
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("baseline");
        QTest::addColumn<BaselineOrigin>("origin");
        QTest::addColumn<QStringList>("rows");
        // Times are in seconds. 2400 / 1500 gives 1.60, and the difference of 900 s is the 15
        // minutes of delay.
        QTest::newRow("heavy, auto-calibrated")
            << TrafficMood::heavy << CommuteDirection::toWork << 2400.0 << 1500.0 << BaselineOrigin::auto_
            << QStringList{"Heavy",
                           "to work",
                           "40 min",
                           "25 min (auto-calibrated)",
                           "1.60\u00d7 (yellow \u2265 1.20\u00d7, red \u2265 1.50\u00d7)",
                           "+15 min (floor: +5 min before leaving green)"};
        // Nothing can be divided by a baseline of zero, so the ratio is shown as 0.00. The delay
        // is still the full 600 s.
        QTest::newRow("zero baseline")
            << TrafficMood::unknown << CommuteDirection::toHome << 600.0 << 0.0 << BaselineOrigin::manual
            << QStringList{"Unknown",
                           "to home",
                           "10 min",
                           "0 min (manual)",
                           "0.00\u00d7 (yellow \u2265 1.20\u00d7, red \u2265 1.50\u00d7)",
                           "+10 min (floor: +5 min before leaving green)"};
        // 1480 s is 24 min 40 s and is shown rounded, as 25 min. The 20 s gained are less than a
        // minute and appear as +0 min, not as being ahead.
        QTest::newRow("20 s under the baseline")
            << TrafficMood::clear << CommuteDirection::toWork << 1480.0 << 1500.0
            << BaselineOrigin::providerFallback
            << QStringList{"Clear",
                           "to work",
                           "25 min",
                           "25 min (provider typical \u2014 no calibration stored)",
                           "0.99\u00d7 (yellow \u2265 1.20\u00d7, red \u2265 1.50\u00d7)",
                           "+0 min (floor: +5 min before leaving green)"};
        // From a whole minute on the text changes: 4380 - 4500 is -120 s, so 2 min ahead. Times
        // above an hour are split into hours and minutes.
        QTest::newRow("2 min under the baseline")
            << TrafficMood::clear << CommuteDirection::toWork << 4380.0 << 4500.0 << BaselineOrigin::auto_
            << QStringList{"Clear",
                           "to work",
                           "1h 13m",
                           "1h 15m (auto-calibrated)",
                           "0.97\u00d7 (yellow \u2265 1.20\u00d7, red \u2265 1.50\u00d7)",
                           "2 min ahead of baseline"};
    }
    void moodDebugRows()
    {
        QFETCH(TrafficMood, mood);
        QFETCH(CommuteDirection, direction);
        QFETCH(double, current);
        QFETCH(double, baseline);
        QFETCH(BaselineOrigin, origin);
        QFETCH(QStringList, rows);
        // The thresholds are 1.2 and 1.5 and the floor is 330 s. The floor reads as +5 min in each
        // row, so its half minute is dropped, unlike in the times above.
        const MoodExplanation explanation{direction, current, baseline, origin, 1.2, 1.5, 330, mood};
        const MoodDebugModel debug = moodDebug(explanation);
        QCOMPARE((QStringList{debug.moodName, debug.direction, debug.currentEta, debug.baseline, debug.ratio,
                              debug.delay}),
                 rows);
    }

    // The breakdown follows the engine: waiting text, the rows of a forced route, waiting again
    // while a state without a route is forced.
    void moodDebugFollowsTheEngine()
    {
        Scene s;
        s.form().flush();
        QCOMPARE(s.form().moodDebugTexts(),
                 QStringList{"No mood computed yet \u2014 waiting on a route result."});
        s.mock->setTravelTimeMinutes(40);
        s.mock->setNormalTimeMinutes(25);
        // Switching on applies the knobs set just before. The rows come from that simulated route,
        // and since the scene stores no baseline, the route's normal time of 25 minutes serves as
        // one.
        s.switchOn();
        s.form().flush();
        QCOMPARE(s.form().moodDebugTexts(),
                 (QStringList{"Heavy | to work", "Current ETA | 40 min",
                              "Baseline | 25 min (provider typical \u2014 no calibration stored)",
                              "Ratio | 1.60\u00d7 (yellow \u2265 1.20\u00d7, red \u2265 1.50\u00d7)",
                              "Delay | +15 min (floor: +5 min before leaving green)"}));
        s.form().setForcedState(ForcedAppState::loading);
        s.form().flush();
        QCOMPARE(s.form().moodDebugTexts(),
                 QStringList{"No mood computed yet \u2014 waiting on a route result."});
    }

    void preview_data()
    {
        QTest::addColumn<double>("travel");
        QTest::addColumn<double>("normal");
        QTest::addColumn<int>("delay");
        QTest::addColumn<TrafficMood>("mood");
        QTest::newRow("40 against 25") << 40.0 << 25.0 << 15 << TrafficMood::heavy;
        // 3 minutes are less than the floor of 5, and 28 / 25 = 1.12 is also under the yellow
        // ratio.
        QTest::newRow("28 against 25: under the floor") << 28.0 << 25.0 << 3 << TrafficMood::clear;
        QTest::newRow("equal") << 25.0 << 25.0 << 0 << TrafficMood::clear;
        // Five minutes faster is shown as no delay; the preview does not go below zero.
        QTest::newRow("faster than normal") << 20.0 << 25.0 << 0 << TrafficMood::clear;
        // Without a normal time there is no ratio, so the mood is unknown, although the delay
        // still counts as 20 - 0.
        QTest::newRow("no normal time") << 20.0 << 0.0 << 20 << TrafficMood::unknown;
        // 30 / 25 is just 1.2 and the delay just 5: both limits count as reached.
        QTest::newRow("exactly the floor and the yellow ratio") << 30.0 << 25.0 << 5 << TrafficMood::moderate;
        // The ratio of 1.5 already makes it heavy, and the delay of 12.5 minutes is cut to 12.
        QTest::newRow("exactly the red ratio") << 37.5 << 25.0 << 12 << TrafficMood::heavy;
        QTest::newRow("fraction truncated") << 30.9 << 25.0 << 5 << TrafficMood::moderate;
    }
    void preview()
    {
        QFETCH(double, travel);
        QFETCH(double, normal);
        QFETCH(int, delay);
        QFETCH(TrafficMood, mood);
        QCOMPARE(simulatedPreview(travel, normal, 1.2, 1.5, 5), (SimulatedPreview{delay, mood}));
    }

    // The preview row follows the knobs and the thresholds of the Traffic pane.
    void previewFollowsTheThresholds()
    {
        // Each mood has several phrases; with the first one pinned, the text of the row is
        // predictable.
        setPinnedPhraseIndex(0);
        Scene s;
        s.switchOn();
        s.mock->setTravelTimeMinutes(32);
        s.mock->setNormalTimeMinutes(25);
        s.form().flush();
        QCOMPARE(s.form().previewValue()->text(),
                 QStringLiteral("+7 min \u00b7 ") + moodPhrases(TrafficMood::moderate).first());
        // 32 / 25 is 1.28, above the default yellow ratio of 1.2 but below 1.3. The mood turns
        // clear while the delay of 7 minutes stays.
        s.settings->setMoodYellowRatio(1.3);
        s.form().flush();
        QCOMPARE(s.form().previewValue()->text(),
                 QStringLiteral("+7 min \u00b7 ") + moodPhrases(TrafficMood::clear).first());
    }

    void mockDataFooter_data()
    {
        QTest::addColumn<bool>("devMode");
        QTest::addColumn<bool>("override");
        QTest::addColumn<bool>("captured");
        QTest::addColumn<std::optional<QString>>("footer");
        // With developer mode off there is no footer, even with the other two set.
        QTest::newRow("off") << false << true << true << std::optional<QString>();
        QTest::newRow("override") << true << true << false
                                  << std::optional(DeveloperText::customAddressesStatus);
        QTest::newRow("sample route")
            << true << false << false << std::optional(DeveloperText::sampleRouteStatus);
        QTest::newRow("captured route")
            << true << false << true << std::optional(DeveloperText::realGeometryStatus);
    }
    void mockDataFooter()
    {
        QFETCH(bool, devMode);
        QFETCH(bool, override);
        QFETCH(bool, captured);
        QFETCH(std::optional<QString>, footer);
        QCOMPARE(tolvane::mockDataFooter(devMode, override, captured), footer);
    }

    // A live engine polls the local server; once developer mode is on, each knob shows a new
    // route at once and nothing more is asked of the server.
    void knobChangeShowsNewRouteWithoutRequest()
    {
        Scene s;
        // The key's debounced change passes before polling starts.
        QTRY_VERIFY_WITH_TIMEOUT(test::debouncedWorkDone(*s.vm), 10000);
        s.vm->startPolling();
        // One real answer first: its route is what the mock later works from, as the footer about
        // real geometry shows below.
        QVERIFY(s.server.waitForRequests(1));
        QTRY_VERIFY(s.vm->currentResult().has_value());
        s.switchOn();
        QVERIFY(!s.vm->isPolling());
        // Polling has stopped by now, so from here on the counter holds only requests the knobs
        // would cause.
        s.server.clearRequests();
        s.form().flush();
        QCOMPARE(s.form().mockDataSection()->footer(), DeveloperText::realGeometryStatus);

        s.form().travelSlider()->slider()->setValue(475);
        // 475 tenths are 47.5 minutes, stored as 48. The engine shows the new time straight away,
        // with no refresh of the form in between.
        QCOMPARE(s.shownTravelTime(), std::optional(48.0 * 60));
        s.form().routeCountStepper()->incrementButton()->click();
        // The knob counts the alternates; the main route comes on top.
        QCOMPARE(s.vm->currentResult()->routes.size(), qsizetype(s.mock->alternateRouteCount() + 1));
        s.form().incidentsSwitch()->click();
        QVERIFY(!s.vm->currentResult()->incidents.isEmpty());
        s.mock->setLastUpdatedMinutesAgo(9); // as a preset writes it
        // The age is counted back from the fixture's clock, not from the pinned developer clock.
        QCOMPARE(s.vm->lastUpdated(), std::optional(s.clock.now().addSecs(-9 * 60)));
        s.form().flush();
        // Shows only that nothing more is asked: a late request would still be counted below.
        QTRY_VERIFY_WITH_TIMEOUT(test::debouncedWorkDone(*s.vm), 10000);
        QTest::qWait(200);
        QCOMPARE(s.server.requestCount(), 0);
    }

    // A direction moves the pinned clock to its default time, replacing one set by hand.
    void directionMovesTheClock()
    {
        Scene s;
        s.switchOn();
        s.form().timeEdit()->setTime(QTime(7, 40));
        // An edit of the field moves the pinned clock at once and keeps the simulated day.
        QCOMPARE(DevClock::override(), std::optional(utc(2025, 1, 6, 7, 40)));
        s.form().directionPicker()->segment(1)->click();
        QCOMPARE(s.form().simulatedTime(), utc(2025, 1, 6, 17, 30));
        QCOMPARE(DevClock::override(), std::optional(utc(2025, 1, 6, 17, 30)));
        // The direction reaches the engine as well as the clock.
        QCOMPARE(s.vm->direction(), CommuteDirection::toHome);
        s.form().flush();
        QCOMPARE(s.form().timeEdit()->time(), QTime(17, 30));
        s.form().directionPicker()->segment(0)->click();
        QCOMPARE(DevClock::override(), std::optional(utc(2025, 1, 6, 8, 15)));
    }

    // Opening the pane writes nothing; with developer mode off the developer sections are absent
    // and only the mood breakdown, the switch and the stored baselines show.
    void closedUntilSwitchedOn()
    {
        Scene s;
        // Stored in seconds; appears further down as 1h 15m.
        s.settings->setBaselineToWorkTime(75 * 60);
        s.pane->show();
        // The visibility checks below hold only for widgets in a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(s.pane.get()));
        s.mock->setTravelTimeMinutes(50); // a knob moved while off changes only the knob
        s.form().setForcedState(ForcedAppState::error);
        s.form().flush();
        // Neither the knob nor the forced error has got through to the engine, and the clock is
        // not pinned. Both are kept for later, as the end of the test shows.
        QVERIFY(!s.vm->currentResult());
        QCOMPARE(s.vm->consecutiveFailures(), 0);
        QCOMPARE(DevClock::override(), std::nullopt);
        const QList<SettingsSection *> developerSections{
            s.form().addressOverridesSection(), s.form().appStateSection(),
            s.form().routeDataSection(),        s.form().simulatedConditionsSection(),
            s.form().incidentsSection(),        s.form().designOverridesSection(),
            s.form().quickPresetsSection(),     s.form().crashTestSection()};
        for (const SettingsSection *section : developerSections)
            QVERIFY2(!section->isVisible(), qPrintable(section->title()));
        QVERIFY(s.form().whyThisMoodSection()->isVisible());
        QVERIFY(s.form().baselineSection()->isVisible());
        QCOMPARE(s.form().mockDataSection()->footer(), std::nullopt);
        // Only the direction that has a baseline gets a row.
        QCOMPARE(s.form().baselineTexts(), QStringList{"To work | 1h 15m"});

        s.switchOn(); // applies what was set meanwhile
        s.form().flush();
        for (const SettingsSection *section : developerSections)
            QVERIFY2(section->isVisible(), qPrintable(section->title()));
        // The error chosen while the mode was off takes effect now, with its minimum of 3
        // failures.
        QCOMPARE(s.vm->consecutiveFailures(), 3);
        QCOMPARE(s.form().mockDataSection()->footer(), DeveloperText::sampleRouteStatus);
        s.settings->setBaselineToWorkTime(std::nullopt);
        s.form().flush();
        QCOMPARE(s.form().baselineTexts(), QStringList{"No baseline set"});
    }

    // Leaving keeps the forced values, gives the real clock back and restarts the live poll loop.
    void leavingDeveloperMode()
    {
        Scene s;
        s.switchOn();
        s.form().setForcedState(ForcedAppState::error);
        QVERIFY(DevClock::override());
        s.form().simulateSwitch()->click();
        QVERIFY(!s.vm->isDevMode());
        QCOMPARE(DevClock::override(), std::nullopt);
        // The live provider is back in place of the mock, and polling starts again by itself,
        // without anyone asking for it.
        QCOMPARE(s.vm->provider()->name(), QStringLiteral("mapbox"));
        QVERIFY(s.vm->isPolling());
        // The choice is remembered, so switching on again would force the error once more.
        QCOMPARE(s.form().forcedState(), ForcedAppState::error);
        // Ends the loop started by leaving the mode, so that it does not run on while the scene is
        // taken down.
        s.vm->stopPolling();
    }

    // Steppers stop at their ends; the route count is shown as routes and stored as alternates.
    void steppers()
    {
        Scene s;
        s.switchOn();
        DeveloperStepper *routes = s.form().routeCountStepper();
        s.mock->setAlternateRouteCount(1);
        s.form().flush();
        // One alternate plus the main route.
        QCOMPARE(routes->title(), QStringLiteral("2"));
        routes->decrementButton()->click();
        QCOMPARE(s.mock->alternateRouteCount(), 0);
        s.form().flush();
        // At a single route the button is switched off, so the number of alternates cannot go
        // negative.
        QVERIFY(!routes->decrementButton()->isEnabled());
        s.mock->setAlternateRouteCount(7); // set elsewhere beyond the stepper's range
        s.form().flush();
        // The stepper shows a value beyond its range as it is and does not pull it back, so the
        // display matches the mock.
        QCOMPARE(routes->title(), QStringLiteral("8"));

        DeveloperStepper *age = s.form().lastUpdatedStepper();
        QCOMPARE(age->title(), QStringLiteral("3 min ago"));
        s.mock->setLastUpdatedMinutesAgo(120);
        s.form().flush();
        // At the upper end the key is ignored. The same is tried below at 0 with the Down key.
        QTest::keyClick(age, Qt::Key_Up);
        QCOMPARE(s.mock->lastUpdatedMinutesAgo(), 120);
        s.mock->setLastUpdatedMinutesAgo(0);
        s.form().flush();
        QTest::keyClick(age, Qt::Key_Down);
        QCOMPARE(s.mock->lastUpdatedMinutesAgo(), 0);
    }

    // Switching incidents off hides their rows and keeps their values for next time.
    void incidentsToggle()
    {
        Scene s;
        s.switchOn();
        s.form().incidentsSwitch()->click();
        s.form().flush();
        // The pane is not on screen in this test, so the row's own hidden flag is checked;
        // isVisible() would be false either way.
        QVERIFY(!s.form().incidentCountRow()->isHidden());
        s.form().incidentCountStepper()->incrementButton()->click();
        s.form().severityPicker()->segment(2)->click();
        // One click has made 3, so the knob started at 2. Both values are changed from their
        // start, so that keeping them can be told from going back to the defaults.
        QCOMPARE(s.mock->incidentCount(), 3);
        QCOMPARE(s.mock->maxSeverity(), IncidentSeverity::severe);
        s.form().incidentsSwitch()->click();
        s.form().flush();
        QVERIFY(s.form().incidentCountRow()->isHidden());
        QVERIFY(s.form().severityRow()->isHidden());
        QCOMPARE(s.mock->incidentCount(), 3);
        s.form().incidentsSwitch()->click();
        s.form().flush();
        // The rows come back with the earlier choices and not only with the values in the mock.
        QCOMPARE(s.form().incidentCountStepper()->title(), QStringLiteral("3"));
        QCOMPARE(s.form().severityPicker()->currentIndex(), 2);
    }

    // Every control is a tab stop with a name (a picker is one, at its choice; its other segments
    // are reached with the arrows); the steppers take Up and Down themselves.
    void controlsAreNamedAndReachable()
    {
        Scene s;
        s.switchOn();
        // Brings up the incident rows, whose controls are in the list below.
        s.mock->setIncludeIncidents(true);
        s.form().flush();
        DeveloperSettingsView &f = s.form();
        // For the sliders the inner slider is the one that takes focus; a stepper takes it itself,
        // and its buttons are not listed.
        QList<QWidget *> controls{f.simulateSwitch(),          f.timeEdit(),
                                  f.failuresStepper(),         f.routeCountStepper(),
                                  f.spacingSlider()->slider(), f.travelSlider()->slider(),
                                  f.normalSlider()->slider(),  f.congestionSwitch(),
                                  f.lastUpdatedStepper(),      f.incidentsSwitch(),
                                  f.incidentCountStepper()};
        for (SegmentedPicker *picker :
             {f.statePicker(), f.directionPicker(), f.layoutPicker(), f.severityPicker()}) {
            // Of each picker only the chosen segment goes into the list, since it is the one Tab
            // stops at.
            controls << picker->segment(picker->currentIndex());
            for (int i = 0; i < picker->count(); ++i) {
                QAbstractButton *segment = picker->segment(i);
                QVERIFY(!QAccessible::queryAccessibleInterface(segment)->text(QAccessible::Name).isEmpty());
                QVERIFY(segment->focusPolicy() & Qt::ClickFocus);
                // The tab stop sits on the current segment alone. If the others had it too,
                // passing a picker would take as many presses as it has segments.
                QCOMPARE(bool(segment->focusPolicy() & Qt::TabFocus), i == picker->currentIndex());
            }
        }
        for (QWidget *control : std::as_const(controls)) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
            QVERIFY(accessible);
            const QString name = accessible->text(QAccessible::Name);
            QVERIFY2(!name.isEmpty(), control->metaObject()->className());
            QVERIFY2(control->focusPolicy() & Qt::TabFocus, qPrintable(name));
        }
        QCOMPARE(QAccessible::queryAccessibleInterface(f.travelSlider()->slider())->text(QAccessible::Name),
                 QStringLiteral("Travel time"));
        QCOMPARE(QAccessible::queryAccessibleInterface(f.failuresStepper())->text(QAccessible::Name),
                 QStringLiteral("Consecutive failures"));
        // The key works on the stepper itself, so its two buttons need no tab stops of their own.
        QTest::keyClick(f.failuresStepper(), Qt::Key_Up);
        QCOMPARE(f.forcedFailures(), 1);
    }

    // "Simulated time" is one stop: Tab reaches the field and the next one leaves it; the hour and
    // the minute are reached with the arrows inside it.
    void simulatedTimeIsOneTabStop()
    {
        Scene s;
        s.switchOn();
        s.pane->resize(600, 800);
        s.pane->show();
        s.pane->activateWindow();
        // Focus moves only in an active window; without this wait the first focus check could run
        // too early.
        QVERIFY(QTest::qWaitForWindowActive(s.pane.get()));
        DeveloperSettingsView &f = s.form();
        QAbstractButton *direction = f.directionPicker()->segment(f.directionPicker()->currentIndex());
        // Starts at the chosen direction, the stop just before the time field.
        direction->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), direction);
        QTest::keyClick(direction, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.timeEdit());
        // By itself a QTimeEdit uses Tab to go from the hour to the minute. Here the first Tab
        // must leave the field for the stepper.
        QTest::keyClick(f.timeEdit(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.failuresStepper());
        QTest::keyClick(f.failuresStepper(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), f.timeEdit());
        // The same backwards: one press leaves the field, whichever of its parts was current.
        QTest::keyClick(f.timeEdit(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), direction);

        // The minute is one Right away inside the field, the hour one Left back.
        QTest::keyClick(direction, Qt::Key_Tab);
        const QTime before = f.timeEdit()->time();
        QTest::keyClick(f.timeEdit(), Qt::Key_Right);
        QTest::keyClick(f.timeEdit(), Qt::Key_Up);
        // From 08:15 the minute goes up to 08:16, and then the hour to 09:16: 60 s, then 3660 s
        // after the start.
        QCOMPARE(f.timeEdit()->time(), before.addSecs(60));
        QTest::keyClick(f.timeEdit(), Qt::Key_Left);
        QTest::keyClick(f.timeEdit(), Qt::Key_Up);
        QCOMPARE(f.timeEdit()->time(), before.addSecs(3660));
    }

    // Each time the pane comes on screen it reports the feature once.
    void reportsItsUse()
    {
        DiagnosticsRecorder recorder;
        Scene s;
        // Shown twice with a hide in between, so two reports are expected; a report made only when
        // the pane is built would give one.
        s.pane->show();
        s.pane->hide();
        s.pane->show();
        QStringList features;
        // Other events may be recorded along the way, so only the feature reports are counted.
        for (const DiagnosticsRecorder::Event &event : recorder.events)
            if (event.name == QStringLiteral("feature_used"))
                features << event.properties.value(QStringLiteral("feature"));
        QCOMPARE(features, (QStringList{"developer_mode", "developer_mode"}));
    }

    // A user who never turns developer mode on, with every developer object handed to the window:
    // no Developer pane, no developer state in the engine, no pinned clock, the live provider.
    void neverReachesAUserWhoNeverTurnsItOn()
    {
        test::PreferencesFixture f;
        f.storeBothPlaces();
        f.settings->setDiagnosticsConsentResolved(true);
        f.settings->setDevAddressOverrideEnabled(true); // a stale stored switch changes nothing
        // Far from the user's home, so the check on the effective coordinate at the end would show
        // it being used.
        f.settings->setDevHomeCoordinate(Coordinate{1, 1});
        MockTrafficProvider mock(f.clock);
        DevDesignOverrides overrides;
        f.startEngine(nullptr);
        CommuteViewModel &engine = *f.vm;
        DiagnosticsRecorder recorder;
        // The window gets the same developer objects as a developer's would. What keeps them from
        // the user is the mode being off, not their absence.
        PreferencesView view(*f.settings, PreferencesViewModel::create(*f.settings, nullptr, f.services()),
                             {&engine, &mock, &overrides});
        view.show();
        // Goes through each row of the sidebar, so that panes made on first use are built too. The
        // search for a developer pane below would otherwise prove little.
        for (int row = 0; row < view.sidebar()->count(); ++row)
            view.sidebar()->setCurrentRow(row);
        QVERIFY(!view.sidebarPanes().contains(SettingsPane::developer));
        QVERIFY(view.findChildren<DeveloperPane *>().isEmpty());
        QVERIFY(!engine.isDevMode());
        QVERIFY(engine.provider()->name() != QStringLiteral("mock"));
        QCOMPARE(DevClock::override(), std::nullopt);
        // The stored override switch and coordinate have no effect here: the user's home is still
        // the one used.
        QCOMPARE(f.settings->effectiveHomeCoordinate(), std::optional(test::kHome));
        QVERIFY(!recorder.eventNames().contains(QStringLiteral("feature_used")));
    }
};

QTEST_MAIN(DeveloperPaneTest)
#include "tst_developerpane.moc"
