// When the island shows (fake clock, fake location), how it follows its triggers, and its looks
// driven by pointer, click and key events.

#include "IslandFixture.h"
#include "model/LocalTime.h"
#include "platform/system/PowerEvents.h"
#include "platform/system/SystemTimeEvents.h"
#include "support/DiagnosticsRecorder.h"
#include "ui/island/NotchController.h"
#include "ui/island/NotchPanel.h"

#include <QSignalSpy>
#include <QtTest>

using namespace tolvane;

namespace {

// A weekday, so the commute windows apply. Five days later is a Saturday and seven days later the
// next Monday, which the day change test relies on.
const QDate kMonday(2025, 1, 6);

QDateTime at(QTime time, QDate date = kMonday)
{
    return makeLocalDateTime(date, time);
}

// The available area starts `topPanel` below the top edge, and the metrics come from the program's
// own geometry code. For 1920 x 1080 with a panel of 30 the area runs from y 30 to 1080.
NotchMetrics screenMetrics(double width, double height, double topPanel)
{
    ScreenInfo screen;
    screen.frame = QRectF(0, 0, width, height);
    screen.availableGeometry = screen.frame.adjusted(0, topPanel, 0, 0);
    return NotchGeometry::metrics(screen);
}

void settle()
{
    // Handling one queued event can post another, so one pass may not be enough. The fixed count
    // keeps a steady stream of events from holding the test up.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The island's controller over one engine, with every outside notice in the test's hands.
struct Island {
    test::IslandEngine engine;
    PowerEvents power;
    SystemTimeEvents time;
    NotchMetrics metrics = screenMetrics(1512, 982, 0);
    bool placeable = true;
    std::unique_ptr<NotchController> controller;

    explicit Island(QDateTime start) : engine(start)
    {
        // On before the controller exists, since nearly every test needs it. A test that wants it
        // off changes it before start(), so the first decision already sees the change.
        engine.settings->setShowInNotch(true);
        NotchController::Dependencies dependencies;
        dependencies.clock = &engine.clock;
        dependencies.powerEvents = &power;
        dependencies.timeEvents = &time;
        // Both functions read the members on each call, so a test can change `metrics` or
        // `placeable` later. They capture `this`, so an Island must stay where it was built.
        dependencies.metricsSource = [this] { return std::optional(metrics); };
        dependencies.canPlacePanel = [this] { return placeable; };
        // Display changes come from the test, which calls displayConfigurationChanged() itself.
        dependencies.watchScreens = false;
        controller = std::make_unique<NotchController>(*engine.vm, *engine.settings, dependencies);
    }
    // The controller was given pointers to the clock and both event sources, and references to the
    // view model and settings. The destructor body runs before members are destroyed, so the
    // controller goes first whatever order they are declared in.
    ~Island() { controller.reset(); }

    void start()
    {
        controller->start();
        settle();
    }
    // Moves the clock to `when`, firing the timers due on the way.
    void advanceTo(const QDateTime &when)
    {
        // The step is the exact distance in milliseconds: from 06:59:00 to 07:00:01 it is 61,000.
        engine.clock.advance(std::chrono::milliseconds(engine.clock.now().msecsTo(when)));
    }
    NotchState state() { return controller->model().state(); }
};

// Stands in for another window of the same program. What it records shows whether the controller
// passed an event on or kept it.
class KeyAndClickRecorder : public QWidget {
public:
    QList<int> keys;
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys << event->key(); }
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

// Each change becomes one "visible/has_notch/has_data" text, in the order sent: "true/false/true"
// means shown, no housing, with a result loaded. Other diagnostics are skipped, so they can't
// upset the counts.
QStringList visibilitySignals(const DiagnosticsRecorder &recorder)
{
    QStringList found;
    for (const auto &event : recorder.events) {
        if (event.name == QStringLiteral("notch_visibility_changed"))
            found << event.properties.value(QStringLiteral("visible")) + u'/' +
                         event.properties.value(QStringLiteral("has_notch")) + u'/' +
                         event.properties.value(QStringLiteral("has_data"));
    }
    return found;
}

// Keeps only the look each change led to, so the list reads as the path the island took.
QStringList stateSignals(const DiagnosticsRecorder &recorder)
{
    QStringList found;
    for (const auto &event : recorder.events) {
        if (event.name == QStringLiteral("notch_state_changed"))
            found << event.properties.value(QStringLiteral("to"));
    }
    return found;
}

} // namespace

class NotchControllerTest : public QObject {
    Q_OBJECT
private slots:
    void visibility_data()
    {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<bool>("setting");
        QTest::addColumn<bool>("workKnown");
        QTest::addColumn<CommuteDirection>("direction");
        QTest::addColumn<QString>("fix");
        QTest::addColumn<bool>("shown");
        // An invalid time means that no further decision is scheduled.
        QTest::addColumn<QTime>("nextDecision");

        const auto W = CommuteDirection::toWork;
        const auto H = CommuteDirection::toHome;
        // Windows 07:00-09:30 and 16:00-19:00 on weekdays; home and work 35 km apart.
        QTest::newRow("setting off, inside a window")
            << QTime(8, 0) << false << true << W << "none" << false << QTime();
        // A scheduled decision falls one second past the edge of a window, here 07:00:01 for the
        // 07:00 start.
        QTest::newRow("setting on, before the morning window")
            << QTime(6, 30) << true << true << W << "none" << false << QTime(7, 0, 1);
        // Without a fix nothing proves the user has arrived, so the window alone decides.
        QTest::newRow("morning, no location fix")
            << QTime(8, 0) << true << true << W << "none" << true << QTime(9, 30, 1);
        QTest::newRow("morning, already at work")
            << QTime(8, 0) << true << true << W << "nearWork" << false << QTime(9, 30, 1);
        // The fix is 901 s old, one second past the limit, so it no longer hides the island
        // although the place is the same as in the row above.
        QTest::newRow("morning, at work but the fix is older than 900 s")
            << QTime(8, 0) << true << true << W << "staleNearWork" << true << QTime(9, 30, 1);
        QTest::newRow("morning, far from work")
            << QTime(8, 0) << true << true << W << "far" << true << QTime(9, 30, 1);
        QTest::newRow("evening toward home, within 1,000 m of home")
            << QTime(17, 0) << true << true << H << "nearHome" << false << QTime(19, 0, 1);
        // The same fix as in the row above. Only the missing work coordinate differs, and with it
        // gone being near home no longer hides the island.
        QTest::newRow("evening near home, work not set: shows anyway")
            << QTime(17, 0) << true << false << H << "nearHome" << true << QTime(19, 0, 1);
        QTest::newRow("between the windows")
            << QTime(12, 0) << true << true << W << "far" << false << QTime(16, 0, 1);
    }
    void visibility()
    {
        QFETCH(QTime, now);
        QFETCH(bool, setting);
        QFETCH(bool, workKnown);
        QFETCH(CommuteDirection, direction);
        QFETCH(QString, fix);
        QFETCH(bool, shown);
        QFETCH(QTime, nextDecision);

        Island island(at(now));
        island.engine.settings->setShowInNotch(setting);
        if (!workKnown)
            island.engine.settings->setWorkCoordinate(std::nullopt);
        // The direction is forced, so each row controls it and it doesn't have to follow from the
        // time or place.
        island.engine.vm->applyForcedState({.direction = direction});
        // Fixes are stamped from the fake clock, so their age is exact and doesn't depend on how
        // long the test runs.
        const QDateTime clockNow = island.engine.clock.now();
        // The name "none" matches no branch, so no fix is delivered.
        if (fix == QStringLiteral("nearWork"))
            island.engine.positions.deliver(42.303, -83.2, clockNow);
        else if (fix == QStringLiteral("staleNearWork"))
            island.engine.positions.deliver(42.303, -83.2, clockNow.addSecs(-901));
        else if (fix == QStringLiteral("nearHome"))
            island.engine.positions.deliver(42.005, -83.0, clockNow);
        else if (fix == QStringLiteral("far"))
            island.engine.positions.deliver(42.6, -83.6, clockNow);

        // The recorder and the spy must exist before start(), which makes the first decision.
        DiagnosticsRecorder recorder;
        QSignalSpy active(island.engine.vm.get(), &CommuteViewModel::notchActiveChanged);
        island.start();
        QCOMPARE(island.controller->isShown(), shown);
        QCOMPARE(island.engine.vm->notchActive(), shown);
        // Holds for the hidden rows too: the view model is told of a decision even when the answer
        // stays false.
        QVERIFY(active.size() >= 1);
        // The null check comes first because the controller can be without a panel, as when
        // placement is unavailable.
        QCOMPARE(island.controller->panel() && island.controller->panel()->isVisible(), shown);
        // A start that leaves the island hidden is no change, so it sends nothing. The last field
        // is false because no result has been loaded.
        QCOMPARE(visibilitySignals(recorder), shown ? QStringList{"true/false/false"} : QStringList{});
        QCOMPARE(island.controller->boundaryFireDate(),
                 nextDecision.isValid() ? std::optional(at(nextDecision)) : std::nullopt);
    }

    // With nothing else happening the island comes at the window's start and goes once the
    // window's last minute is over, without a location fix or any other event.
    void windowStartAndEndOnTheirOwn()
    {
        Island island(at(QTime(6, 59)));
        // With a result loaded, the signals at the end of the test carry has_data as true.
        island.engine.showResult(31, 30);
        DiagnosticsRecorder recorder;
        island.start();
        QVERIFY(!island.controller->isShown());

        island.advanceTo(at(QTime(7, 0, 1)));
        QVERIFY(island.controller->isShown());
        QCOMPARE(island.controller->boundaryFireDate(), at(QTime(9, 30, 1)));

        // Minute 09:30 still belongs to the window.
        island.advanceTo(at(QTime(9, 30, 1)));
        QVERIFY(island.controller->isShown());
        // At 09:30:01 the window is still open, so the next decision is one minute on and not at
        // the evening start.
        QCOMPARE(island.controller->boundaryFireDate(), at(QTime(9, 31, 1)));

        island.advanceTo(at(QTime(9, 31, 1)));
        QVERIFY(!island.controller->isShown());
        QVERIFY(!island.engine.vm->notchActive());
        // Hiding keeps the panel object, so it can still be asked here.
        QVERIFY(!island.controller->panel()->isVisible());
        QCOMPARE(island.controller->boundaryFireDate(), at(QTime(16, 0, 1)));
        QCOMPARE(visibilitySignals(recorder), (QStringList{"true/false/true", "false/false/true"}));
    }

    // A changed clock and a new day decide again at once.
    void clockAndDayChanges()
    {
        Island island(at(QTime(6, 0)));
        island.start();
        QVERIFY(!island.controller->isShown());

        island.engine.clock.setNow(at(QTime(8, 0)));
        // There is no settle() before the check, so the decision has to be made while the signal
        // is being sent.
        emit island.time.clockChanged();
        QVERIFY(island.controller->isShown());
        QCOMPARE(island.controller->boundaryFireDate(), at(QTime(9, 30, 1)));

        island.engine.clock.setNow(at(QTime(20, 0)));
        emit island.time.clockChanged();
        QVERIFY(!island.controller->isShown());

        // Overnight to Saturday morning (no commute on weekends), then on to Monday.
        island.engine.clock.setNow(at(QTime(8, 0), kMonday.addDays(5)));
        // 08:00 would lie inside the morning window, so only the weekday can hide the island here.
        emit island.time.dayChanged();
        QVERIFY(!island.controller->isShown());
        island.engine.clock.setNow(at(QTime(8, 0), kMonday.addDays(7)));
        emit island.time.dayChanged();
        QVERIFY(island.controller->isShown());
    }

    // Location updates, the setting, and wake all decide again; a decision that changes nothing
    // sends nothing but still tells the view model and re-arms the timer.
    void triggers()
    {
        Island island(at(QTime(8, 0)));
        DiagnosticsRecorder recorder;
        island.controller->start();
        // The second call must not connect the triggers again, or the event below would be counted
        // twice.
        island.controller->start();
        settle();
        QVERIFY(island.controller->isShown());

        // Created after the start has settled, so it counts only what the next event causes.
        QSignalSpy active(island.engine.vm.get(), &CommuteViewModel::notchActiveChanged);
        emit island.engine.settings->events(SettingsChange::notchGatingChanged);
        settle();
        // Started twice, observed once.
        QCOMPARE(active.size(), 1);
        // The one entry is from the start. The new decision gave the same answer and added none.
        QCOMPARE(visibilitySignals(recorder).size(), 1);
        QCOMPARE(island.controller->boundaryFireDate(), at(QTime(9, 30, 1)));

        island.engine.positions.deliver(42.303, -83.2, island.engine.clock.now());
        settle();
        QVERIFY(!island.controller->isShown());
        // 20 minutes are 1,200 s, past the 900 s limit for a fix, and 08:20 is still short of the
        // decision due at 09:30:01.
        island.engine.clock.advance(std::chrono::minutes(20));
        emit island.power.didWake();
        // The fix is now 20 minutes old: no longer proof of being there.
        QVERIFY(island.controller->isShown());

        island.engine.settings->setShowInNotch(false);
        settle();
        QVERIFY(!island.controller->isShown());
        QVERIFY(!island.engine.vm->notchActive());
        // Turning the setting off also drops the scheduled decision.
        QCOMPARE(island.controller->boundaryFireDate(), std::nullopt);
        QCOMPARE(visibilitySignals(recorder), (QStringList{"true/false/false", "false/false/false",
                                                           "true/false/false", "false/false/false"}));
    }

    // A change of displays moves and resizes the window and decides again.
    void displayChange()
    {
        Island island(at(QTime(8, 0)));
        island.start();
        // The pointer is kept across the display change, so the same window has to be moved, not
        // replaced.
        NotchPanel *panel = island.controller->panel();
        QCOMPARE(panel->geometry(), island.controller->model().panelFrame(panel->shadowMargins()));
        // Changing the metrics does nothing yet. The controller asks for them again in
        // displayConfigurationChanged(), and the results are checked right after that call
        // returns.
        island.metrics = screenMetrics(1920, 1080, 30);
        QSignalSpy active(island.engine.vm.get(), &CommuteViewModel::notchActiveChanged);
        island.controller->displayConfigurationChanged();
        QCOMPARE(island.controller->model().metrics(), island.metrics);
        QCOMPARE(panel->geometry(), island.controller->model().panelFrame(panel->shadowMargins()));
        // The new display has a 30-pixel top panel: the island hangs below it.
        QCOMPARE(panel->geometry().top(), 30);
        // The pill is as tall as the top panel, and the shadow needs room only below it, so the
        // height is 30 plus the bottom margin.
        QCOMPARE(panel->geometry().height(), 30 + int(panel->shadowMargins().bottom()));
        QCOMPARE(active.size(), 1);
    }

    // The time and the setting would both show the island, so the refusal to place the panel is
    // the sole reason to hide. No panel is created, and the view model is told that the island is
    // inactive.
    void placementUnavailable()
    {
        Island island(at(QTime(8, 0)));
        island.placeable = false;
        island.start();
        QVERIFY(!island.controller->isShown());
        QVERIFY(!island.engine.vm->notchActive());
        QCOMPARE(island.controller->panel(), nullptr);
    }

    // The looks by pointer, click and key; the view model's label follows the island.
    void looks()
    {
        Island island(at(QTime(8, 0)));
        island.engine.showResult(42, 34);
        DiagnosticsRecorder recorder;
        island.start();
        NotchController &controller = *island.controller;
        NotchPanel *panel = controller.panel();
        // While the island is shown the label shrinks to the mood glyph. The full text comes back
        // once it is hidden, as checked at the end.
        QCOMPARE(island.engine.vm->menuBarLabelText(), moodGlyph(island.engine.vm->mood()));

        // The signal is sent by hand, so the test doesn't depend on where the real pointer is.
        emit panel->pointerInsideChanged(true);
        QCOMPARE(island.state(), NotchState::peek);
        // Leaving the card returns to the pill at once. The half-second wait applies only to the
        // open island.
        emit panel->pointerInsideChanged(false);
        QCOMPARE(island.state(), NotchState::glance);

        // Enter, click: open. Leave and come back within half a second: stays open.
        emit panel->pointerInsideChanged(true);
        NotchIslandView *view = panel->islandView();
        // The rectangle is read after the flush, because the click has to land on the card and not
        // on the pill that was there before.
        view->flush();
        QTest::mouseClick(view, Qt::LeftButton, {}, view->islandRect().center().toPoint());
        QCOMPARE(island.state(), NotchState::expanded);
        QVERIFY(controller.expandedMonitorsInstalled());
        emit panel->pointerInsideChanged(false);
        QVERIFY(controller.isCollapsePending());
        // 300 ms of the 500 ms delay are used up. Coming back cancels the collapse, and the
        // further 2 s prove that no old timer is left to fire.
        island.engine.clock.advance(std::chrono::milliseconds(300));
        emit panel->pointerInsideChanged(true);
        QVERIFY(!controller.isCollapsePending());
        island.engine.clock.advance(std::chrono::seconds(2));
        QCOMPARE(island.state(), NotchState::expanded);
        // A press on the open island's own content keeps it open.
        view->flush();
        QVERIFY(view->popover());
        QTest::mouseClick(view->popover(), Qt::LeftButton);
        QCOMPARE(island.state(), NotchState::expanded);
        // Leave for longer: back to the pill with a fresh popover next time.
        emit panel->pointerInsideChanged(false);
        // 499 ms and then 1 ms pin the delay to exactly 500 ms.
        island.engine.clock.advance(std::chrono::milliseconds(499));
        QCOMPARE(island.state(), NotchState::expanded);
        island.engine.clock.advance(std::chrono::milliseconds(1));
        QCOMPARE(island.state(), NotchState::glance);
        // Going from card to pill earlier did not count. The first collapse of the open island
        // raises the token from 0 to 1.
        QCOMPARE(controller.model().resetToken(), 1);
        QVERIFY(!controller.expandedMonitorsInstalled());

        // Escape: passed on while peeking, taken (and closing) while open.
        KeyAndClickRecorder elsewhere;
        elsewhere.resize(100, 100);
        elsewhere.show();
        emit panel->pointerInsideChanged(true);
        QTest::keyClick(&elsewhere, Qt::Key_Escape);
        QCOMPARE(island.state(), NotchState::peek);
        QCOMPARE(elsewhere.keys, QList<int>{Qt::Key_Escape});
        // Called directly in place of a click on the card.
        controller.handleClickToExpand();
        QTest::keyClick(&elsewhere, Qt::Key_Escape);
        QCOMPARE(island.state(), NotchState::glance);
        // Still one key, the earlier one: the Escape that closed the island never reached this
        // widget.
        QCOMPARE(elsewhere.keys.size(), 1);
        QCOMPARE(controller.model().resetToken(), 2);

        // A press elsewhere in the program closes it at once, and still arrives.
        controller.handleClickToExpand();
        QTest::mouseClick(&elsewhere, Qt::LeftButton);
        QCOMPARE(island.state(), NotchState::glance);
        QCOMPARE(elsewhere.presses, 1);

        // Hiding resets to the pill directly, without a signal.
        controller.handleClickToExpand();
        island.engine.settings->setShowInNotch(false);
        settle();
        QCOMPARE(island.state(), NotchState::glance);
        QCOMPARE(island.engine.vm->menuBarLabelText(), island.engine.vm->menuBarText());
        // Five changes come from the pointer part, three from the Escape part, two from the press
        // elsewhere and one from the last opening, 11 in all. The list ends in "expanded" because
        // the reset on hiding adds no entry.
        QCOMPARE(stateSignals(recorder),
                 (QStringList{"peek", "glance", "peek", "expanded", "glance", "peek", "expanded", "glance",
                              "expanded", "glance", "expanded"}));
        // One breadcrumb goes with each signal, so the silent reset leaves none either.
        QCOMPARE(recorder.breadcrumbMessages().count(NotchController::kStateChangedLine), 11);
    }
};

// The tests create real widgets, so they need a full application object.
QTEST_MAIN(NotchControllerTest)
#include "tst_notchcontroller.moc"
