// Runs on a private Xvfb display without a tray host: the fallback window, the real program
// started twice (one instance, links forwarded), and a map link from the real program opening the
// traffic map of a running instance. Label "xvfb" in CTest.
#include "app/AppDelegate.h"
#include "app/SceneRegistry.h"
#include "app/Scenes.h"
#include "app/SingleInstance.h"
#include "app/TolvaneApp.h"
#include "app/TrayItem.h"
#include "platform/net/HttpClient.h"
#include "platform/storage/UserDefaults.h"
#include "providers/MockTrafficProvider.h"
#include "settings/SettingsStore.h"
#include "support/DiagnosticsRecorder.h"
#include "support/FakeClock.h"
#include "support/FakePositionSource.h"
#include "support/GallerySheet.h"
#include "support/XvfbSession.h"
#include "support/XvfbTestMain.h"
#include "ui/maps/DetachedMapView.h"
#include "ui/maps/RouteMapView.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace tolvane;

namespace {

// The program's windows with this exact title, found through the X server.
bool windowWithTitleExists(const QString &title, int timeoutMs)
{
    // The anchors make the match exact: "Settings" becomes "^Settings$", which a longer title
    // containing that word does not match. The title goes into the pattern unescaped, so special
    // characters in it would act as part of the expression.
    return test::XvfbSession::waitForXdotool({"search", "--name", QStringLiteral("^%1$").arg(title)},
                                             timeoutMs);
}

// The program's start-up on a fake clock with the mock provider and no positioning service.
TolvaneApp::Hooks mockHooks(test::FakeClock &clock, HttpClient &http)
{
    TolvaneApp::Hooks hooks;
    // Only the address is kept here, so the caller's client has to outlive the application built
    // from these hooks. The cases declare it before the TolvaneApp, which is therefore destroyed
    // first.
    hooks.engineDependencies.http = &http;
    hooks.configureDiagnostics = [](bool) {};
    hooks.makePositionSource = [] { return std::make_unique<test::FakePositionSource>(); };
    hooks.engineDependencies.clock = &clock;
    // Ignores the settings it is handed and makes a new mock on each call. The lambda holds the
    // clock by reference, so the clock too must live as long as the hooks may be used.
    hooks.engineDependencies.providerFactory = [&clock](const SettingsStore &) {
        return std::make_shared<MockTrafficProvider>(clock);
    };
    return hooks;
}

} // namespace

// The cases share only m_dir and the environment variable set from it, and each keeps its own
// settings. The first and last build a TolvaneApp inside this process, while the middle one drives
// two separate processes of the real program and checks them from outside.
class XvfbNoTrayTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(QDir(m_dir.path()).mkpath("container"));
        // Set in this process's environment, so programs started with a copy of the system
        // environment inherit it unless a case takes it out.
        qputenv("TOLVANE_CONTAINER_DIR", QFile::encodeName(m_dir.filePath("container")));
    }

    void withoutTrayHostTheFallbackWindowOpens()
    {
        // The precondition of the whole case: with a tray host present, the fallback window would
        // not be what is tested.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        test::FakeClock clock;
        UserDefaults defaults(m_dir.filePath("defaults.plist"));
        SettingsStore settings(defaults, clock);
        settings.setHomeCoordinate(Coordinate{42.0, -83.0});
        settings.setWorkCoordinate(Coordinate{42.3, -83.2});
        HttpClient http;
        const TolvaneApp::Hooks hooks = mockHooks(clock, http);
        // Created before the application, so it is already in place when start-up finds no tray.
        // The count of exactly one below also rules out a repeated report.
        DiagnosticsRecorder recorder;
        TolvaneApp app(settings, LaunchArguments{}, hooks);
        app.showScenes();
        // Polling stops before the state is forced, so that no later poll competes with the result
        // set next.
        app.viewModel().stopPolling();
        app.viewModel().applyForcedState({.currentResult = app.mockProvider().makeResult()});
        app.viewModel().updateMood();

        TrayItem *tray = app.trayItem();
        QVERIFY(!tray->usesTray());
        QWidget *window = tray->fallbackWindow();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window, test::kWindowWaitMs));
        QCOMPARE(recorder.lines().filter("no system tray").size(), 1);
        QVERIFY(windowWithTitleExists(TrayItem::kFallbackTitle, 5000));
        window->repaint();
        QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        GallerySheet sheet(QStringLiteral("app-notray-xvfb"), 1);
        // Adds a margin of 8 around the frame and clips it to the screen, since copying beyond the
        // image would add empty pixels. A 400 x 300 frame at (0, 0) grows to 416 x 316 from (-8,
        // -8), and 408 x 308 of it remains.
        sheet.add(QStringLiteral("No tray host: the window"),
                  shot.copy(window->frameGeometry().adjusted(-8, -8, 8, 8).intersected(shot.rect())));
        QVERIFY(!sheet.write().isEmpty());
    }

    void secondLaunchForwardsItsLinkAndEnds()
    {
        // A fresh user: own settings, container and runtime folder; no addresses yet.
        QTemporaryDir home;
        for (const char *folder : {"config", "data", "cache", "runtime"})
            QVERIFY(QDir(home.path()).mkpath(folder));
        // Open to its owner only, as the XDG rules ask of a runtime folder.
        chmod(QFile::encodeName(home.filePath("runtime")).constData(), 0700);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
        environment.insert("XDG_DATA_HOME", home.filePath("data"));
        environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
        environment.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
        // The copied environment still carries the value from initTestCase, which would tie both
        // processes to this test's shared folder.
        environment.remove("TOLVANE_CONTAINER_DIR");

        QProcess first;
        first.setProcessEnvironment(environment);
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(TOLVANE_PROGRAM, {});
        QVERIFY(first.waitForStarted());
        // No addresses: the Settings window opens by itself.
        QVERIFY(windowWithTitleExists("Settings", 20000));
        // Checked before the second launch, so that finding this window afterwards shows the link
        // opened it.
        QVERIFY(!windowWithTitleExists("Traffic Map", 300));

        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(TOLVANE_PROGRAM, {"tolvane://map?from=widget"});
        // Blocking is fine here because the first instance is another process with its own event
        // loop.
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(windowWithTitleExists("Traffic Map", 10000));
        QCOMPARE(first.state(), QProcess::Running);

        first.terminate();
        // Waiting also keeps the QProcess destructor from killing a child that is still running.
        QVERIFY(first.waitForFinished(30000));
    }

    // A running instance with a commute on show gets "tolvane://map" from a later launch of the
    // real program: the traffic-map window opens with the commute on its map.
    void mapLinkOpensTheTrafficMapWindow()
    {
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        // The later launch gets this same folder as its XDG_RUNTIME_DIR, which is how it comes to
        // find this instance.
        SingleInstance instance(runtime.path());
        QCOMPARE(instance.start(), SingleInstance::Role::primary);

        test::FakeClock clock;
        UserDefaults defaults(m_dir.filePath("map-defaults.plist"));
        SettingsStore settings(defaults, clock);
        // Home and work are the two ends of the mock's sample line, so the addresses agree with
        // the route drawn.
        const QList<Coordinate> &line = MockTrafficProvider::samplePolyline();
        settings.setHomeCoordinate(line.first());
        settings.setWorkCoordinate(line.last());
        HttpClient http;
        const TolvaneApp::Hooks hooks = mockHooks(clock, http);
        TolvaneApp app(settings, LaunchArguments{}, hooks);
        // As the program's own start-up wires the instance to the application.
        connect(&instance, &SingleInstance::messageReceived, &app,
                [&app](const QString &message) { app.delegate().openUrls({message}); });
        app.showScenes();
        app.viewModel().stopPolling();
        // These choices come before makeResult() so that the result built from the mock can carry
        // them.
        app.mockProvider().setIncludeCongestion(true);
        app.mockProvider().setIncludeIncidents(true);
        app.mockProvider().setTravelTimeMinutes(38);
        app.viewModel().applyForcedState({.currentResult = app.mockProvider().makeResult()});
        app.viewModel().updateMood();
        // The window's minute timeline runs on the real clock.
        app.viewModel().applyForcedState({.lastUpdated = QDateTime::currentDateTimeUtc().addSecs(-180)});
        // No map window yet, so the one awaited later must come from the link.
        QVERIFY(!app.scenes()->window(SceneIdentifier::trafficMap));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        QProcess later;
        later.setProcessEnvironment(environment);
        later.start(TOLVANE_PROGRAM, {"tolvane://map"});
        QVERIFY(later.waitForStarted());
        // The event loop turns while the later launch hands its link over.
        QTRY_VERIFY_WITH_TIMEOUT(later.state() == QProcess::NotRunning, 20000);
        QCOMPARE(later.exitStatus(), QProcess::NormalExit);
        QCOMPARE(later.exitCode(), 0);

        QTRY_VERIFY_WITH_TIMEOUT(app.scenes()->window(SceneIdentifier::trafficMap), 10000);
        QWidget *window = app.scenes()->window(SceneIdentifier::trafficMap);
        QVERIFY(QTest::qWaitForWindowExposed(window, test::kWindowWaitMs));
        QVERIFY(windowWithTitleExists(QStringLiteral("Traffic Map"), 5000));
        auto *view = window->findChild<DetachedMapView *>();
        QVERIFY(view);
        view->flush();
        QVERIFY(view->cardModel().body);
        QVERIFY(view->routeMap()->isVisible());
        QCOMPARE(window->size(), QSize(600, 450));

        window->repaint();
        // Lets the event loop run a little longer, so pending painting can reach the screen before
        // the grab.
        QTest::qWait(200);
        QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        GallerySheet sheet(QStringLiteral("app-trafficmap-xvfb"), 1);
        sheet.add(QStringLiteral("tolvane://map sent to the running program"),
                  shot.copy(window->frameGeometry().adjusted(-8, -8, 8, 8).intersected(shot.rect())));
        QVERIFY(!sheet.write().isEmpty());
    }

private:
    // Removed with its contents when the test object is destroyed, after the last case.
    QTemporaryDir m_dir;
};

int main(int argc, char **argv)
{
    // No options are passed, so no tray host is requested, and the first case checks that there is
    // none.
    return test::runOnXvfb<XvfbNoTrayTest>(argc, argv);
}

#include "tst_xvfbnotraygallery.moc"
