#include "app/LaunchArguments.h"

#include "app/CommandLine.h"
#include "ui/kit/CaptureScene.h"

namespace tolvane {

LaunchArguments LaunchArguments::fromArgv(int argc, char **argv)
{
    LaunchArguments launch;
    for (int i = 1; i < argc; ++i)
        launch.arguments.append(QString::fromLocal8Bit(argv[i]));
    return launch;
}

bool LaunchArguments::captureHero() const
{
    return CaptureScene::isCaptureFlagIn(arguments);
}

std::optional<QString> LaunchArguments::exportScreenshotsFolder() const
{
    return CommandLine::parse(arguments).exportFolder;
}

std::optional<QString> LaunchArguments::widgetShotsFolder() const
{
    return CommandLine::parse(arguments).widgetShotsFolder;
}

QStringList LaunchArguments::links() const
{
    return CommandLine::parse(arguments).links;
}

} // namespace tolvane
