// The quick settings against the real engine view model: each command's actions in order, the
// dismissal, labels that follow the engine while open, the real poll scheduler keeping the first
// queued trigger, the popup closing on an outside click, and the tray menu's copy of the commands.

#include "engine/CommuteViewModel.h"
#include "support/DiagnosticsRecorder.h"
#include "support/EngineFixture.h"
#include "support/ProductAnalyticsTesting.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/popover/PopoverFooter.h"
#include "ui/popover/QuickSettingsActions.h"
#include "ui/popover/QuickSettingsPopup.h"
#include "ui/popover/QuickSettingsView.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QtTest>

// Lets the enum travel in a QVariant, which addColumn and QFETCH need for the rows of
// commandsRunInOrderAndDismiss. The macro specialises a global template, so it stands outside any
// namespace and spells the type in full.
Q_DECLARE_METATYPE(tolvane::QuickSettingsItem)

using namespace tolvane;
using namespace std::chrono_literals;

namespace {

// Answers one route after `delay` of virtual time.
class SlowProvider : public TrafficProvider {
public:
    // Only a reference is kept, so the clock must outlive the provider.
    explicit SlowProvider(test::FakeClock &clock) : m_clock(clock) {}
    QString name() const override { return QStringLiteral("mapbox"); }
    ProviderCapabilities capabilities() const override { return {}; }
    using TrafficProvider::fetchRoutes;
    RouteResultTask fetchRoutes(Coordinate, Coordinate, RouteRequestOptions, CancelToken token) override
    {
        // The coroutine gets the clock pointer and the delay by value. A later change to `delay`
        // therefore affects later fetches only, and a suspended fetch never reads the provider
        // object.
        return answer(&m_clock, delay, std::move(token));
    }
    // Free flow answers without looking at `delay`, so a test that sets a delay slows the route
    // fetch alone.
    FreeFlowTimeTask fetchFreeFlowTime(Coordinate, Coordinate, CancelToken) override { return freeFlow(); }

    std::chrono::milliseconds delay{0};

private:
    static RouteResultTask answer(test::FakeClock *clock, std::chrono::milliseconds delay, CancelToken token)
    {
        // With the default of zero the clock is not awaited at all, so tests that leave `delay`
        // alone get their route without advancing virtual time.
        if (delay.count() > 0) {
            const bool elapsed = co_await clock->sleep(delay, token);
            // A sleep that returns false is reported as a cancelled network request, so a fetch
            // that was called off yields an error and no route.
            if (!elapsed)
                co_return std::unexpected(TrafficProviderError::network(Error::url(UrlError::cancelled)));
        }
        RouteResult result;
        result.routes.append(Route::make(QStringLiteral("I-75 N"), 1500, 1200, 41000, {{0, 0}, {0.1, 0.1}}));
        co_return result;
    }
    static FreeFlowTimeTask freeFlow() { co_return 1200.0; }
    test::FakeClock &m_clock;
};

struct Engine : test::EngineFixture {
    // Kept beside the engine's own use of it so that a test can change `delay` on a running
    // engine.
    std::shared_ptr<SlowProvider> provider;

    // A fixed Monday, 10:30 UTC, keeps the starting direction the same on every run; the tests
    // rely on it being toWork.
    Engine() : EngineFixture(QDateTime(QDate(2025, 1, 6), QTime(10, 30), Qt::UTC))
    {
        placeCommute();
        // The provider is built on the fixture's clock, the same one the tests advance, so
        // `engine.clock.advance(5s)` is what releases a fetch with a delay of 5s.
        provider = std::make_shared<SlowProvider>(clock);
        startEngine(provider);
    }
};

// The triggers of the polls started since the recorder began.
QStringList pollTriggers(const DiagnosticsRecorder &recorder)
{
    QStringList triggers;
    for (const auto &crumb : recorder.breadcrumbs) {
        // Polls are recognised by the exact text of the breadcrumb. Rewording it in the engine
        // would leave this list empty and fail the tests that expect a trigger.
        if (crumb.message == QStringLiteral("poll started"))
            triggers << crumb.data.value(QStringLiteral("trigger")).toString();
    }
    return triggers;
}

QStringList shownLabels(const QuickSettingsView &view)
{
    // Reads entries() afresh at each call and keeps its order, so first() is the direction command
    // and a call made after a state change sees the new labels.
    QStringList labels;
    for (const auto &entry : view.entries())
        labels << entry.label;
    return labels;
}

// The menu as the popover builds it, recording what happens in which order.
struct Menu {
    QWidget root;
    ViewEnvironment *environment = new ViewEnvironment(nullptr);
    QStringList journal;
    QuickSettingsView *view;

    Menu(Engine &engine)
    {
        // The environment goes onto the root before the view is created beneath it, and its window
        // callbacks are filled in before any click.
        ViewEnvironment::install(&root, environment);
        // The callbacks write to this object's journal through `this`, so a Menu has to stay where
        // it was built; its QWidget member already rules out copying and moving.
        environment->setOpenPreferencesWindow([this] { journal << QStringLiteral("preferences"); });
        environment->setOpenFeedbackWindow([this] { journal << QStringLiteral("feedback"); });
        environment->setOpenMapWindow([this] { journal << QStringLiteral("map"); });
        QuickSettingsHooks hooks;
        // Overrides are stamped from the fake clock, which is why tests can compare the stamp with
        // `engine.clock.now()` exactly.
        hooks.clock = &engine.clock;
        // Quit is only noted down, so the test process carries on. The window hooks are left unset
        // here, and the view reaches those windows through the environment.
        hooks.terminate = [this] { journal << QStringLiteral("terminate"); };
        view = new QuickSettingsView(*engine.vm, hooks, &root);
        // Dismissal goes into the same journal as the actions, so one list shows whether the
        // action came before it.
        QObject::connect(view, &QuickSettingsView::dismissRequested, &root,
                         [this] { journal << QStringLiteral("dismiss"); });
    }

    void click(QuickSettingsItem item)
    {
        QAbstractButton *button = view->button(item);
        // isVisibleTo asks whether the button would show if the view did, so it works although
        // most tests never show the root. A failed QVERIFY returns from click() only: the failure
        // is recorded, but the calling test goes on to its next line.
        QVERIFY(button && button->isVisibleTo(view));
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

} // namespace

class QuickSettingsTest : public QObject {
    Q_OBJECT
    // A build with somewhere to send feedback, unless a test says otherwise.
    std::optional<test::ConfiguredAnalytics> m_analytics;

private slots:
    // Runs before each test and each data row. emplace() replaces whatever is there, so the
    // reset() in noFeedbackCommandWithoutAnEndpoint does not carry over into the next test.
    void init() { m_analytics.emplace(); }

    // Without somewhere to send feedback neither menu offers "Send Feedback…".
    void noFeedbackCommandWithoutAnEndpoint()
    {
        // Must come before the engine and the menu are built, so that both see a build with no
        // endpoint.
        m_analytics.reset();
        Engine engine;
        QStringList labels;
        for (const QuickSettingsCommand &command : quickSettingsCommands(*engine.vm, {}))
            labels << command.entry.label;
        QVERIFY(!labels.contains(QStringLiteral("Send Feedback\u2026")));
        // Guards the check above: an empty command list would also lack the feedback label.
        QVERIFY(labels.contains(QStringLiteral("Settings\u2026")));
        Menu menu(engine);
        QVERIFY(!shownLabels(*menu.view).contains(QStringLiteral("Send Feedback\u2026")));
        // The view still has a button for the item and merely hides it, so the pointer can be used
        // here.
        QVERIFY(!menu.view->button(QuickSettingsItem::feedback)->isVisibleTo(menu.view));
    }

    // A direction chosen from the menu shows at once in the engine and in both menus: with no drive
    // time on show (no addresses yet) the engine takes it straight away; with one, the switch is
    // under way and the menus name the direction being fetched.
    void chosenDirectionShowsAtOnce_data()
    {
        QTest::addColumn<bool>("addresses");
        QTest::addColumn<bool>("shownResult");
        QTest::newRow("no addresses") << false << false;
        // The fourth combination, a drive time on show without addresses, is not covered.
        QTest::newRow("addresses, nothing shown yet") << true << false;
        QTest::newRow("addresses, a drive time on show") << true << true;
    }
    void chosenDirectionShowsAtOnce()
    {
        QFETCH(bool, addresses);
        QFETCH(bool, shownResult);
        Engine engine;
        if (!addresses) {
            engine.settings->setHomeCoordinate(std::nullopt);
            engine.settings->setWorkCoordinate(std::nullopt);
        }
        // The clock is never advanced in this test, so no delayed fetch can finish. Everything
        // checked below is the state between the choice and the answer.
        engine.provider->delay = 10s;
        if (shownResult) {
            RouteResult result;
            result.routes.append(Route::make(QStringLiteral("A"), 1500, 1200, 41000, {{0, 0}, {0.1, 0.1}}));
            // Only the named field is forced; the direction stays as the engine had it, which the
            // next check confirms.
            engine.vm->applyForcedState({.currentResult = result});
        }
        QCOMPARE(engine.vm->direction(), CommuteDirection::toWork);
        Menu menu(engine);
        // Builds the commands again at each call, as the tray does, so it reports the engine's
        // present state and not a copy from the start of the test.
        const auto trayLabel = [&] { return quickSettingsCommands(*engine.vm, {}).first().entry.label; };
        QCOMPARE(trayLabel(), QStringLiteral("Switch to Home"));

        menu.click(QuickSettingsItem::direction);
        // Lets work queued by the click run before the labels are read.
        QCoreApplication::processEvents();
        // The label names the opposite of the chosen direction: from toWork it reads "Switch to
        // Home", and once toHome is chosen it reads "Switch to Work", even while that direction is
        // only pending.
        QCOMPARE(trayLabel(), QStringLiteral("Switch to Work"));
        QCOMPARE(shownLabels(*menu.view).first(), QStringLiteral("Switch to Work"));
        if (shownResult) {
            // The old drive time stays until the new one arrives; the header shows "switching…".
            QCOMPARE(engine.vm->pendingDirection(), std::optional(CommuteDirection::toHome));
        } else {
            QCOMPARE(engine.vm->direction(), CommuteDirection::toHome);
        }
        // Choosing again goes back.
        menu.click(QuickSettingsItem::direction);
        QCoreApplication::processEvents();
        QCOMPARE(trayLabel(), QStringLiteral("Switch to Home"));
    }

    void switchDirectionThenReopen()
    {
        Engine engine;
        // Created after the engine, so polls made while the engine was being set up are not in the
        // list.
        DiagnosticsRecorder recorder;
        {
            // The inner scope destroys this menu before the second one is built, which stands for
            // closing and reopening.
            Menu menu(engine);
            QCOMPARE(engine.vm->direction(), CommuteDirection::toWork);
            QCOMPARE(shownLabels(*menu.view).first(), QStringLiteral("Switch to Home"));
            QVERIFY(!menu.view->button(QuickSettingsItem::automaticDirection)->isVisibleTo(menu.view));
            // Taken before the click; virtual time stands still unless advanced, so the stamp must
            // equal it exactly.
            const QDateTime first = engine.clock.now();
            menu.click(QuickSettingsItem::direction);
            QCOMPARE(engine.vm->directionOverride(), std::optional(CommuteDirection::toHome));
            QCOMPARE(engine.vm->directionOverrideSetAt(), std::optional(first));
            QCOMPARE(pollTriggers(recorder), QStringList{QStringLiteral("direction_changed")});
            QCOMPARE(menu.journal, QStringList{QStringLiteral("dismiss")});
        }
        // Reopened while the engine still shows the old direction: the override's way out appears
        // and the label still names the other direction.
        engine.vm->applyForcedState({.direction = CommuteDirection::toWork});
        // Moves time on so that a fresh stamp can be told from the old one: if the first is 10:30,
        // the second must be 10:40. Without this step the last check would pass even if the stamp
        // were never renewed.
        engine.clock.advance(10min);
        Menu menu(engine);
        QCOMPARE(shownLabels(*menu.view).mid(0, 2),
                 (QStringList{QStringLiteral("Switch to Home"), QStringLiteral("Auto-detect direction")}));
        // Choosing it again stamps the override afresh, restarting its validity.
        menu.click(QuickSettingsItem::direction);
        // The override is toHome again and not toWork, because the command goes by the direction
        // the engine shows, which was forced back to toWork, and not by the override already set.
        QCOMPARE(engine.vm->directionOverride(), std::optional(CommuteDirection::toHome));
        QCOMPARE(engine.vm->directionOverrideSetAt(), std::optional(engine.clock.now()));
    }

    void autoDetectClearsTheOverride()
    {
        Engine engine;
        DiagnosticsRecorder recorder;
        // Forcing the override sets it up without a click, so the one poll recorded below comes
        // from the auto-detect command.
        engine.vm->applyForcedState({.directionOverride = CommuteForcedState::DirectionOverride{
                                         CommuteDirection::toHome, engine.clock.now()}});
        Menu menu(engine);
        menu.click(QuickSettingsItem::automaticDirection);
        QCOMPARE(engine.vm->directionOverride(), std::nullopt);
        QCOMPARE(engine.vm->directionOverrideSetAt(), std::nullopt);
        // Clearing the override polls under the same trigger as switching direction does.
        QCOMPARE(pollTriggers(recorder), QStringList{QStringLiteral("direction_changed")});
        QCOMPARE(menu.journal, QStringList{QStringLiteral("dismiss")});
        // The button goes from the menu that is still alive, with no rebuilding.
        QVERIFY(!menu.view->button(QuickSettingsItem::automaticDirection)->isVisibleTo(menu.view));
    }

    void commandsRunInOrderAndDismiss_data()
    {
        QTest::addColumn<QuickSettingsItem>("item");
        QTest::addColumn<QStringList>("journal");
        QTest::addColumn<QStringList>("polls");
        QTest::newRow("refresh") << QuickSettingsItem::refresh << QStringList{"dismiss"}
                                 << QStringList{"manual"};
        // The order matters: the window action must run before the dismissal, and a swap of the
        // two fails this row.
        QTest::newRow("settings") << QuickSettingsItem::preferences << QStringList{"preferences", "dismiss"}
                                  << QStringList{};
        QTest::newRow("feedback") << QuickSettingsItem::feedback << QStringList{"feedback", "dismiss"}
                                  << QStringList{};
        // Quitting starts the application's termination and leaves the menu as it is.
        QTest::newRow("quit") << QuickSettingsItem::quit << QStringList{"terminate"} << QStringList{};
    }
    void commandsRunInOrderAndDismiss()
    {
        QFETCH(QuickSettingsItem, item);
        QFETCH(QStringList, journal);
        QFETCH(QStringList, polls);
        Engine engine;
        DiagnosticsRecorder recorder;
        Menu menu(engine);
        menu.click(item);
        // Whole lists are compared, so an extra dismissal or an action run twice fails as surely
        // as a missing one.
        QCOMPARE(menu.journal, journal);
        QCOMPARE(pollTriggers(recorder), polls);
    }

    void keyboardReachesEveryCommand()
    {
        Engine engine;
        Menu menu(engine);
        for (const auto &entry : menu.view->entries()) {
            QAbstractButton *button = menu.view->button(entry.item);
            QCOMPARE(button->accessibleName(), entry.label);
            // StrongFocus accepts focus by Tab as well as by click; a button with less could be
            // passed over by the keyboard.
            QCOMPARE(button->focusPolicy(), Qt::StrongFocus);
        }
        menu.root.show();
        menu.root.activateWindow();
        // Keyboard focus needs an active window. Without this wait hasFocus() could be false for
        // reasons that have nothing to do with the menu.
        QVERIFY(QTest::qWaitForWindowActive(&menu.root));
        menu.view->button(QuickSettingsItem::refresh)->setFocus();
        // Down moves from "Refresh Now" to the next command, "Settings…".
        QTest::keyClick(menu.view->button(QuickSettingsItem::refresh), Qt::Key_Down);
        QVERIFY(menu.view->button(QuickSettingsItem::preferences)->hasFocus());
        QTest::keyClick(menu.view->button(QuickSettingsItem::preferences), Qt::Key_Return);
        // Return gives the same journal as the mouse click in the "settings" row.
        QCOMPARE(menu.journal, (QStringList{QStringLiteral("preferences"), QStringLiteral("dismiss")}));
    }

    void labelsFollowTheEngineWhileOpen()
    {
        Engine engine;
        Menu menu(engine);
        QCOMPARE(shownLabels(*menu.view).first(), QStringLiteral("Switch to Home"));
        engine.vm->applyForcedState({.direction = CommuteDirection::toHome});
        // Read straight after the change with no event processing between, so the view has to
        // update in the same call.
        QCOMPARE(shownLabels(*menu.view).first(), QStringLiteral("Switch to Work"));
        QCOMPARE(menu.view->button(QuickSettingsItem::direction)->accessibleName(),
                 QStringLiteral("Switch to Work"));
        engine.vm->applyForcedState({.directionOverride = CommuteForcedState::DirectionOverride{
                                         CommuteDirection::toWork, engine.clock.now()}});
        QVERIFY(menu.view->button(QuickSettingsItem::automaticDirection)->isVisibleTo(menu.view));
        // An empty DirectionOverride clears the override. Leaving the field out, as the
        // direction-only call above does, is different: it leaves an existing override alone,
        // which switchDirectionThenReopen depends on.
        engine.vm->applyForcedState({.directionOverride = CommuteForcedState::DirectionOverride{}});
        QVERIFY(!menu.view->button(QuickSettingsItem::automaticDirection)->isVisibleTo(menu.view));
    }

    // With the real poll loop: a refresh runs, the direction command queues its trigger, and
    // "Refresh Now" finds a trigger queued and leaves it alone.
    void refreshNowKeepsTheQueuedTrigger()
    {
        Engine engine;
        // Keeps the first poll under way while both commands are clicked; with no delay it could
        // be over before anything had to queue.
        engine.provider->delay = 5s;
        DiagnosticsRecorder recorder;
        engine.vm->startPolling();
        // The first poll starts without the clock being advanced, so it is already in progress
        // when the menu opens.
        QCOMPARE(pollTriggers(recorder), QStringList{QStringLiteral("started")});
        {
            Menu menu(engine);
            menu.click(QuickSettingsItem::direction);
        }
        Menu menu(engine);
        menu.click(QuickSettingsItem::refresh);
        // The menu still closes although the click adds no poll of its own.
        QCOMPARE(menu.journal, QStringList{QStringLiteral("dismiss")});
        // Five seconds is the full delay of the first fetch, so it ends here and the queued
        // direction_changed poll starts.
        engine.clock.advance(5s);
        QCOMPARE(pollTriggers(recorder),
                 (QStringList{QStringLiteral("started"), QStringLiteral("direction_changed")}));
        // Lets the second fetch run out as well, the moment at which a further queued trigger
        // would start a third poll.
        engine.clock.advance(5s);
        // No third poll: the manual request was not queued behind the first.
        QCOMPARE(pollTriggers(recorder).size(), 2);
        // Ends the loop before the engine is destroyed at the end of the scope.
        engine.vm->stopPolling();
    }

    void popupOpensFromTheFooterAndClosesAlone()
    {
        Engine engine;
        // Declared after the engine, so it is destroyed first, taking along the footer, which was
        // given the engine's clock.
        QWidget host;
        host.resize(320, 200);
        auto *environment = new ViewEnvironment(nullptr);
        ViewEnvironment::install(&host, environment);
        int preferencesOpened = 0;
        environment->setOpenPreferencesWindow([&] { ++preferencesOpened; });
        auto *footer = new PopoverFooter(engine.clock, &host);
        // The footer covers y 160 to 183 of a host 200 high, which leaves the point (10, 10) used
        // below clear of it.
        footer->setGeometry(20, 160, 280, 24);
        // Makes a new view at each call and passes no hooks, so the settings command has to find
        // its window action in the host's environment.
        footer->setQuickSettings([&engine] { return new QuickSettingsView(*engine.vm); });
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QSignalSpy shownChanges(footer, &PopoverFooter::quickSettingsShownChanged);

        QTest::mouseClick(footer->quickSettingsButton(), Qt::LeftButton);
        QVERIFY(footer->isQuickSettingsShown());
        QuickSettingsPopup *popup = footer->quickSettingsPopup();
        QVERIFY(popup && popup->isVisible());
        auto *view = qobject_cast<QuickSettingsView *>(popup->content());
        QVERIFY(view);

        // A click outside the popup, delivered as the window system would, closes it and nothing
        // else.
        QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
        // Closing may take some turns of the event loop, so the check is retried until it holds or
        // times out.
        QTRY_VERIFY(!footer->isQuickSettingsShown());
        QVERIFY(host.isVisible());
        // One change for opening and one for closing; a repeated signal would make it three.
        QCOMPARE(shownChanges.size(), 2);

        // The button toggles: the click on it that closes the popup does not open it again.
        const QPoint button =
            footer->quickSettingsButton()->mapTo(&host, footer->quickSettingsButton()->rect().center());
        QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, button);
        QTRY_VERIFY(footer->isQuickSettingsShown());
        QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, button);
        QTRY_VERIFY(!footer->isQuickSettingsShown());
        // The retry above stops at the first moment the popup is closed. Running the remaining
        // events and checking again catches a click that closes it and then opens it once more.
        QCoreApplication::processEvents();
        QVERIFY(!footer->isQuickSettingsShown());

        // A command closes the popup after its action; the environment's window action runs.
        QTest::mouseClick(footer->quickSettingsButton(), Qt::LeftButton);
        QVERIFY(footer->isQuickSettingsShown());
        // Fetched again because the earlier pointer belongs to the view of the first opening.
        view = qobject_cast<QuickSettingsView *>(footer->quickSettingsPopup()->content());
        QTest::mouseClick(view->button(QuickSettingsItem::preferences), Qt::LeftButton);
        // Checked without waiting, since the action runs within the click; only the closing is
        // waited for.
        QCOMPARE(preferencesOpened, 1);
        QTRY_VERIFY(!footer->isQuickSettingsShown());
        QVERIFY(host.isVisible());

        // Escape closes it too.
        QTest::mouseClick(footer->quickSettingsButton(), Qt::LeftButton);
        QVERIFY(footer->isQuickSettingsShown());
        QTest::keyClick(footer->quickSettingsPopup(), Qt::Key_Escape);
        QTRY_VERIFY(!footer->isQuickSettingsShown());
    }

    // The tray's context menu is built from the commands each time it opens.
    void menuCommandsOfferTheSameItems()
    {
        Engine engine;
        DiagnosticsRecorder recorder;
        QStringList journal;
        QuickSettingsHooks hooks;
        hooks.clock = &engine.clock;
        // There is no widget and so no environment in this test; the window actions are handed
        // over through the hooks instead.
        hooks.openPreferencesWindow = [&] { journal << QStringLiteral("preferences"); };
        hooks.openFeedbackWindow = [&] { journal << QStringLiteral("feedback"); };
        hooks.terminate = [&] { journal << QStringLiteral("terminate"); };
        // Renders the commands as text, with "-- " before an entry that opens a new group. "Send
        // Feedback…" has no mark because it shares a group with "Settings…".
        const auto menu = [&] {
            QStringList texts;
            for (const QuickSettingsCommand &command : quickSettingsCommands(*engine.vm, hooks))
                texts << (command.entry.separatorBefore ? QStringLiteral("-- ") : QString()) +
                             command.entry.label;
            return texts;
        };
        const auto run = [&](QuickSettingsItem item) {
            // Looks the command up in a freshly built list. An item that is not on offer runs
            // nothing, which then shows up as a gap in the journal or the polls.
            for (const QuickSettingsCommand &command : quickSettingsCommands(*engine.vm, hooks)) {
                if (command.entry.item == item)
                    command.run();
            }
        };
        QCOMPARE(menu(),
                 (QStringList{"-- Switch to Home", "-- Refresh Now", QStringLiteral("-- Settings\u2026"),
                              QStringLiteral("Send Feedback\u2026"), "-- Quit Tolvane"}));
        run(QuickSettingsItem::direction);
        QCOMPARE(engine.vm->directionOverride(), std::optional(CommuteDirection::toHome));
        QCOMPARE(engine.vm->directionOverrideSetAt(), std::optional(engine.clock.now()));
        // The override just set brings in the auto-detect entry right after the direction command,
        // moving the rest down by one.
        QCOMPARE(menu().at(1), QStringLiteral("Auto-detect direction"));
        run(QuickSettingsItem::preferences);
        run(QuickSettingsItem::feedback);
        run(QuickSettingsItem::quit);
        // Refresh can follow quit because the terminate hook only writes to the journal.
        run(QuickSettingsItem::refresh);
        // There is no "dismiss" here, unlike in the view's journal: these commands carry the
        // action alone. Direction and refresh leave no entry and are checked by their polls.
        QCOMPARE(journal, (QStringList{"preferences", "feedback", "terminate"}));
        QCOMPARE(pollTriggers(recorder), (QStringList{"direction_changed", "manual"}));
    }
};

// Supplies a main() with the QApplication that widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(QuickSettingsTest)
#include "tst_quicksettings.moc"
