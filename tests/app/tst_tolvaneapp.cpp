/*
 * Runs the whole program object inside the test process, from start-up through links, windows and
 * themes to the tray menu, with a mock provider, a fake clock and hooks that record calls instead
 * of acting. Most tests build an AppFixture and use start(), which only constructs the program, or
 * show(), which also brings up its scenes; the gap between the two is where early links and
 * start-up order are tested. Some state belongs to the process and not to the fixture, such as the
 * preview variable, the clock override and the quit flag, so init() and cleanup() reset it around
 * each test.
 */
#include "app/AppDelegate.h"
#include "app/SceneRegistry.h"
#include "app/Scenes.h"
#include "app/TolvaneApp.h"
#include "app/TrayItem.h"
#include "logging/AnalyticsEvents.h"
#include "model/DevClock.h"
#include "model/TrafficMood.h"
#include "platform/net/HttpClient.h"
#include "platform/storage/UserDefaults.h"
#include "platform/system/RunEnvironment.h"
#include "providers/MockTrafficProvider.h"
#include "settings/SettingsStore.h"
#include "support/DiagnosticsRecorder.h"
#include "support/FakeClock.h"
#include "support/FakePositionSource.h"
#include "support/FakeSecretStore.h"
#include "settings/KeychainHelper.h"
#include "ui/kit/ViewEnvironment.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;

namespace {

// One application object over its own settings file, with every start-up hook recorded.
struct AppFixture {
    // The order of these members matters. The defaults path is built from the folder, the settings
    // are built on the defaults and the clock, and the program uses all of them, so it is declared
    // later and destroyed earlier.
    QTemporaryDir dir;
    test::FakeClock clock;
    UserDefaults defaults{dir.filePath("defaults.plist")};
    SettingsStore settings{defaults, clock};
    HttpClient http;
    // Start-up hook calls in the order they happen. Activations and island starts have their own
    // counters and never appear here.
    QStringList calls;
    int activations = 0;
    int notchStarts = 0;
    // The export's completion callback, kept so that a test decides when the export ends and with
    // which status. It is empty until the export hook has run.
    std::function<void(int)> finishExport;
    std::unique_ptr<TolvaneApp> app;
    QStringList openedWindows;

    // The hooks capture this fixture, so it has to stay in place while a program made with them
    // lives. They are returned by value, which lets a test replace one of them before it builds
    // the program itself.
    TolvaneApp::Hooks hooks()
    {
        TolvaneApp::Hooks hooks;
        hooks.engineDependencies.http = &http;
        hooks.configureDiagnostics = [this](bool enabled) {
            calls.append(enabled ? QStringLiteral("diagnostics on") : QStringLiteral("diagnostics off"));
        };
        hooks.startUpdater = [this] { calls.append(QStringLiteral("updater")); };
        hooks.startLifecycleObserver = [this] { calls.append(QStringLiteral("lifecycle")); };
        hooks.exportScreenshots = [this](const QString &folder, std::function<void(int)> done) {
            calls.append(QStringLiteral("export ") + folder);
            finishExport = std::move(done);
        };
        hooks.terminate = [this](int status) { calls.append(QStringLiteral("terminate %1").arg(status)); };
        hooks.activate = [this] { ++activations; };
        // A bare object is enough to give the program a non-null controller to hold; no island is
        // drawn.
        hooks.startNotchController = [this](CommuteViewModel &, SettingsStore &, CompositorWatch &) {
            ++notchStarts;
            return std::make_shared<QObject>();
        };
        hooks.makePositionSource = [] { return std::make_unique<test::FakePositionSource>(); };
        hooks.engineDependencies.clock = &clock;
        // Never a real server: the mock provider answers from its knobs.
        hooks.engineDependencies.providerFactory = [this](const SettingsStore &) {
            return std::make_shared<MockTrafficProvider>(clock);
        };
        return hooks;
    }

    // Constructs the program without showing anything, leaving room to send links or connect
    // signals before the first appearance.
    TolvaneApp &start(QStringList arguments = {})
    {
        app = std::make_unique<TolvaneApp>(settings, LaunchArguments{std::move(arguments)}, hooks());
        return *app;
    }

    // Constructs the program and goes straight on to the first appearance of the tray label.
    TolvaneApp &show(QStringList arguments = {})
    {
        start(std::move(arguments));
        app->showScenes();
        return *app;
    }

    // With both addresses known, the first launch has no onboarding to do. Tests that count
    // windows or activations call this before show(), so that their counts start from zero.
    void setAddresses()
    {
        settings.setHomeCoordinate(Coordinate{42.0, -83.0});
        settings.setWorkCoordinate(Coordinate{42.3, -83.2});
    }

    // Needs the registry of a constructed program, so it comes after start(); it has to come
    // before showScenes() to catch the windows opened by the first appearance.
    void recordOpenedWindows()
    {
        QObject::connect(app->scenes(), &SceneRegistry::windowOpened,
                         [this](const QString &identifier) { openedWindows.append(identifier); });
    }

    // Null while no window with this identifier is open.
    QWidget *window(const QString &identifier) const { return app->scenes()->window(identifier); }
};

} // namespace

class TolvaneAppTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, so the variable is in place before any program object is
    // built.
    void initTestCase()
    {
        // The history recorder writes into the container: keep it in the test's own folder.
        qputenv("TOLVANE_CONTAINER_DIR", QFile::encodeName(m_container.path()));
    }

    // Constructing the program normally turns this process-wide flag off. Putting it back to true
    // before each test and data row makes the preview-host row meaningful: there it must still be
    // true because nothing touched it.
    void init() { QGuiApplication::setQuitOnLastWindowClosed(true); }

    // Qt Test runs this after each test and data row, also when a check has failed and returned
    // early, so a set variable, a pinned phrase or a moved clock does not leak into the next one.
    void cleanup()
    {
        qunsetenv(RunEnvironment::kPreviewHostVariable);
        DevClock::setOverride(std::nullopt);
        setPinnedPhraseIndex(std::nullopt);
    }

    // Each row gives the calls expected straight after construction and then the full list after
    // showScenes(). The second list repeats the calls of the first, since the recorder is not
    // cleared between them.
    void startUpOrder_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("previewHost");
        QTest::addColumn<bool>("diagnosticsEnabled");
        QTest::addColumn<bool>("consentResolved");
        QTest::addColumn<QStringList>("calls");
        // After the tray item is up (the updater and the census wait for it); none: not shown.
        QTest::addColumn<QStringList>("callsAfterShow");

        // Diagnostics are configured in every row but the preview host's, with true only if the
        // setting is on, consent is resolved and the run is neither a capture nor an export.
        const QStringList on{"diagnostics on", "updater", "lifecycle"};
        const QStringList off{"diagnostics off", "updater", "lifecycle"};
        QTest::newRow("normal, consent given")
            << QStringList{} << false << true << true << QStringList{"diagnostics on"} << on;
        // The setting alone is not enough: it is on here, yet diagnostics are configured as off
        // because consent is still open.
        QTest::newRow("consent not resolved")
            << QStringList{} << false << true << false << QStringList{"diagnostics off"} << off;
        QTest::newRow("diagnostics off")
            << QStringList{} << false << false << true << QStringList{"diagnostics off"} << off;
        // Both the setting and the consent would allow diagnostics here; the capture argument
        // overrides them.
        QTest::newRow("capture") << QStringList{"--capture-hero"} << false << true << true
                                 << QStringList{"diagnostics off"} << off;
        // An export run shows no icon: everything starts at once.
        QTest::newRow("screenshot export")
            << QStringList{"--export-screenshots", "shots"} << false << true << true << off << QStringList{};
        // Not even the diagnostics hook is called, which sets this row apart from those where it
        // is called with false.
        QTest::newRow("preview host") << QStringList{} << true << true << true << QStringList{} << QStringList{};
    }
    void startUpOrder()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, previewHost);
        QFETCH(bool, diagnosticsEnabled);
        QFETCH(bool, consentResolved);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, callsAfterShow);

        AppFixture fixture;
        // Both values have to be stored before start(), because the constructor already configures
        // diagnostics from them.
        fixture.settings.setDiagnosticsConsentResolved(consentResolved);
        fixture.settings.setDiagnosticsEnabled(diagnosticsEnabled);
        if (previewHost)
            qputenv(RunEnvironment::kPreviewHostVariable, "");
        fixture.start(arguments);
        QCOMPARE(fixture.calls, calls);
        // A tray program outlives its last window, except in a preview host.
        QCOMPARE(QGuiApplication::quitOnLastWindowClosed(), previewHost);
        // The export and preview rows have an empty list and end here, without showing the scenes.
        if (!callsAfterShow.isEmpty()) {
            fixture.app->showScenes();
            QCOMPARE(fixture.calls, callsAfterShow);
        }
    }

    // The location service is looked for once the icon is up and the loop idle, never before.
    void positionSourcePreparedAfterTheIcon()
    {
        AppFixture fixture;
        TolvaneApp::Hooks hooks = fixture.hooks();
        // A plain pointer to an object the program owns; it is valid only while the program keeps
        // that source.
        test::FakePositionSource *source = nullptr;
        hooks.makePositionSource = [&source] {
            auto made = std::make_unique<test::FakePositionSource>();
            source = made.get();
            return made;
        };
        fixture.app = std::make_unique<TolvaneApp>(fixture.settings, LaunchArguments{}, std::move(hooks));
        fixture.app->showScenes();
        // No event loop has turned since showScenes(), so the source exists but is not yet
        // prepared. The waiting check that follows runs the loop, which brings the single
        // preparation.
        QVERIFY(source);
        QCOMPARE(source->preparations, 0);
        QTRY_COMPARE(source->preparations, 1);
    }

    // The program's own settings read their secrets once the icon is up: everything that needs them
    // (the launch signal, the first refresh, the onboarding decision) waits for that one read.
    void secretsReadAfterTheIconAreUsedByTheFirstRefresh()
    {
        // This test needs settings that put off reading their secrets, so it builds its own; the
        // fixture further down only lends its hooks and its recording lists.
        QTemporaryDir dir;
        test::FakeClock clock;
        UserDefaults defaults(dir.filePath("defaults.plist"));
        // Selects the user's own key as the source, so that the stored key becomes the effective
        // one once the secrets are read.
        defaults.set("mapboxKeySource", "user");
        test::FakeSecretStore secrets;
        // Zero means the secret was stored. Checking it here keeps a failed write from showing up
        // later as a missing key or address.
        QCOMPARE(KeychainHelper::set(secrets, "42.0,-83.0", KeychainHelper::kHomeCoordinate), 0);
        QCOMPARE(KeychainHelper::set(secrets, "42.3,-83.2", KeychainHelper::kWorkCoordinate), 0);
        QCOMPARE(KeychainHelper::set(secrets, "pk.stored-key", KeychainHelper::kMapboxAPIKey), 0);
        // Constructed this way the store starts with its secrets unread, and secretsRead() stays
        // false until the program has them read after the icon is up.
        SettingsStore settings(defaults, secrets, clock, SettingsStore::Persistence::persistent,
                               SettingsStore::SecretReading::later);
        settings.setDiagnosticsConsentResolved(true);

        AppFixture fixture;
        TolvaneApp::Hooks hooks = fixture.hooks();
        // What each provider the engine makes is made with: the key and the home in effect then.
        QStringList keysSeen;
        // Filled together with keysSeen, so equal positions in the two lists describe the same
        // provider.
        QList<std::optional<Coordinate>> homesSeen;
        hooks.engineDependencies.providerFactory = [&](const SettingsStore &store) {
            keysSeen.append(store.effectiveMapboxKey().value_or(QString()));
            homesSeen.append(store.effectiveHomeCoordinate());
            return std::make_shared<MockTrafficProvider>(clock);
        };
        TolvaneApp app(settings, LaunchArguments{}, hooks);
        // In startUpOrder() the constructor already records the diagnostics call; with the secrets
        // unread it records nothing.
        QCOMPARE(fixture.calls, QStringList{});
        QObject::connect(app.scenes(), &SceneRegistry::windowOpened,
                         [&](const QString &identifier) { fixture.openedWindows.append(identifier); });

        app.showScenes();
        // These checks follow showScenes() without a turn of the event loop, so they see the state
        // between the icon's appearance and the reading of the secrets.
        QVERIFY(!settings.secretsRead());
        QVERIFY(!app.hasCheckedFirstLaunch());
        QVERIFY(!app.viewModel().isPolling());
        // The engine is up for the label, its provider made without the key.
        QCOMPARE(keysSeen, QStringList{QString()});

        // The only wait in this part. What follows is checked without waiting, so the secrets, the
        // start-up calls and polling all have to be in place by the time the first-launch check is
        // marked as done.
        QTRY_VERIFY(app.hasCheckedFirstLaunch());
        QVERIFY(settings.secretsRead());
        QCOMPARE(fixture.calls, (QStringList{"diagnostics on", "updater", "lifecycle"}));
        QVERIFY(app.viewModel().isPolling());
        // The provider the first refresh uses was made again from the complete settings.
        QCOMPARE(keysSeen.size(), 2);
        // Two providers were made: the first saw an empty key, the second the stored one. A
        // refresh that kept the first provider would have gone out without the user's key.
        QCOMPARE(keysSeen.last(), QStringLiteral("pk.stored-key"));
        QVERIFY(homesSeen.last() == (Coordinate{42.0, -83.0}));
        // Both addresses were there: no onboarding window.
        QCOMPARE(fixture.openedWindows, QStringList{});
    }

    // Goes through the same showScenes() call as a normal run, so it is the program itself that
    // has to hold back polling, the shortcut, the island and the windows.
    void previewHostWiresNothing()
    {
        AppFixture fixture;
        qputenv(RunEnvironment::kPreviewHostVariable, "1");
        TolvaneApp &app = fixture.show();
        QVERIFY(!app.hasCheckedFirstLaunch());
        QVERIFY(!app.viewModel().isPolling());
        QVERIFY(!app.delegate().isSettingsShortcutInstalled());
        QCOMPARE(fixture.notchStarts, 0);
        QVERIFY(!app.scenes()->hasVisibleWindow());
    }

    // With the status the export gives: a run whose folder was refused ends with a failure.
    void screenshotExportEndsTheProgramWhenDone_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("pictures drawn") << 0;
        QTest::newRow("folder refused") << 2;
    }
    void screenshotExportEndsTheProgramWhenDone()
    {
        QFETCH(int, status);
        AppFixture fixture;
        // Two options name a folder here. The export has to receive the one that follows its own
        // option, so "export pictures" is expected and not "export shots".
        fixture.start({"--widget-shots=shots", "--export-screenshots", "pictures"});
        // Waits until the hook has handed over its callback; calling an empty std::function would
        // throw.
        QTRY_VERIFY(fixture.finishExport);
        QCOMPARE(fixture.calls.last(), QStringLiteral("export pictures"));
        // Starting the export must not end the program: termination is due only when the callback
        // reports a status.
        QVERIFY(fixture.calls.filter(QStringLiteral("terminate")).isEmpty());
        // The callback leads to termination within this same call, with the status passed on
        // unchanged, so no waiting is needed.
        fixture.finishExport(status);
        QCOMPARE(fixture.calls.last(), QStringLiteral("terminate %1").arg(status));
    }

    // An export run renders sample data and ends; it must not poll for the user's commute (live
    // requests, a rewritten snapshot) nor open windows or the island on the way.
    void screenshotExportRunPollsNothing()
    {
        AppFixture fixture;
        // The scenes are shown on purpose, although an export needs none, to prove that even the
        // first appearance starts nothing in such a run.
        TolvaneApp &app = fixture.show({"--export-screenshots", "shots"});
        QVERIFY(!app.viewModel().isPolling());
        QVERIFY(!app.hasCheckedFirstLaunch());
        QCOMPARE(fixture.notchStarts, 0);
        QVERIFY(!app.scenes()->hasVisibleWindow());
    }

    // Links that arrive before the tray label exists are held by the delegate and replayed in
    // order at the first appearance, ahead of the onboarding decision.
    void firstAppearanceReplaysEarlyLinksBeforeOnboarding()
    {
        AppFixture fixture;
        DiagnosticsRecorder recorder;
        TolvaneApp &app = fixture.start();
        app.delegate().openUrls({"tolvane://map?from=widget"});
        app.delegate().openUrls({"tolvane://settings"});
        // Placed between construction and showScenes(), so that the windows opened by the replay
        // are caught in their order.
        fixture.recordOpenedWindows();
        app.showScenes();
        QVERIFY(app.hasCheckedFirstLaunch());
        QVERIFY(app.viewModel().isPolling());
        QVERIFY(app.delegate().isSettingsShortcutInstalled());
        QVERIFY(app.delegate().pendingURLs().isEmpty());
        QCOMPARE(fixture.notchStarts, 1);
        QVERIFY(app.notchController());
        // The widget's link first (map), then onboarding (no addresses yet: the preferences).
        QCOMPARE(fixture.openedWindows,
                 (QStringList{SceneIdentifier::trafficMap, SceneIdentifier::preferences}));
        // Both links leave a breadcrumb, but only the map link opens a window. The preferences
        // window in the list above comes from onboarding, not from the "settings" link.
        QStringList hosts;
        for (const DiagnosticsRecorder::Breadcrumb &crumb : recorder.breadcrumbs) {
            if (crumb.message == TolvaneApp::kDeepLinkReceivedLine)
                hosts.append(crumb.data.value("host").toString());
        }
        QCOMPARE(hosts, (QStringList{"map", "settings"}));
        QCOMPARE(fixture.activations, 3); // two links and the onboarding

        // Later appearances do nothing again.
        app.onLabelAppeared();
        QCOMPARE(fixture.notchStarts, 1);
    }

    // The counterpart to the onboarding case: the first-launch check still runs, but it finds both
    // addresses and neither opens a window nor activates the program.
    void knownAddressesOpenNoWindow()
    {
        AppFixture fixture;
        fixture.setAddresses();
        TolvaneApp &app = fixture.show();
        QVERIFY(app.hasCheckedFirstLaunch());
        QVERIFY(!app.scenes()->hasVisibleWindow());
        QCOMPARE(fixture.activations, 0);
    }

    void captureModeSetsTheHeroShotAndWiresNothing()
    {
        AppFixture fixture;
        // Only constructed at first, so that a link can be sent before the appearance. In capture
        // mode that link stays pending and is not replayed.
        TolvaneApp &app = fixture.start({"--capture-hero"});
        app.delegate().openUrls({"tolvane://map"});
        app.showScenes();
        CommuteViewModel &engine = app.viewModel();
        QVERIFY(!app.hasCheckedFirstLaunch());
        QVERIFY(!engine.isPolling());
        QVERIFY(engine.isDevMode());
        QCOMPARE(app.delegate().pendingURLs(), QStringList{"tolvane://map"});
        QCOMPARE(fixture.notchStarts, 0);
        QVERIFY(!app.scenes()->hasVisibleWindow());

        // Checked before the reference below is taken, since the result is optional.
        QVERIFY(engine.currentResult());
        const RouteResult &result = *engine.currentResult();
        // Travel times are in seconds, hence the division by 60. The first route takes 59 minutes
        // where 31 are normal, which is 28 minutes of delay, and the second takes 8 minutes more,
        // so 67. Rounding allows for fractions of a minute.
        QCOMPARE(result.routes.size(), 2);
        QCOMPARE(qRound(result.routes[0].travelTime / 60), 59);
        QCOMPARE(qRound(result.routes[0].normalTravelTime / 60), 31);
        QCOMPARE(qRound((result.routes[1].travelTime - result.routes[0].travelTime) / 60), 8);
        QCOMPARE(engine.direction(), CommuteDirection::toWork);
        QCOMPARE(engine.consecutiveFailures(), 0);
        QVERIFY(!engine.isLoading());
        // The update time is taken from the result itself, so the two cannot disagree in the
        // picture.
        QCOMPARE(engine.lastUpdated(), std::optional<QDateTime>(result.fetchedAt));
        QCOMPARE(engine.mood(), TrafficMood::heavy);
        // The phrase is pinned and the clock is moved for the whole process, not only for this
        // engine; cleanup() undoes both.
        QCOMPARE(pinnedPhraseIndex(), std::optional<int>(0));
        QVERIFY(DevClock::override());
        QCOMPARE(DevClock::override()->toLocalTime().time(), QTime(8, 15));
        QCOMPARE(DevClock::override()->toLocalTime().date(), QDate::currentDate());

        // Every appearance in capture mode sets the shot up again.
        engine.disableDevMode();
        // Leaving dev mode first makes the next check count: only a repeated set-up can turn it on
        // again. In a normal run a second appearance has no such effect.
        app.onLabelAppeared();
        QVERIFY(engine.isDevMode());
        QVERIFY(!app.hasCheckedFirstLaunch());
    }

    void deepLinks_data()
    {
        // The host and source columns are compared only for handled links. An empty window column
        // means that neither the map nor the preferences may open.
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("widgetFeature");
        QTest::addColumn<QString>("window");

        // Only the exact value "widget" counts as use of the widget; the rows for an empty and a
        // capitalised value both end up as "other".
        QTest::newRow("widget tap") << "tolvane://map?from=widget" << true << "map"
                                    << "widget" << true << SceneIdentifier::trafficMap;
        QTest::newRow("island preferences") << "tolvane://preferences" << true << "preferences"
                                            << "app" << false << SceneIdentifier::preferences;
        // Any other source is a page's own text: reported as "other", never as written.
        QTest::newRow("empty from") << "tolvane://map?from=" << true << "map"
                                    << "other" << false << SceneIdentifier::trafficMap;
        QTest::newRow("a page's long text") << QStringLiteral("tolvane://map?from=") + QString(2000, u'x') << true
                                            << "map" << "other" << false << SceneIdentifier::trafficMap;
        // Without an equals sign the parameter is treated as if it were absent, giving "app". With
        // the sign and nothing after it, as in the earlier row, it gives "other".
        QTest::newRow("from without equals") << "tolvane://map?from" << true << "map"
                                             << "app" << false << SceneIdentifier::trafficMap;
        QTest::newRow("capital Widget") << "tolvane://map?from=Widget" << true << "map"
                                        << "other" << false << SceneIdentifier::trafficMap;
        // A known scheme is enough for a link to be handled: it activates the program and leaves a
        // breadcrumb even when its host opens no window.
        QTest::newRow("other host") << "tolvane://settings" << true << "settings"
                                    << "app" << false << QString();
        QTest::newRow("no host") << "tolvane:" << true << ""
                                 << "app" << false << QString();
        // The scheme is matched with its case, so this link is dropped although the same link in
        // small letters opens the map.
        QTest::newRow("capital scheme") << "TOLVANE://map" << false << ""
                                        << "" << false << QString();
        QTest::newRow("other scheme") << "https://map" << false << ""
                                      << "" << false << QString();
    }
    void deepLinks()
    {
        QFETCH(QString, url);
        QFETCH(bool, handled);
        QFETCH(QString, host);
        QFETCH(QString, from);
        QFETCH(bool, widgetFeature);
        QFETCH(QString, window);

        AppFixture fixture;
        // Without the addresses, onboarding would add its own activation and preferences window
        // and upset the exact counts below.
        fixture.setAddresses();
        TolvaneApp &app = fixture.show();
        // The program's start-up has read its own defaults file (for the base map) before any link
        // comes; the windows a link opens find it read.
        UserDefaults::standard();
        // Created after start-up, so that the first breadcrumb and the first event it holds belong
        // to the link.
        DiagnosticsRecorder recorder;
        app.delegate().openUrls({url});

        QCOMPARE(fixture.activations, handled ? 1 : 0);
        QCOMPARE(recorder.breadcrumbs.size(), handled ? 1 : 0);
        if (handled) {
            QCOMPARE(recorder.breadcrumbs[0].message, TolvaneApp::kDeepLinkReceivedLine);
            QCOMPARE(recorder.breadcrumbs[0].data.value("host").toString(), host);
            QCOMPARE(recorder.breadcrumbs[0].data.value("from").toString(), from);
        }
        QCOMPARE(recorder.eventNames().contains(AnalyticsEvent::featureUsed), widgetFeature);
        if (widgetFeature)
            QCOMPARE(recorder.events[0].properties.value("feature"), AnalyticsFeature::widgetOpened);
        // Checks both windows in each row: the expected one has to exist and the other must not,
        // so a link that opens too much fails as well.
        for (const QString &identifier : {SceneIdentifier::trafficMap, SceneIdentifier::preferences})
            QCOMPARE(fixture.window(identifier) != nullptr, identifier == window);
        // Links open windows directly: no window-action lines or signals.
        QVERIFY(recorder.linesStartingWith(TolvaneApp::kMapWindowOpenedLine).isEmpty());
        QVERIFY(recorder.linesStartingWith(TolvaneApp::kPreferencesOpenedLine).isEmpty());
        QVERIFY(!recorder.eventNames().contains(AnalyticsEvent::mapWindowOpened));
    }

    // Window actions from the popover log a line and, except for feedback, send signals, whereas
    // links and the reopen path open the same windows without either.
    void windowActionsLogAndSignal()
    {
        AppFixture fixture;
        fixture.setAddresses();
        TolvaneApp &app = fixture.show();
        DiagnosticsRecorder recorder;
        ViewEnvironment *popover = app.popoverEnvironment();
        // Compares addresses: the popover has to share the program's one set of overrides, not a
        // copy that would miss later changes.
        QCOMPARE(popover->devDesignOverrides(), &app.designOverrides());

        popover->openPreferencesWindow();
        QCOMPARE(recorder.linesStartingWith(TolvaneApp::kPreferencesOpenedLine).size(), 1);
        QCOMPARE(recorder.eventNames(), QStringList{AnalyticsEvent::preferencesOpened});
        QVERIFY(fixture.window(SceneIdentifier::preferences));

        popover->openMapWindow();
        QCOMPARE(recorder.linesStartingWith(TolvaneApp::kMapWindowOpenedLine).size(), 1);
        // Opening the map adds two events, the feature use before the window event. Together with
        // the earlier preferences event that makes three, so position 1 holds the feature use.
        QCOMPARE(recorder.eventNames(),
                 (QStringList{AnalyticsEvent::preferencesOpened, AnalyticsEvent::featureUsed,
                              AnalyticsEvent::mapWindowOpened}));
        QCOMPARE(recorder.events[1].properties.value("feature"), AnalyticsFeature::detachedMap);
        QVERIFY(fixture.window(SceneIdentifier::trafficMap));

        popover->openFeedbackWindow();
        QCOMPARE(recorder.linesStartingWith(TolvaneApp::kFeedbackOpenedLine).size(), 1);
        QCOMPARE(recorder.events.size(), 3); // the feedback window sends no signal
        QVERIFY(fixture.window(SceneIdentifier::feedback));
        // One activation for each of the three windows opened.
        QCOMPARE(fixture.activations, 3);

        // The preferences window has only the feedback action.
        QWidget *preferences = fixture.window(SceneIdentifier::preferences);
        // Each window has an environment of its own, so an action wired in the popover's may do
        // nothing in this one.
        ViewEnvironment *environment = ViewEnvironment::of(preferences);
        fixture.window(SceneIdentifier::trafficMap)->close();
        // The map has to be gone from the registry first; otherwise its absence after the next
        // action would prove nothing.
        QTRY_VERIFY(!fixture.window(SceneIdentifier::trafficMap));
        environment->openMapWindow();
        environment->openPreferencesWindow();
        QVERIFY(!fixture.window(SceneIdentifier::trafficMap));
        // Still the three events from the popover: the two actions that are not wired here neither
        // open a window nor send a signal.
        QCOMPARE(recorder.events.size(), 3);
        fixture.window(SceneIdentifier::feedback)->close();
        QTRY_VERIFY(!fixture.window(SceneIdentifier::feedback));
        environment->openFeedbackWindow();
        QVERIFY(fixture.window(SceneIdentifier::feedback));
    }

    // The map's one way on while no addresses are set: "Open Settings…" opens Settings by click or
    // by Return on the focused button, and brings an open Settings window to the front.
    void mapOpensSettings()
    {
        // No addresses are set on purpose, since the button is offered only in that state.
        AppFixture fixture;
        fixture.show();
        ViewEnvironment *popover = fixture.app->popoverEnvironment();
        popover->openMapWindow();
        QWidget *map = fixture.window(SceneIdentifier::trafficMap);
        QVERIFY(map);
        auto *openSettings = map->findChild<QPushButton *>(QStringLiteral("openSettings"));
        QVERIFY(openSettings);
        QTRY_VERIFY(openSettings->isVisible());
        // Settings as the first start opened it, closed again.
        if (QWidget *first = fixture.window(SceneIdentifier::preferences)) {
            first->close();
            QTRY_VERIFY(!fixture.window(SceneIdentifier::preferences));
        }
        // Created once the onboarding window is out of the way, so that only the line caused by
        // the button is counted.
        DiagnosticsRecorder recorder;
        // Start-up and opening the map have already activated the program, so later counts are
        // compared with this value instead of zero.
        const int activations = fixture.activations;
        openSettings->setFocus(Qt::TabFocusReason);
        QTest::keyClick(openSettings, Qt::Key_Return);
        QWidget *preferences = fixture.window(SceneIdentifier::preferences);
        QVERIFY(preferences);
        QVERIFY(preferences->isVisible());
        QCOMPARE(recorder.linesStartingWith(TolvaneApp::kPreferencesOpenedLine).size(), 1);
        QCOMPARE(fixture.activations, activations + 1);

        // Already open: the same window again, to the front.
        map->raise();
        openSettings->click();
        // The same pointer shows that no second window was made, while the activation count still
        // rises because the window is brought forward.
        QCOMPARE(fixture.window(SceneIdentifier::preferences), preferences);
        QCOMPARE(fixture.activations, activations + 2);
    }

    void reopenAndShortcutOpenWithoutLogging()
    {
        AppFixture fixture;
        fixture.setAddresses();
        TolvaneApp &app = fixture.show();
        DiagnosticsRecorder recorder;
        // The window that stands in for the tray counts as visible too.
        app.reopen();
        QVERIFY(!fixture.window(SceneIdentifier::trafficMap));
        app.trayItem()->fallbackWindow()->close();
        app.reopen();
        QVERIFY(fixture.window(SceneIdentifier::trafficMap));
        QCOMPARE(fixture.activations, 1);
        // With a window visible, reopen does nothing.
        app.reopen();
        QCOMPARE(fixture.activations, 1);

        // The key goes to the map window, yet it opens the preferences: the shortcut works from
        // another of the program's windows.
        QTest::keyClick(fixture.window(SceneIdentifier::trafficMap), Qt::Key_Comma, Qt::ControlModifier);
        QVERIFY(fixture.window(SceneIdentifier::preferences));
        QCOMPARE(fixture.activations, 2);
        QVERIFY(recorder.lines().filter("opened").isEmpty());
        QVERIFY(recorder.events.isEmpty());
    }

    void scenesOpenOnceAndClosingKeepsRunning()
    {
        AppFixture fixture;
        fixture.setAddresses();
        TolvaneApp &app = fixture.show();
        SceneRegistry &scenes = *app.scenes();
        // Closing the last window must not end the program, and this spy would record the signal
        // if it tried to.
        QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);

        QWidget *preferences = scenes.open(SceneIdentifier::preferences);
        // Opening an identifier that is already open returns the existing window.
        QCOMPARE(scenes.open(SceneIdentifier::preferences), preferences);
        QCOMPARE(preferences->windowTitle(), QStringLiteral("Settings"));
        QCOMPARE(preferences->size(), QSize(720, 560));
        QWidget *map = scenes.open(SceneIdentifier::trafficMap);
        QCOMPARE(map->windowTitle(), QStringLiteral("Traffic Map"));
        QCOMPARE(map->size(), QSize(600, 450));
        QWidget *feedback = scenes.open(SceneIdentifier::feedback);
        QCOMPARE(feedback->windowTitle(), QStringLiteral("Send Feedback"));
        QCOMPARE(feedback->minimumSize(), feedback->maximumSize()); // sized to its content
        // An unknown identifier gives null instead of an empty window.
        QVERIFY(!scenes.open(QStringLiteral("nonexistent")));

        // The taskbar setting switches the kind of open windows at once.
        QCOMPARE(preferences->windowType(), Qt::Tool);
        app.settings().setShowDockIcon(true);
        QCOMPARE(preferences->windowType(), Qt::Window);
        // Qt hides a window when its type changes, so this checks that the window was shown again
        // after the switch.
        QVERIFY(preferences->isVisible());

        for (QWidget *window : {preferences, map, feedback})
            window->close();
        QTRY_VERIFY(!scenes.window(SceneIdentifier::preferences));
        // Lets a quit request that may have been posted by the last close be delivered before the
        // spy is read.
        QCoreApplication::processEvents();
        QCOMPARE(quitting.size(), 0);
        QVERIFY(scenes.open(SceneIdentifier::preferences));
    }

    // Closed and opened again before the event loop turns (the keys for both in one batch, on a busy
    // machine): the window shown is a new one that stays, not the closed one waiting for its deletion.
    void aWindowClosedAMomentAgoOpensAgain()
    {
        AppFixture fixture;
        fixture.setAddresses();
        TolvaneApp &app = fixture.show();
        SceneRegistry &scenes = *app.scenes();
        // A QPointer turns null when its object is deleted, so the two windows can be told apart
        // without touching freed memory.
        QPointer<QWidget> closed = scenes.open(SceneIdentifier::preferences);
        closed->close();
        QPointer<QWidget> again = scenes.open(SceneIdentifier::preferences);
        // Delivers only the pending deletions, without running the rest of the event loop, so the
        // old window goes at exactly this point.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!closed);
        QVERIFY(again);
        QVERIFY(again->isVisible());
        // Deleting the old window must not remove the entry of the new one, which is registered
        // under the same identifier.
        QCOMPARE(scenes.window(SceneIdentifier::preferences), again.data());
    }

    void aLaterFactoryMakesTheWindowsView()
    {
        AppFixture fixture;
        fixture.setAddresses();
        TolvaneApp &app = fixture.show();
        // The factory is replaced after the scenes are up but before the map is first opened, and
        // the next open() has to use it. The view is returned as a raw pointer and becomes part of
        // the window's object tree, where findChild() finds it.
        app.scenes()->setFactory(SceneIdentifier::trafficMap, [](ViewEnvironment *) {
            auto *view = new QWidget;
            view->setObjectName("real map");
            return view;
        });
        QWidget *window = app.scenes()->open(SceneIdentifier::trafficMap);
        QVERIFY(window->findChild<QWidget *>("real map"));
    }

    void colourSchemeFollowsTheTheme()
    {
        AppFixture fixture;
        fixture.setAddresses();
        TolvaneApp &app = fixture.show();
        // The window is opened before the theme changes, so its environment has to follow a change
        // made while it is on screen.
        ViewEnvironment *preferences = ViewEnvironment::of(app.scenes()->open(SceneIdentifier::preferences));
        app.settings().setTheme(AppTheme::dark);
        QCOMPARE(preferences->colorScheme(), ColorScheme::dark);
        QCOMPARE(app.popoverEnvironment()->colorScheme(), ColorScheme::dark);
        app.settings().setTheme(AppTheme::light);
        QCOMPARE(preferences->colorScheme(), ColorScheme::light);
        // The scheme has to reach the application palette too. Lightness runs from 0 to 1, so 0.5
        // separates a light window background from a dark one.
        QCOMPARE(QApplication::palette().color(QPalette::Window).lightnessF() > 0.5, true);
        app.settings().setTheme(AppTheme::dark);
        QCOMPARE(QApplication::palette().color(QPalette::Window).lightnessF() < 0.5, true);
        // The palette belongs to the whole application and not to this fixture, so the theme is
        // put back for the tests that follow.
        app.settings().setTheme(AppTheme::system);
    }

    void labelFollowsTheEngineAndFallbackOpensWithoutTray()
    {
        AppFixture fixture;
        fixture.setAddresses();
        // Created before show(), because the line about the absent tray is logged while the scenes
        // come up.
        DiagnosticsRecorder recorder;
        TolvaneApp &app = fixture.show();
        TrayItem *tray = app.trayItem();
        // The offscreen platform has no tray: the popover content opens as a window, said once.
        QVERIFY(!tray->usesTray());
        QVERIFY(tray->fallbackWindow() && tray->fallbackWindow()->isVisible());
        QCOMPARE(recorder.lines().filter("no system tray").size(), 1);
        // The placeholder for an engine without a result; the later comparison shows that a result
        // replaces it.
        QCOMPARE(tray->label(), QStringLiteral("--"));

        CommuteViewModel &engine = app.viewModel();
        engine.applyForcedState({.currentResult = app.mockProvider().makeResult()});
        // Forcing a result does not by itself guarantee a matching mood, so it is brought up to
        // date before the label is read.
        engine.updateMood();
        QTRY_COMPARE(tray->label(), engine.menuBarLabelText());
        QVERIFY(tray->label() != QStringLiteral("--"));
        // Setting the flag is enough to turn the label into the glyph: the label follows the
        // engine's state, not a real island.
        engine.applyForcedState({.notchActive = true});
        QTRY_COMPARE(tray->label(), moodGlyph(engine.mood()));
    }

    void trayMenuHoldsTheQuickSettings()
    {
        AppFixture fixture;
        fixture.setAddresses();
        TolvaneApp &app = fixture.show();
        CommuteViewModel &engine = app.viewModel();
        // The menu items are built directly from these services, so they can be checked although
        // the offscreen platform shows no tray.
        SceneServices services{engine, app.settings(), app.mockProvider(), app.designOverrides(),
                               fixture.clock, fixture.http};
        // Builds the menu anew on each call, so the list always reflects the engine's state at
        // that moment. Positions can therefore shift between two calls.
        const auto texts = [&] {
            QStringList out;
            for (const TrayMenuItem &item : trayMenuItems(services, app.popoverEnvironment()))
                out.append(item.text);
            return out;
        };
        // The first command offers the opposite of the current direction, so "Switch to Home" is
        // expected while the commute goes to work.
        QCOMPARE(engine.direction(), CommuteDirection::toWork);
        // This build has nowhere to send feedback: the menu offers no command that could only fail.
        QCOMPARE(texts(), (QStringList{"Switch to Home", "Refresh Now", "Settings\u2026", "Quit Tolvane"}));
        trayMenuItems(services, app.popoverEnvironment()).first().action();
        // Choosing a direction also stores the time of the choice; the two are set together here
        // and cleared together by the automatic command.
        QCOMPARE(engine.directionOverride(), std::optional<CommuteDirection>(CommuteDirection::toHome));
        QVERIFY(engine.directionOverrideSetAt());
        // The mock answers at once, so the engine already shows the chosen direction.
        QTRY_COMPARE(engine.direction(), CommuteDirection::toHome);
        // While an override is in force the menu has one more entry, at position 1, which moves
        // "Refresh Now" to 2 and "Settings…" to 3.
        QCOMPARE(texts(), (QStringList{"Switch to Work", "Auto-detect direction", "Refresh Now",
                                       "Settings\u2026", "Quit Tolvane"}));
        // Position 1 is the automatic command only while the override exists, so this has to run
        // before anything else clears it.
        trayMenuItems(services, app.popoverEnvironment())[1].action();
        QVERIFY(!engine.directionOverride());
        QVERIFY(!engine.directionOverrideSetAt());
        // With the override cleared the menu is back to four entries, so position 2 is "Settings…"
        // again; a moment earlier it was "Refresh Now".
        trayMenuItems(services, app.popoverEnvironment())[2].action(); // Settings…
        QVERIFY(fixture.window(SceneIdentifier::preferences));
    }

private:
    // Shared by all tests of this run and removed with the test object, so what the history
    // recorder writes does not outlast it.
    QTemporaryDir m_container;
};

QTEST_MAIN(TolvaneAppTest)
#include "tst_tolvaneapp.moc"
