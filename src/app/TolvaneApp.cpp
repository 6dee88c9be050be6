#include "app/TolvaneApp.h"
#include "platform/system/Clock.h"

#include "app/AppAppearance.h"
#include "app/AppDelegate.h"
#include "app/AppServices.h"
#include "app/DeepLink.h"
#include "app/SceneRegistry.h"
#include "app/Scenes.h"
#include "app/TrayItem.h"
#include "engine/CommuteHistoryRecorder.h"
#include "logging/AnalyticsEvents.h"
#include "logging/DiagnosticsService.h"
#include "model/TrafficMood.h"
#include "platform/storage/AppGroupContainer.h"
#include "platform/storage/FileWriteQueue.h"
#include "platform/system/PositionSource.h"
#include "platform/system/RunEnvironment.h"
#include "providers/LocationManager.h"
#include "providers/MockTrafficProvider.h"
#include "settings/SettingsStore.h"
#include "ui/kit/AccessibleRoles.h"
#include "ui/kit/ButtonKeys.h"
#include "ui/kit/CaptureScene.h"
#include "ui/kit/CompositorWatch.h"
#include "ui/kit/DevDesignOverrides.h"
#include "ui/kit/WindowPlacement.h"
#include "ui/kit/RedrawCoalescer.h"
#include "ui/kit/ViewEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

namespace tolvane {

namespace {

namespace key {
const QString host = QStringLiteral("host");
const QString from = QStringLiteral("from");
} // namespace key

} // namespace

TolvaneApp::TolvaneApp(SettingsStore &settings, LaunchArguments launch, Hooks hooks, QObject *parent)
    : QObject(parent), m_settings(settings), m_launch(std::move(launch)), m_hooks(std::move(hooks)),
      m_delegate(new AppDelegate(this)), m_rootEnvironment(new ViewEnvironment(nullptr, this)),
      m_appearance(new AppAppearance(m_rootEnvironment, this)),
      m_popoverEnvironment(new ViewEnvironment(m_rootEnvironment, this)),
      m_scenes(std::make_unique<SceneRegistry>(m_rootEnvironment))
{
    // Before any window, and before a screen reader has asked for the program's windows.
    AccessibleRoles::install();
    if (!m_hooks.configureDiagnostics)
        m_hooks.configureDiagnostics = [](bool enabled) { DiagnosticsService::shared().configure(enabled); };
    if (!m_hooks.exportScreenshots)
        m_hooks.exportScreenshots = [](const QString &, std::function<void(int)> done) { done(0); };
    if (!m_hooks.terminate)
        m_hooks.terminate = [](int status) { QCoreApplication::exit(status); };
    if (!m_hooks.activate)
        m_hooks.activate = [this] { activate(); };
    if (!m_hooks.makePositionSource)
        m_hooks.makePositionSource = [] { return std::make_unique<QtPositionSource>(); };
    if (m_hooks.services && !m_hooks.engineDependencies.http)
        m_hooks.engineDependencies.http = &m_hooks.services->http;
    Q_ASSERT_X(m_hooks.engineDependencies.http, "TolvaneApp", "the program's session is required");
    start();
}

TolvaneApp::~TolvaneApp()
{
    // The diagnostics service outlives this object: it must not read through it afterwards.
    DiagnosticsService::shared().setLaunchContextSource({});
    // The windows and the tray read the engine: they go first.
    m_tray.reset();
    m_scenes.reset();
}

void TolvaneApp::start()
{
    if (RunEnvironment::isPreviewHost())
        return;

    // A tray program has no main window: closing the last window must not end it.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    if (const auto folder = m_launch.exportScreenshotsFolder()) {
        // Started from the event loop, like a task: start-up does not wait for it.
        QTimer::singleShot(0, this, [this, folder = *folder] {
            m_hooks.exportScreenshots(folder, [this](int status) { m_hooks.terminate(status); });
        });
    }

    const bool normalRun = !m_launch.captureHero() && !m_launch.exportScreenshotsFolder();
    DiagnosticsService::shared().setLaunchContextSource([this] {
        DiagnosticsService::LaunchContext context;
        context.hasMapboxKey = m_settings.effectiveMapboxKey().has_value();
        context.bothCoordinatesKnown = m_settings.effectiveHomeCoordinate().has_value() &&
                                       m_settings.effectiveWorkCoordinate().has_value();
        context.notchEnabled = m_settings.showInNotch();
        context.hasNotch = m_hooks.hasNotch && m_hooks.hasNotch();
        return context;
    });
    m_diagnosticsEnabled = m_settings.diagnosticsEnabled() && m_settings.diagnosticsConsentResolved() && normalRun;
    // The launch signal says whether the key and the addresses are set: it waits for them when
    // they are read later.
    if (m_settings.secretsRead())
        configureDiagnostics();

    // An export run shows no icon: nothing waits for one.
    if (m_launch.exportScreenshotsFolder())
        startBackgroundServices();
}

void TolvaneApp::configureDiagnostics()
{
    if (m_diagnosticsConfigured)
        return;
    m_diagnosticsConfigured = true;
    m_hooks.configureDiagnostics(m_diagnosticsEnabled);
}

void TolvaneApp::startBackgroundServices()
{
    if (m_backgroundServicesStarted)
        return;
    m_backgroundServicesStarted = true;
    if (m_hooks.startUpdater)
        m_hooks.startUpdater();
    if (m_hooks.startLifecycleObserver)
        m_hooks.startLifecycleObserver();
}

void TolvaneApp::onTrayShown()
{
    // A preview host runs no start-up at all.
    if (!RunEnvironment::isPreviewHost())
        configureDiagnostics();
    onLabelAppeared();
    if (!RunEnvironment::isPreviewHost())
        startBackgroundServices();
    // Once the start-up's own work has run and the loop has nothing else to do (a zero timer runs
    // when the loop is idle), so the icon never waits for it and the first click only shows it.
    QTimer::singleShot(0, this, [this] {
        if (m_tray)
            m_tray->preparePopover();
    });
    // The location service is looked for after that (its plugin, a system-bus question): the
    // settings show whether there is one, and the first fix would look for it anyway.
    QTimer::singleShot(0, this, [this] {
        if (m_positionSource)
            m_positionSource->prepare();
    });
}

CommuteViewModel &TolvaneApp::viewModel()
{
    if (!m_viewModel) {
        m_positionSource = m_hooks.makePositionSource();
        m_locationManager = std::make_unique<LocationManager>(*m_positionSource);
        m_viewModel =
            std::make_unique<CommuteViewModel>(m_settings, *m_locationManager, nullptr,
                                               &CommuteHistoryRecorder::shared(), m_hooks.engineDependencies);
    }
    return *m_viewModel;
}

std::shared_ptr<MockTrafficProvider> TolvaneApp::mockProviderPointer()
{
    if (!m_mockProvider)
        m_mockProvider = std::make_shared<MockTrafficProvider>();
    return m_mockProvider;
}

MockTrafficProvider &TolvaneApp::mockProvider()
{
    return *mockProviderPointer();
}

DevDesignOverrides &TolvaneApp::designOverrides()
{
    if (!m_designOverrides)
        m_designOverrides = std::make_unique<DevDesignOverrides>();
    return *m_designOverrides;
}

const SceneServices &TolvaneApp::services()
{
    if (!m_services) {
        AppServices *const program = m_hooks.services;
        m_services.reset(new SceneServices{
            viewModel(), m_settings, mockProvider(), designOverrides(),
            m_hooks.engineDependencies.clock ? *m_hooks.engineDependencies.clock : Clock::system(),
            *m_hooks.engineDependencies.http, m_hooks.engineDependencies.servers,
            program ? &program->baseMap : nullptr, program ? &program->updater.controller() : nullptr});
    }
    return *m_services;
}

CompositorWatch &TolvaneApp::compositor()
{
    if (!m_compositor)
        m_compositor = new CompositorWatch(this);
    return *m_compositor;
}

void TolvaneApp::showScenes()
{
    if (m_tray)
        return;
    applyAppAppearance();
    m_popoverEnvironment->setDevDesignOverrides(&designOverrides());
    m_popoverEnvironment->setOpenPreferencesWindow([this] { openPreferencesFromView(); });
    m_popoverEnvironment->setOpenMapWindow([this] { openMapWindowFromView(); });
    m_popoverEnvironment->setOpenFeedbackWindow([this] { openFeedbackFromView(); });

    registerScenes(
        *m_scenes, services(),
        [this](ViewEnvironment *environment) {
            environment->setOpenFeedbackWindow([this] { openFeedbackFromView(); });
        },
        // The map's only way on while no addresses are set is "Open Settings…".
        [this](ViewEnvironment *environment) {
            environment->setOpenPreferencesWindow([this] { openPreferencesFromView(); });
        });
    applyTaskbarPolicy();

    m_tray = std::make_unique<TrayItem>(
        m_popoverEnvironment,
        [this](ViewEnvironment *environment) { return makePopoverContent(services(), environment); },
        compositor());
    m_tray->setMenuItems([this] { return trayMenuItems(services(), m_popoverEnvironment); });
    m_tray->setOpenEntryText(
        [this] { return trayOpenEntryText(viewModel().menuBarText(), viewModel().direction()); });
    m_tray->setDesktopScheme([this] { return m_appearance->desktopScheme(); });
    connect(m_appearance, &AppAppearance::desktopSchemeChanged, m_tray.get(), &TrayItem::desktopSchemeChanged);

    // The label's reactions: the theme and the taskbar setting act at once, the label follows the engine.
    connect(&m_settings, &SettingsStore::themeChanged, this, &TolvaneApp::applyAppAppearance);
    connect(&m_settings, &SettingsStore::showDockIconChanged, this, &TolvaneApp::applyTaskbarPolicy);
    auto *labelCoalescer = new RedrawCoalescer([this] { refreshLabel(); }, this);
    CommuteViewModel &engine = viewModel();
    labelCoalescer->watch(&engine, &CommuteViewModel::currentResultChanged);
    labelCoalescer->watch(&engine, &CommuteViewModel::moodChanged);
    labelCoalescer->watch(&engine, &CommuteViewModel::notchActiveChanged);
    refreshLabel();

    m_tray->show();
    if (m_settings.secretsRead()) {
        onTrayShown();
        return;
    }
    // The secrets are read in one batch on the secret store's worker while the icon is drawn and
    // embedded; the rest of the start (the first refresh above all, which needs the addresses and
    // the key) follows their arrival.
    connect(&m_settings, &SettingsStore::secretsReadFinished, this, &TolvaneApp::onTrayShown,
            Qt::SingleShotConnection);
    m_settings.readSecretsInBackground();
}

void TolvaneApp::refreshLabel()
{
    if (m_tray)
        m_tray->setLabel(viewModel().menuBarLabelText(), viewModel().menuBarText());
}

void TolvaneApp::applyAppAppearance()
{
    // Capture mode follows the desktop, whatever the theme says.
    m_appearance->apply(isCaptureActive() ? AppTheme::system : m_settings.theme());
}

void TolvaneApp::applyTaskbarPolicy()
{
    m_scenes->setShowsInTaskbar(m_settings.showDockIcon());
}

void TolvaneApp::onLabelAppeared()
{
    if (RunEnvironment::isPreviewHost())
        return;
    if (isCaptureActive()) {
        startCaptureScene();
        return;
    }
    // An export run renders sample data and ends: it polls nothing, and the user's windows, island
    // and snapshot are not its business.
    if (m_launch.exportScreenshotsFolder())
        return;
    if (m_hasCheckedFirstLaunch)
        return;
    m_hasCheckedFirstLaunch = true;

    removeLegacyHistoryFile();
    viewModel().startPolling();
    applyAppAppearance();
    m_appearance->followReducedMotion();
    applyTaskbarPolicy();

    m_delegate->setOnReopen([this] {
        openScene(SceneIdentifier::trafficMap);
        m_hooks.activate();
    });
    m_delegate->setOnSettingsShortcut([this] {
        openScene(SceneIdentifier::preferences);
        m_hooks.activate();
    });
    m_delegate->setOnOpenURL([this](const QString &url) { handleDeepLink(url); });
    m_delegate->installSettingsShortcut();
    ButtonKeys::installReturnPresses(this);

    if (m_hooks.startNotchController)
        m_notchController = m_hooks.startNotchController(viewModel(), m_settings, compositor());

    if (!m_settings.effectiveHomeCoordinate() || !m_settings.effectiveWorkCoordinate()) {
        openScene(SceneIdentifier::preferences);
        m_hooks.activate();
    }
}

void TolvaneApp::removeLegacyHistoryFile()
{
    const QString container = AppGroupContainer::location();
    if (container.isEmpty())
        return;
    const QString path = QDir(container).filePath(kLegacyHistoryFile);
    // Off the main thread, on the file writer that runs anyway (a pooled thread would be made for it
    // alone and wake once more to end); whatever happens is of no interest.
    FileWriteQueue::shared().run([path] { QFile::remove(path); });
}

void TolvaneApp::startCaptureScene()
{
    CaptureScene::pinClock();
    setPinnedPhraseIndex(0);
    applyAppAppearance();

    MockTrafficProvider &mock = mockProvider();
    mock.setTravelTimeMinutes(59);
    mock.setNormalTimeMinutes(31);
    mock.setLastUpdatedMinutesAgo(3);
    mock.setIncludeCongestion(true);
    mock.setIncludeIncidents(false);
    mock.setAlternateRouteCount(1);
    mock.setAlternateDelayMinutes(8);

    CommuteViewModel &engine = viewModel();
    engine.enableDevMode(mockProviderPointer());
    const RouteResult result = mock.makeResult();
    engine.applyForcedState({.currentResult = result,
                             .direction = CommuteDirection::toWork,
                             .consecutiveFailures = 0,
                             .isLoading = false,
                             .lastUpdated = result.fetchedAt});
    engine.reconcileSelection();
    engine.updateMood();
}

void TolvaneApp::handleDeepLink(const QString &url)
{
    const auto link = DeepLink::parse(url);
    if (!link)
        return;
    DiagnosticsService &diagnostics = DiagnosticsService::shared();
    diagnostics.breadcrumb(kDeepLinkReceivedLine, LogLevel::info, LogCategory::ui,
                           {{key::host, LoggableValue::publicValue(link->host)},
                            {key::from, LoggableValue::publicValue(link->reportedSource())}});
    if (link->from == DeepLink::kWidgetSource)
        diagnostics.trackFeatureUsed(AnalyticsFeature::widgetOpened);
    m_hooks.activate();
    if (link->host == DeepLink::kMapHost)
        openScene(SceneIdentifier::trafficMap);
    else if (link->host == DeepLink::kPreferencesHost)
        openScene(SceneIdentifier::preferences);
}

void TolvaneApp::reopen()
{
    const bool visible = m_scenes->hasVisibleWindow() || (m_tray && m_tray->isPopoverOpen());
    m_delegate->applicationShouldHandleReopen(visible);
}

void TolvaneApp::openPreferencesFromView()
{
    DiagnosticsService &diagnostics = DiagnosticsService::shared();
    diagnostics.log(kPreferencesOpenedLine, LogLevel::info, LogCategory::ui);
    diagnostics.signal(AnalyticsEvent::preferencesOpened);
    openScene(SceneIdentifier::preferences);
    m_hooks.activate();
}

void TolvaneApp::openMapWindowFromView()
{
    DiagnosticsService &diagnostics = DiagnosticsService::shared();
    diagnostics.trackFeatureUsed(AnalyticsFeature::detachedMap);
    diagnostics.log(kMapWindowOpenedLine, LogLevel::info, LogCategory::ui);
    diagnostics.signal(AnalyticsEvent::mapWindowOpened);
    openScene(SceneIdentifier::trafficMap);
    m_hooks.activate();
}

void TolvaneApp::openFeedbackFromView()
{
    DiagnosticsService::shared().log(kFeedbackOpenedLine, LogLevel::info, LogCategory::ui);
    openScene(SceneIdentifier::feedback);
    m_hooks.activate();
}

void TolvaneApp::openScene(const QString &identifier)
{
    // A window opened from the popover replaces it, as a click elsewhere would, and opens where the
    // popover was (one opened from a window opens over that window).
    std::optional<QRect> openerFrame;
    if (m_tray && m_tray->popover() && m_tray->popover()->isVisible()) {
        openerFrame = WindowPlacement::openerFrame(m_tray->popover());
        m_tray->popover()->hide();
    }
    m_scenes->open(identifier, openerFrame);
}

void TolvaneApp::activate()
{
    if (QApplication::activeWindow())
        return;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->isWindow() && !(window->windowType() == Qt::Popup)) {
            window->raise();
            window->activateWindow();
            return;
        }
    }
}

} // namespace tolvane
