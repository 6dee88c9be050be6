#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/IslandHooks.h"
#include "app/LaunchArguments.h"
#include "app/SingleInstance.h"
#include "app/TolvaneApp.h"
#include "diagnostics/AppLifecycleObserver.h"
#include "diagnostics/AppUpdater.h"
#include "logging/DiagnosticsService.h"
#include "platform/net/ServerAddresses.h"
#include "platform/storage/UserDefaults.h"
#include "platform/storage/WidgetCenter.h"
#include "platform/system/ApplicationIdentifier.h"
#include "platform/system/BundleInfo.h"
#include "platform/system/Clock.h"
#include "platform/system/PowerEvents.h"
#include "platform/system/SystemTimeEvents.h"
#include "settings/SettingsStore.h"
#include "settings/TransientSettings.h"
#include "ui/devtools/ScreenshotExporter.h"
#include "ui/maps/BaseMap.h"

#include <QApplication>
#include <QThreadPool>

#include <cstdio>
#include <expected>
#include <memory>
#include <optional>

using namespace tolvane;

int main(int argc, char **argv)
{
    // Set before any pattern runs: the log's scrubbing patterns run on short lines, where compiling
    // them to machine code gains little and keeps about 350 kB of code pages for the program's life.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT"))
        qputenv("QT_ENABLE_REGEXP_JIT", "0");
    // Read before QApplication takes the options it knows out of the list.
    const LaunchArguments launch = LaunchArguments::fromArgv(argc, argv);
    // Usage and version need no display and never reach a running Tolvane.
    const CommandLine commandLine = CommandLine::parse(launch.arguments);
    switch (commandLine.action) {
    case CommandLine::Action::help:
        std::fputs(qPrintable(CommandLine::usage()), stdout);
        return 0;
    case CommandLine::Action::version:
        std::fputs(qPrintable(CommandLine::versionLine(
                       BundleInfo::main().string(BundleInfo::kShortVersionKey).value_or(QString()))),
                   stdout);
        return 0;
    case CommandLine::Action::error:
        std::fprintf(stderr, "tolvane: %s\n\n%s", qPrintable(commandLine.error),
                     qPrintable(CommandLine::usage()));
        return CommandLine::kUsageErrorStatus;
    case CommandLine::Action::run:
        break;
    }
    // The folder an export was told to draw into takes the pictures or is refused now, before
    // anything starts.
    QString exportFolder;
    if (commandLine.exportFolder && !commandLine.exportFolder->isEmpty()) {
        const std::expected<QString, QString> folder =
            ScreenshotExporter::prepareOutputFolder(*commandLine.exportFolder);
        if (!folder) {
            std::fprintf(stderr, "tolvane: cannot export into \"%s\": %s\n",
                         qPrintable(*commandLine.exportFolder), qPrintable(folder.error()));
            return CommandLine::kUsageErrorStatus;
        }
        exportFolder = *folder;
    }

    IslandHooks::choosePlatform();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvane"));
    QApplication::setApplicationVersion(
        BundleInfo::main().string(BundleInfo::kShortVersionKey).value_or(QString()));
    QApplication::setOrganizationDomain(QStringLiteral("tolvane.app"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kApplicationIdentifier));
    // Qt's raster engine hands the rows of a large fill to the global pool's threads, one thread per
    // 64 rows. For the popover's few hundred rows the hand-over (and the waiting for every thread on a
    // busy machine) costs more than the fill, and each thread keeps a stack and a heap arena: one
    // thread does them all.
    QThreadPool::globalInstance()->setMaxThreadCount(1);

    // An export run shows nothing and ends by itself: it runs beside the user's Tolvane, not in it.
    const bool exportRun = commandLine.exportFolder.has_value();
    SingleInstance instance;
    switch (exportRun ? SingleInstance::Role::primary : instance.start()) {
    case SingleInstance::Role::secondary:
        // Another launch runs already: it takes this launch's links (or reopens) and this one ends.
        if (!instance.forward(SingleInstance::messagesForLaunch(commandLine.links))) {
            std::fputs("Tolvane is running but does not answer.\n", stderr);
            return 1;
        }
        return 0;
    case SingleInstance::Role::unavailable:
        DiagnosticsService::shared().log(
            QStringLiteral("single instance unavailable"), LogLevel::notice, LogCategory::lifecycle,
            {{QStringLiteral("reason"), LoggableValue::publicValue(instance.unavailableReason())}});
        break;
    case SingleInstance::Role::primary:
        break;
    }

    // Sleep and wake, from the system bus: connected when the island or the lifecycle observer
    // first needs them, after the tray icon is up (the icon needs neither).
    std::unique_ptr<DBusPowerEvents> powerEvents;
    const auto power = [&powerEvents]() -> PowerEvents & {
        if (!powerEvents)
            powerEvents = std::make_unique<DBusPowerEvents>();
        return *powerEvents;
    };
    // Logs sleep, wake and termination, and counts the placed widgets once; started last in start-up.
    std::unique_ptr<AppLifecycleObserver> lifecycleObserver;
    TolvaneApp::Hooks hooks;
    hooks.startLifecycleObserver = [&lifecycleObserver, power] {
        lifecycleObserver = std::make_unique<AppLifecycleObserver>(power(), WidgetCenter::shared());
        lifecycleObserver->start();
    };
    hooks.startUpdater = [] { AppUpdater::shared().controller().startUpdater(); };
    LocalSystemTimeEvents timeEvents;
    hooks.startNotchController = [power, &timeEvents](CommuteViewModel &viewModel, SettingsStore &settings) {
        return IslandHooks::startNotchController(viewModel, settings, &power(), &timeEvents);
    };
    hooks.hasNotch = IslandHooks::hasNotch;
    // The routing and geocoding servers are read once, here; whatever asks them is handed them.
    hooks.engineDependencies.servers = ServerAddresses::fromDefaults(UserDefaults::standard());
    hooks.exportScreenshots = [exportFolder, widgets = commandLine.widgetShotsFolder](
                                  const QString &, std::function<void()> done) {
        ScreenshotExporter::startExport(exportFolder, widgets, std::move(done));
    };

    // An export run draws sample data and ends: its settings keep nothing, so the user's stored
    // settings, secrets and settings export stay as they were.
    std::optional<TransientSettings> exportSettings;
    if (exportRun)
        exportSettings.emplace(Clock::system());
    SettingsStore &settings = exportSettings ? exportSettings->store() : SettingsStore::shared();

    // Route maps draw the base map from here on: the tile server the defaults name, else Mapbox with
    // the access key in effect, else OpenStreetMap. An export draws on the program's own sample map
    // and reaches no server.
    if (exportRun)
        BaseMap::shared().set(TileSource::sample(), nullptr);
    else
        BaseMap::shared().follow(settings, UserDefaults::standard());

    TolvaneApp app(settings, launch, std::move(hooks));
    IslandHooks::routeOwnLinks(app.delegate());
    QObject::connect(&instance, &SingleInstance::messageReceived, &app, [&app](const QString &message) {
        if (message == SingleInstance::kReopenMessage)
            app.reopen();
        else
            app.delegate().openUrls({message});
    });
    // This launch's own links wait for the wiring of the first appearance, like any early link.
    app.delegate().openUrls(commandLine.links);
    if (!exportRun)
        app.showScenes();
    return QApplication::exec();
}
