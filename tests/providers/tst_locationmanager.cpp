/*
 * Checks how the location manager judges a stored fix, waits for a new one and reports requests
 * that go unanswered. A Fixture ties the manager to a fake position source and a fake clock: tests
 * set the authorization and deliver fixes or failures through the source, then advance the clock
 * to drive polling and time-outs without real waiting. Results show up as return values, signals,
 * the source's request counters and the recorded diagnostics. The last tests turn to the desktop's
 * own position source and to a machine without a location service.
 */
#include "providers/LocationManager.h"
#include "support/DiagnosticsRecorder.h"
#include "support/FakeClock.h"
#include "support/FakePositionSource.h"

#include <QGeoCoordinate>
#include <QtTest>

using namespace tolvane;
using namespace std::chrono_literals;

namespace {

// The two points are more than 5 km apart, so a fix close to one of them can't fall within the 500
// m or 1000 m limits around the other.
const Coordinate kHome{42.3601, -71.0589};
const Coordinate kWork{42.4000, -71.1000};

// A point `metres` due north of `from`.
QGeoCoordinate north(const Coordinate &from, double metres)
{
    return QGeoCoordinate(from.latitude, from.longitude).atDistanceAndAzimuth(metres, 0);
}

// The manager is declared after the clock and the source it is given, so it is destroyed before
// them. Keep this order.
struct Fixture {
    // A fixed start makes fix ages exact, whatever the real time of day.
    test::FakeClock clock{QDateTime(QDate(2025, 5, 5), QTime(8, 0), Qt::UTC)};
    test::FakePositionSource source;
    LocationManager manager{source, clock};

    void deliverAt(const QGeoCoordinate &c, qint64 secondsAgo = 0)
    {
        // The fix is stamped back from the fake clock's time, so its age is exactly secondsAgo:
        // with 899 at 08:00:00 it is stamped 07:45:01.
        source.deliver(c.latitude(), c.longitude(), clock.now().addSecs(-secondsAgo));
    }
};

// Keeps a weak handle on the cancellation state of every sleep, to see when it is let go.
class SleepWatchingClock : public test::FakeClock {
public:
    using FakeClock::FakeClock;
    QCoro::Task<bool> sleep(std::chrono::milliseconds duration, CancelToken token) override
    {
        // The handle must be taken before the token is moved into the base class call, as the
        // moved token can't be relied on afterwards. A QPointer doesn't keep its object alive and
        // turns null when the object is destroyed.
        tokens.append(QPointer<QObject>(token.notifier()));
        return FakeClock::sleep(duration, std::move(token));
    }
    // Counts the cancellation states that something still holds on to. The list itself keeps one
    // entry for each sleep ever started, so its size tells how many there were.
    int heldTokens() const
    {
        return int(std::count_if(tokens.begin(), tokens.end(),
                                 [](const QPointer<QObject> &p) { return !p.isNull(); }));
    }
    QList<QPointer<QObject>> tokens;
};

} // namespace

class LocationManagerTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first test. The isNear tests read the proximity line
    // through the recorder and would find none without it.
    void initTestCase()
    {
        // The proximity line is a debug line, off unless asked for.
        QLoggingCategory::setFilterRules(QStringLiteral("app.tolvane.Tolvane.*.debug=true"));
    }

    void detectDirection_data()
    {
        QTest::addColumn<double>("fromHome");
        QTest::addColumn<bool>("hasFix");
        QTest::addColumn<QString>("expected");
        QTest::newRow("at home") << 0.0 << true << "toWork";
        // Half a step inside the limit, not on it: the point is computed and then measured again,
        // so rounding could push an exact 500 m to either side.
        QTest::newRow("just inside 500 m of home") << 499.99 << true << "toWork";
        QTest::newRow("no fix") << 0.0 << false << "none";
    }
    void detectDirection()
    {
        QFETCH(double, fromHome);
        QFETCH(bool, hasFix);
        QFETCH(QString, expected);
        Fixture f;
        f.source.setStatus(LocationAuthorization::authorizedAlways);
        // Without a delivery the manager has no location at all, and the row's distance is unused.
        if (hasFix)
            f.deliverAt(north(kHome, fromHome));
        // Being near home means the next trip is to work, which is why the expected value looks
        // reversed.
        const auto direction = f.manager.detectDirection(kHome, kWork);
        QCOMPARE(direction ? rawValue(*direction) : QStringLiteral("none"), expected);
    }

    void detectDirectionNearWorkAndNearBoth()
    {
        Fixture f;
        // 500.5 m from home, 300 m from work: work decides.
        const Coordinate home{0, 0};
        // Azimuth 90 along the equator is due east, so the distances simply add up: the fix is
        // 500.5 m from home and work lies 300 m further, at 800.5 m.
        const QGeoCoordinate fix = QGeoCoordinate(0, 0).atDistanceAndAzimuth(500.5, 90);
        const QGeoCoordinate work = fix.atDistanceAndAzimuth(300, 90);
        f.deliverAt(fix);
        // No authorization was set in this test: the direction is decided from the fix alone.
        QCOMPARE(f.manager.detectDirection(home, {work.latitude(), work.longitude()}),
                 CommuteDirection::toHome);
        // Within 500 m of both: home is tested first.
        const QGeoCoordinate closeWork = QGeoCoordinate(0, 0).atDistanceAndAzimuth(200, 90);
        f.deliverAt(closeWork);
        // The name closeWork notwithstanding, that point is the fix. It lies 200 m east of home,
        // while work at 0.001 degrees is about 111 m east, so the fix is some 89 m from work. Work
        // is nearer, and home still wins.
        QCOMPARE(f.manager.detectDirection(home, {0, 0.001}), CommuteDirection::toWork);
    }

    void isNear_data()
    {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<double>("metres");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("expected");
        // This row and the next fix the age limit: 899 s still counts and 900 s does not, even at
        // 10 m. A nearby but stale fix says nothing about where the user is now.
        QTest::newRow("899 s at 999 m")
            << qint64(899) << 999.0 << LocationAuthorization::authorizedAlways << true;
        QTest::newRow("900 s old") << qint64(900) << 10.0 << LocationAuthorization::authorizedAlways << false;
        QTest::newRow("1000.5 m") << qint64(10) << 1000.5 << LocationAuthorization::authorizedAlways << false;
        // Authorization doesn't influence the answer. It just shows in the log line, which is
        // checked below.
        QTest::newRow("denied but fresh and close")
            << qint64(10) << 50.0 << LocationAuthorization::denied << true;
    }
    void isNear()
    {
        QFETCH(qint64, age);
        QFETCH(double, metres);
        QFETCH(int, status);
        QFETCH(bool, expected);
        Fixture f;
        f.source.setStatus(status);
        f.deliverAt(north(kWork, metres), age);
        // Started after the status change and the delivery, so that exactly one line and one
        // breadcrumb, those of isNear(), are counted.
        DiagnosticsRecorder recorder;
        QCOMPARE(f.manager.isNear(kWork), expected);
        const QStringList lines = recorder.linesStartingWith("arrival proximity evaluated");
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().contains(
            status == LocationAuthorization::authorizedAlways ? "authorized=true" : "authorized=false"));
        // The age is logged for near and far fixes alike, in whole seconds.
        QVERIFY(lines.first().contains(QStringLiteral("fix_age_s=%1").arg(age)));
        // The distance stays on the machine.
        QCOMPARE(recorder.breadcrumbs.size(), 1);
        QVERIFY(!recorder.breadcrumbs.first().data.contains("distance_m"));
        QCOMPARE(recorder.breadcrumbs.first().data.value("result").toString(),
                 expected ? QStringLiteral("true") : QStringLiteral("false"));
    }

    // Qt measures 0 m to or from an invalid point; such a point must never count as near.
    void invalidPointsAreNeverNear_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("not a number") << nan << kHome.longitude;
        QTest::newRow("latitude beyond the pole") << 90.5 << kHome.longitude;
        QTest::newRow("longitude out of range") << kHome.latitude << 180.5;
        QTest::newRow("infinite") << kHome.latitude << std::numeric_limits<double>::infinity();
    }
    void invalidPointsAreNeverNear()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        // Written as a negated <= on purpose. If the distance is NaN, each ordered comparison with
        // it is false, so this form passes while "> 1e9" would fail. A billion metres is far
        // beyond any distance on Earth, so no real measurement passes.
        QVERIFY(!(LocationManager::distance(latitude, longitude, latitude, longitude) <= 1e9));
        QVERIFY(!(LocationManager::distance(kHome.latitude, kHome.longitude, latitude, longitude) <= 1e9));
        Fixture f;
        f.source.setStatus(LocationAuthorization::authorizedAlways);
        // A valid, fresh fix is in place, so the refusals below come from the invalid target and
        // not from a missing location.
        f.deliverAt(QGeoCoordinate(kHome.latitude, kHome.longitude));
        const Coordinate invalid{latitude, longitude};
        QCOMPARE(f.manager.detectDirection(invalid, invalid), std::nullopt);
        QVERIFY(!f.manager.isNear(invalid));
    }

    void isNearWithoutFix()
    {
        Fixture f;
        DiagnosticsRecorder recorder;
        // Without a fix the answer is false, but the evaluation is still logged, with "none" for
        // the distance.
        QVERIFY(!f.manager.isNear(kWork));
        QVERIFY(recorder.lines().last().contains("distance_m=none"));
        QVERIFY(recorder.lines().last().contains("has_fix=false"));
    }

    void fetchFixReturnsAYoungFixAtOnce()
    {
        Fixture f;
        f.source.setStatus(LocationAuthorization::authorizedAlways);
        // 50 s old, under the 60 s maximum age given to fetchFix() below.
        f.deliverAt(QGeoCoordinate(kHome.latitude, kHome.longitude), 50);
        auto task = f.manager.fetchFix(60, 20);
        // The clock hasn't moved and no event loop has run, so a ready task means the stored fix
        // was returned on the first pass. The request counter below confirms that the source
        // wasn't asked.
        QVERIFY(task.isReady());
        QCOMPARE(QCoro::waitFor(std::move(task)), std::optional(kHome));
        QCOMPARE(f.source.locationRequests, 0);
    }

    // Rows in which waiting is pointless. An oldFixAge of -1 means that no fix is delivered
    // beforehand.
    void fetchFixGivesUp_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<double>("timeout");
        QTest::addColumn<qint64>("oldFixAge");
        QTest::newRow("denied") << LocationAuthorization::denied << 20.0 << qint64(-1);
        QTest::newRow("restricted") << LocationAuthorization::restricted << 20.0 << qint64(-1);
        QTest::newRow("timeout 0") << LocationAuthorization::authorizedAlways << 0.0 << qint64(-1);
        // At 61 s the fix is one second over the maximum age. It must not be handed out as a last
        // resort when no new one can be had.
        QTest::newRow("old fix not returned") << LocationAuthorization::denied << 20.0 << qint64(61);
    }
    void fetchFixGivesUp()
    {
        QFETCH(int, status);
        QFETCH(double, timeout);
        QFETCH(qint64, oldFixAge);
        Fixture f;
        f.source.setStatus(status);
        if (oldFixAge >= 0)
            f.deliverAt(QGeoCoordinate(kHome.latitude, kHome.longitude), oldFixAge);
        auto task = f.manager.fetchFix(60, timeout);
        QVERIFY(task.isReady()); // first pass
        QCOMPARE(QCoro::waitFor(std::move(task)), std::nullopt);
    }

    void fetchFixWaitsForPermissionThenAFix()
    {
        Fixture f;
        // The status starts undetermined, so the first pass asks for permission and the task stays
        // open instead of giving up as it does when denied.
        auto task = f.manager.fetchFix(60, 20);
        QCOMPARE(f.source.authorizationRequests, 1);
        QVERIFY(!task.isReady());
        f.clock.advance(1s);
        QCOMPARE(f.source.locationRequests, 0);
        f.source.setStatus(LocationAuthorization::authorizedAlways); // granted while waiting
        // The grant is noticed by the next poll: nothing was requested up to 1 s, and by 1.25 s
        // the source has been asked once.
        f.clock.advance(250ms);
        QCOMPARE(f.source.locationRequests, 1);
        f.deliverAt(QGeoCoordinate(kWork.latitude, kWork.longitude));
        // The delivered fix is likewise picked up by a poll, so the clock must move again before
        // the task is ready, here at 1.5 s.
        f.clock.advance(250ms);
        QVERIFY(task.isReady());
        QCOMPARE(QCoro::waitFor(std::move(task)), std::optional(kWork));
        // Polling goes on after the request but doesn't repeat it.
        QCOMPARE(f.source.locationRequests, 1);
    }

    void fetchFixTimesOutWhileUndetermined()
    {
        Fixture f;
        auto task = f.manager.fetchFix(60, 20);
        // The time-out counts from the call and also runs while the permission question is open:
        // still waiting at 19 s, finished without a fix at 20 s.
        f.clock.advance(19s);
        QVERIFY(!task.isReady());
        f.clock.advance(1s);
        QVERIFY(task.isReady());
        QCOMPARE(QCoro::waitFor(std::move(task)), std::nullopt);
    }

    void watchdogReportsAndALateFixIsTaken()
    {
        Fixture f;
        f.source.setStatus(LocationAuthorization::authorizedAlways);
        QSignalSpy timedOut(&f.manager, &LocationManager::locationTimedOut);
        DiagnosticsRecorder recorder;
        f.manager.requestFreshLocation();
        QCOMPARE(f.source.locationRequests, 1);
        // One millisecond short of the 20 s limit; the next advance reaches it exactly.
        f.clock.advance(19'999ms);
        QCOMPARE(timedOut.size(), 0);
        f.clock.advance(1ms);
        QCOMPARE(timedOut.size(), 1);
        QCOMPARE(recorder.linesStartingWith("location request timeout"),
                 QStringList{"location request timeout timeout_seconds=20"});
        QCOMPARE(recorder.eventNames(), QStringList{"location_timeout"});
        // The time-out reports but doesn't close the door: a fix that comes after it is still
        // stored.
        f.deliverAt(QGeoCoordinate(kHome.latitude, kHome.longitude));
        QVERIFY(f.manager.currentLocation().has_value());
        // A delivery disarms the next watchdog.
        f.manager.requestFreshLocation();
        f.deliverAt(QGeoCoordinate(kHome.latitude, kHome.longitude));
        // Three times the limit passes after the second request, and the count stays at 1 because
        // its fix came in time.
        f.clock.advance(60s);
        QCOMPARE(timedOut.size(), 1);
    }

    // The time-out counts from the latest request, and one watchdog runs however many come.
    void aNewRequestMovesTheWatchdogsEnd()
    {
        Fixture f;
        f.source.setStatus(LocationAuthorization::authorizedAlways);
        QSignalSpy timedOut(&f.manager, &LocationManager::locationTimedOut);
        f.manager.requestFreshLocation();
        // Without the later requests the signal would come at 20 s. They move the end to 15 + 20 =
        // 35 s, so the checks below expect silence at 34.999 s and the signal 1 ms later.
        f.clock.advance(15s);
        f.manager.requestFreshLocation();
        f.manager.requestFreshLocation();
        // Three requests share one sleeper. A sleeper for each would fire the signal several
        // times.
        QCOMPARE(f.clock.pendingSleepers(), 1);
        f.clock.advance(19'999ms); // 34.999 s after the first request
        QCOMPARE(timedOut.size(), 0);
        f.clock.advance(1ms);
        QCOMPARE(timedOut.size(), 1);
        // Firing ends the watchdog for good, so the next request has to start a new one and can't
        // just move an end.
        QCOMPARE(f.clock.pendingSleepers(), 0);
        // After firing, the next request arms a new one.
        f.manager.requestFreshLocation();
        f.clock.advance(20s);
        QCOMPARE(timedOut.size(), 2);
    }

    void requestFreshLocationNeedsAuthorization()
    {
        Fixture f;
        // The fixture starts without authorization. Such a request is dropped entirely: the source
        // isn't asked and no watchdog is started that would later report a false time-out.
        f.manager.requestFreshLocation();
        QCOMPARE(f.source.locationRequests, 0);
        QCOMPARE(f.clock.pendingSleepers(), 0);
    }

    void authorizationChangesAreLoggedOnlyWhenTheyChange()
    {
        Fixture f;
        DiagnosticsRecorder recorder;
        QSignalSpy published(&f.manager, &LocationManager::authorizationStatusChanged);
        // Sets the status it already has. The signal still goes out, but log and events record
        // real changes alone.
        f.source.setStatus(LocationAuthorization::notDetermined);
        QCOMPARE(published.size(), 1); // observers are told in any case
        QVERIFY(recorder.linesStartingWith("location authorization changed").isEmpty());
        f.source.setStatus(LocationAuthorization::denied);
        QCOMPARE(recorder.linesStartingWith("location authorization changed"),
                 QStringList{"location authorization changed from=notDetermined to=denied"});
        QCOMPARE(recorder.events.last().name, QStringLiteral("location_authorization_changed"));
        QCOMPARE(recorder.events.last().properties.value("to"), QStringLiteral("denied"));
        // This value has no name of its own in the diagnostics and shows as "unknown". The manager
        // doesn't count it as authorized either.
        f.source.setStatus(LocationAuthorization::authorizedWhenInUse);
        QCOMPARE(recorder.events.last().properties.value("to"), QStringLiteral("unknown"));
        QVERIFY(!f.manager.isAuthorized());
    }

    void requestFailures()
    {
        Fixture f;
        DiagnosticsRecorder recorder;
        // A lasting failure: it is captured as an error and its event says it isn't transient.
        f.source.fail(LocationError::denied);
        QCOMPARE(recorder.errors.size(), 1);
        QCOMPARE(recorder.errors.first().kind, std::optional<QString>("location_request_failed"));
        QCOMPARE(recorder.events.last().properties.value("transient"), QStringLiteral("false"));
        QCOMPARE(recorder.events.last().properties.value("cl_error_code"), QStringLiteral("1"));

        // A passing failure: it gets a log line and an event, but the number of captured errors
        // stays at 1.
        f.source.fail(LocationError::locationUnknown);
        QCOMPARE(recorder.errors.size(), 1);
        QCOMPARE(recorder.linesStartingWith("location request failed (transient)").size(), 1);
        QCOMPARE(recorder.events.last().properties.value("transient"), QStringLiteral("true"));

        // A code means something only within its own domain. The foreign 7 is therefore reported
        // as "unknown" and not by number, and the failure is captured like a lasting one.
        f.source.fail(7, QStringLiteral("SomeOtherDomain"));
        QCOMPARE(recorder.errors.size(), 2);
        QCOMPARE(recorder.events.last().properties.value("cl_error_code"), QStringLiteral("unknown"));
    }

    // A watchdog that stopped keeps nothing alive, however it stopped: a fix, a failure, a new
    // request, the time-out itself followed by a new request. A long run asks for hundreds of
    // fresh locations.
    void stoppedWatchdogsLeaveNothingBehind()
    {
        // Built by hand because Fixture has the plain fake clock. The manager comes last here too,
        // so that it is destroyed first.
        SleepWatchingClock clock(QDateTime(QDate(2025, 5, 5), QTime(8, 0), Qt::UTC));
        test::FakePositionSource source;
        LocationManager manager(source, clock);
        source.setStatus(LocationAuthorization::authorizedAlways);
        const QGeoCoordinate home(kHome.latitude, kHome.longitude);

        manager.requestFreshLocation();
        source.deliver(home.latitude(), home.longitude(), clock.now());
        manager.requestFreshLocation();
        source.fail(0);
        manager.requestFreshLocation();
        manager.requestFreshLocation(); // moves the running one's end
        clock.advance(20s);             // times out
        manager.requestFreshLocation();
        // Five requests start four sleeps: the first ends with a fix, the second with a failure,
        // the third and fourth share one that times out, and the fifth is still running.
        QCOMPARE(clock.tokens.size(), 4);
        QCOMPARE(clock.heldTokens(), 1); // only the watchdog still running
        source.deliver(home.latitude(), home.longitude(), clock.now());
        // The last fix ends the running watchdog as well, so no cancellation state is left.
        QCOMPARE(clock.heldTokens(), 0);
    }

    void destroyedWhileWaiting()
    {
        auto clock = std::make_unique<test::FakeClock>();
        test::FakePositionSource source;
        auto manager = std::make_unique<LocationManager>(source, *clock);
        auto task = manager->fetchFix(60, 20);
        source.setStatus(LocationAuthorization::authorizedAlways);
        // Now two things wait on the clock: the fetchFix() call from above and the watchdog of
        // this request.
        manager->requestFreshLocation();
        // Destroying the manager has to end both. A task left suspended would hang its caller, or
        // resume later and use a manager that is gone. The clock and the source outlive it, so
        // nothing else could have ended the waits.
        manager.reset();
        QVERIFY(task.isReady());
        QCOMPARE(clock->pendingSleepers(), 0);
    }

    // The desktop's source is made when first needed, once, and what it finds is told.
    void positioningSourceMadeWhenFirstNeeded_data()
    {
        QTest::addColumn<bool>("byRequest");
        QTest::newRow("prepared") << false;
        QTest::newRow("first request") << true;
    }
    void positioningSourceMadeWhenFirstNeeded()
    {
        QFETCH(bool, byRequest);
        int made = 0;
        QtPositionSource source(
            [&made](QObject *) -> QGeoPositionInfoSource * {
                ++made;
                return nullptr;
            },
            nullptr);
        QCOMPARE(made, 0);
        // Until the factory has run nothing is known, so the status is undetermined and the
        // service counts as available. Asking for either must not call the factory.
        QCOMPARE(source.authorizationStatus(), LocationAuthorization::notDetermined);
        QVERIFY(source.isServiceAvailable());
        QSignalSpy changed(&source, &PositionSource::authorizationChanged);
        QSignalSpy failed(&source, &PositionSource::requestFailed);
        if (byRequest)
            source.requestLocation();
        else
            source.prepare();
        QCOMPARE(made, 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(source.authorizationStatus(), LocationAuthorization::restricted);
        QVERIFY(!source.isServiceAvailable());
        // Both ways discover the missing service, but a failure is reported only where a location
        // was actually asked for.
        QCOMPARE(failed.size(), byRequest ? 1 : 0);
        // The null result is remembered: neither call runs the factory again or announces the same
        // status a second time.
        source.prepare();
        source.requestLocation();
        QCOMPARE(made, 1);
        QCOMPARE(changed.size(), 1);
    }

    void noPositioningServiceIsRestricted()
    {
        QtPositionSource source(nullptr, nullptr);
        // In contrast to the test above, the status is restricted from the start, without
        // prepare() or a request.
        QCOMPARE(source.authorizationStatus(), LocationAuthorization::restricted);
        QVERIFY(!source.isServiceAvailable());
        QSignalSpy failed(&source, &PositionSource::requestFailed);
        source.requestLocation();
        // The request fails at once and is not dropped silently, so whoever waits for an answer
        // gets one.
        QCOMPARE(failed.size(), 1);
        // Named as this desktop names it: the program's own domain and QtPositioning's words.
        const Error error = failed.first().first().value<Error>();
        QCOMPARE(error.domain, QStringLiteral("app.tolvane.Tolvane.Location"));
        QVERIFY(!error.description.contains(QStringLiteral("kCL")));
    }

    // Without a location service a request for a fix ends at once instead of waiting out its
    // time-out; the failure is logged under this desktop's names.
    void noLocationServiceEndsAFixRequestAtOnce()
    {
        Fixture f;
        DiagnosticsRecorder recorder;
        // The authorization is still undetermined here, a state in which fetchFix() would
        // otherwise wait the full 20 s.
        f.source.setServiceAvailable(false);
        QVERIFY(!f.manager.isServiceAvailable());
        // No sleep is ever started: with the clock standing still this returns only if it ends at once.
        QCOMPARE(QCoro::waitFor(f.manager.fetchFix(60, 20)), std::nullopt);
        QCOMPARE(f.clock.pendingSleepers(), 0);
        f.source.fail(LocationError::network);
        for (const auto &captured : recorder.errors)
            QVERIFY(!captured.error.domain.contains(QStringLiteral("kCL")));
        for (const QString &line : recorder.lines())
            QVERIFY(!line.contains(QStringLiteral("kCL")));
    }
};

QTEST_GUILESS_MAIN(LocationManagerTest)
#include "tst_locationmanager.moc"
