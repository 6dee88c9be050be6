// The island's start-up part: the controller made and started with the tray label's first
// appearance, the tray label turning into the mood glyph while the island shows, and the island's
// own links coming back into the program.

#include "app/IslandHooks.h"
#include "app/SceneRegistry.h"
#include "app/Scenes.h"
#include "app/TolvaneApp.h"
#include "app/TrayItem.h"
#include "model/TrafficMood.h"
#include "platform/net/HttpClient.h"
#include "platform/storage/UserDefaults.h"
#include "platform/system/PowerEvents.h"
#include "platform/system/SystemTimeEvents.h"
#include "providers/MockTrafficProvider.h"
#include "settings/SettingsStore.h"
#include "support/FakeClock.h"
#include "support/FakePositionSource.h"
#include "ui/island/NotchController.h"
#include "ui/island/NotchIslandView.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;

class IslandHooksTest : public QObject {
    Q_OBJECT
private slots:
    // One continuous scenario: each step starts from the state the step before left, so the order
    // of the blocks matters.
    void startsWithTheLabelAndOpensWindowsThroughLinks()
    {
        QTemporaryDir dir;
        test::FakeClock clock;
        UserDefaults defaults(dir.filePath("defaults.plist"));
        SettingsStore settings(defaults, clock);
        settings.setHomeCoordinate(Coordinate{42.0, -83.0});
        settings.setWorkCoordinate(Coordinate{42.3, -83.2});
        // A window all day, every day: the island shows whatever the real time is.
        settings.setCommuteDays({1, 2, 3, 4, 5, 6, 7});
        settings.setMorningStartHour(0);
        settings.setMorningStartMinute(0);
        settings.setMorningEndHour(23);
        settings.setMorningEndMinute(59);
        settings.setShowInNotch(true);

        PowerEvents power;
        SystemTimeEvents time;
        HttpClient http;
        TolvaneApp::Hooks hooks;
        hooks.engineDependencies.http = &http;
        hooks.configureDiagnostics = [](bool) {};
        hooks.activate = [] {};
        hooks.makePositionSource = [] { return std::make_unique<test::FakePositionSource>(); };
        hooks.engineDependencies.clock = &clock;
        // The mock stands in for a real traffic service, so the result forced further down comes
        // from known data.
        hooks.engineDependencies.providerFactory = [&clock](const SettingsStore &) {
            return std::make_shared<MockTrafficProvider>(clock);
        };
        hooks.startNotchController = [&](CommuteViewModel &viewModel, SettingsStore &store,
                                         CompositorWatch &compositor) {
            return IslandHooks::startNotchController(viewModel, store, compositor, &power, &time, nullptr);
        };
        hooks.hasNotch = IslandHooks::hasNotch;
        // Declared after the settings, clock, HTTP client and event sources it is given by
        // reference or address, so it is destroyed before them.
        TolvaneApp app(settings, LaunchArguments{}, hooks);
        IslandHooks::routeOwnLinks(app.delegate());
        // Constructing the program does not make the controller; that waits for showScenes().
        QVERIFY(!app.notchController());
        app.showScenes();

        // The program hands the controller out as a plain object, so the cast also proves that the
        // real island controller was made.
        auto *controller = qobject_cast<NotchController *>(app.notchController());
        QVERIFY(controller);
        QVERIFY(controller->hasStarted());
        CommuteViewModel &engine = app.viewModel();
        // Polling stops first, so that a scheduled refresh cannot replace the forced result while
        // the label is being compared.
        engine.stopPolling();
        engine.applyForcedState({.currentResult = app.mockProvider().makeResult()});
        // The expected glyph is derived from the mood, so the mood has to be worked out again from
        // the forced result before the label is checked.
        engine.updateMood();
        QTRY_VERIFY(controller->isShown());
        QVERIFY(engine.notchActive());
        QTRY_COMPARE(app.trayItem()->label(), moodGlyph(engine.mood()));
        // This stays false even while the island is shown, so it cannot be used to ask whether the
        // island is up.
        QVERIFY(!IslandHooks::hasNotch());

        // The expanded island's window actions travel as links and open the windows.
        NotchIslandView::openDeepLink(NotchIslandView::kMapPath);
        QTRY_VERIFY(app.scenes()->window(SceneIdentifier::trafficMap));
        QVERIFY(app.scenes()->window(SceneIdentifier::trafficMap)->isVisible());
        NotchIslandView::openDeepLink(NotchIslandView::kPreferencesPath);
        QTRY_VERIFY(app.scenes()->window(SceneIdentifier::preferences));

        // The way back: with the setting off the island hides, and the label returns from the
        // glyph to the engine's own text.
        settings.setShowInNotch(false);
        QTRY_VERIFY(!controller->isShown());
        QTRY_COMPARE(app.trayItem()->label(), engine.menuBarText());
    }
};

QTEST_MAIN(IslandHooksTest)
#include "tst_islandhooks.moc"
