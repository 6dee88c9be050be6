#include "app/AppDelegate.h"
#include "app/AppServices.h"
#include "app/CommandLine.h"
#include "app/IslandHooks.h"
#include "app/LaunchArguments.h"
#include "app/SingleInstance.h"
#include "app/TolvaneApp.h"
#include "diagnostics/AppLifecycleObserver.h"
#include "logging/DiagnosticsService.h"
#include "platform/net/ServerAddresses.h"
#include "platform/net/TileCache.h"
#include "platform/storage/UserDefaults.h"
#include "platform/storage/WidgetCenter.h"
#include "platform/system/ApplicationIdentifier.h"
#include "platform/system/BundleInfo.h"
#include "platform/system/Clock.h"
#include "platform/system/PowerEvents.h"
#include "platform/system/SystemTimeEvents.h"
#include "settings/SettingsStore.h"
#include "settings/TransientSettings.h"
#include "ui/devtools/ExportFolder.h"
#include "ui/devtools/ScreenshotExporter.h"
#include "ui/kit/TextScaledStyle.h"

#include <QApplication>
#include <QThreadPool>

#include <cstdio>
#include <expected>
#include <memory>
#include <optional>

using namespace tolvane;

namespace {

// Usage, version and a command-line error need no display and never reach a running Tolvane: the
// exit status, or none for a run.
std::optional<int> answerWithoutDisplay(const CommandLine &commandLine)
{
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
    return std::nullopt;
}

// The folder an export was told to draw into takes the pictures or is refused now, before anything
// starts: its absolute path (empty: the per-user working folder), or the exit status.
std::expected<QString, int> exportFolderOf(const CommandLine &commandLine)
{
    if (!commandLine.exportFolder || commandLine.exportFolder->isEmpty())
        return QString();
    const std::expected<QString, QString> folder =
        ExportFolder::prepareOutputFolder(*commandLine.exportFolder);
    if (!folder) {
        std::fprintf(stderr, "tolvane: cannot export into \"%s\": %s\n",
                     qPrintable(*commandLine.exportFolder), qPrintable(folder.error()));
        return std::unexpected(CommandLine::kUsageErrorStatus);
    }
    return *folder;
}

void nameApplication()
{
    QApplication::setApplicationName(QStringLiteral("Tolvane"));
    QApplication::setApplicationVersion(
        BundleInfo::main().string(BundleInfo::kShortVersionKey).value_or(QString()));
    QApplication::setOrganizationDomain(QStringLiteral("tolvane.app"));
    // Again over a style chosen on the command line or through QT_STYLE_OVERRIDE, which Qt puts in
    // place after the kit's own start-up installed it.
    TextScaledStyle::install();
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kApplicationIdentifier));
    // Qt's raster engine hands the rows of a large fill to the global pool's threads, one thread per
    // 64 rows. For the popover's few hundred rows the hand-over (and the waiting for every thread on a
    // busy machine) costs more than the fill, and each thread keeps a stack and a heap arena: one
    // thread does them all. It is kept once made: an expiring thread wakes the idle program once more
    // to end, and the next large fill (the popover's next opening) would make it again.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
}

// How an export run ends: one that drew nothing because its folder was refused (the log line before
// says why) fails as a refused named folder does.
int exportStatus(ScreenshotExporter::ExportOutcome outcome)
{
    if (outcome == ScreenshotExporter::ExportOutcome::ran)
        return 0;
    std::fputs("tolvane: no pictures drawn: the folder was refused (see above); remove what stands there "
               "or name another folder after --export-screenshots\n",
               stderr);
    return CommandLine::kUsageErrorStatus;
}

// This launch's place beside another one: the exit status when it ends here (another launch runs
// and takes its links), none when it goes on. An export run shows nothing and ends by itself: it
// runs beside the user's Tolvane, not in it.
std::optional<int> takeInstanceRole(SingleInstance &instance, bool exportRun, const CommandLine &commandLine)
{
    switch (exportRun ? SingleInstance::Role::primary : instance.start()) {
    case SingleInstance::Role::secondary:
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
    return std::nullopt;
}

// What start-up hands to the subsystems and keeps for the run: sleep and wake from the system bus
// (connected when the island or the lifecycle observer first needs them, after the tray icon is
// up: the icon needs neither), the time events, and the lifecycle observer, which logs sleep, wake
// and termination and counts the placed widgets once; it starts last.
struct StartUpParts {
    std::unique_ptr<DBusPowerEvents> powerEvents;
    std::unique_ptr<AppLifecycleObserver> lifecycleObserver;
    LocalSystemTimeEvents timeEvents;

    PowerEvents &power()
    {
        if (!powerEvents)
            powerEvents = std::make_unique<DBusPowerEvents>();
        return *powerEvents;
    }

    TolvaneApp::Hooks hooks(AppServices &services, const QString &exportFolder,
                            const CommandLine &commandLine)
    {
        TolvaneApp::Hooks hooks;
        hooks.services = &services;
        hooks.startLifecycleObserver = [this] {
            lifecycleObserver = std::make_unique<AppLifecycleObserver>(power(), WidgetCenter::shared());
            lifecycleObserver->start();
        };
        hooks.startUpdater = [&services] { services.updater.controller().startUpdater(); };
        hooks.startNotchController = [this, &services](CommuteViewModel &viewModel, SettingsStore &settings,
                                                       CompositorWatch &compositor) {
            return IslandHooks::startNotchController(viewModel, settings, compositor, &power(), &timeEvents,
                                                     &services.baseMap);
        };
        hooks.hasNotch = IslandHooks::hasNotch;
        // The routing and geocoding servers are read once, here; whatever asks them is handed them.
        hooks.engineDependencies.servers = ServerAddresses::fromDefaults(services.defaults);
        hooks.exportScreenshots =
            [exportFolder, widgets = commandLine.widgetShotsFolder,
             defaultsPath = services.defaults.filePath()](const QString &, std::function<void(int)> done) {
                auto finish = [done = std::move(done)](ScreenshotExporter::ExportOutcome outcome) {
                    done(exportStatus(outcome));
                };
                ScreenshotExporter::startExport(exportFolder, widgets, defaultsPath, std::move(finish));
            };
        return hooks;
    }
};

// Route maps draw the base map from here on: the tile server the defaults name, else Mapbox with the
// access key in effect, else OpenStreetMap. An export draws on the program's own sample map and
// reaches no server.
void startBaseMap(AppServices &services, SettingsStore &settings, bool exportRun)
{
    if (exportRun)
        services.baseMap.set(TileSource::sample(), nullptr);
    else
        services.baseMap.follow(settings, services.defaults, services.tileCache);
}

void routeLaunches(TolvaneApp &app, SingleInstance &instance, const CommandLine &commandLine)
{
    IslandHooks::routeOwnLinks(app.delegate());
    QObject::connect(&instance, &SingleInstance::messageReceived, &app, [&app](const QString &message) {
        if (message == SingleInstance::kReopenMessage)
            app.reopen();
        else
            app.delegate().openUrls({message});
    });
    // This launch's own links wait for the wiring of the first appearance, like any early link.
    app.delegate().openUrls(commandLine.links);
}

} // namespace

int main(int argc, char **argv)
{
    // Set before any pattern runs: the log's scrubbing patterns run on short lines, where compiling
    // them to machine code gains little and keeps about 350 kB of code pages for the program's life.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT"))
        qputenv("QT_ENABLE_REGEXP_JIT", "0");
    // Read before QApplication takes the options it knows out of the list.
    const LaunchArguments launch = LaunchArguments::fromArgv(argc, argv);
    const CommandLine commandLine = CommandLine::parse(launch.arguments);
    if (const std::optional<int> status = answerWithoutDisplay(commandLine))
        return *status;
    const std::expected<QString, int> exportFolder = exportFolderOf(commandLine);
    if (!exportFolder)
        return exportFolder.error();

    IslandHooks::choosePlatform();
    QApplication application(argc, argv);
    nameApplication();

    const bool exportRun = commandLine.exportFolder.has_value();
    SingleInstance instance;
    if (const std::optional<int> status = takeInstanceRole(instance, exportRun, commandLine))
        return *status;

    // An export run draws sample data and ends: its settings keep nothing, so the user's stored
    // settings, secrets and settings export stay as they were.
    UserDefaults &defaults = UserDefaults::standard();
    std::optional<TransientSettings> exportSettings;
    if (exportRun)
        exportSettings.emplace(Clock::system(), defaults.filePath());
    SettingsStore &settings = exportSettings ? exportSettings->store() : SettingsStore::shared();

    AppServices services(defaults, settings, Clock::system(), TileCache::defaultDirectory());
    startBaseMap(services, settings, exportRun);
    StartUpParts parts;
    TolvaneApp app(settings, launch, parts.hooks(services, *exportFolder, commandLine));
    routeLaunches(app, instance, commandLine);
    if (!exportRun)
        app.showScenes();
    return QApplication::exec();
}
