#include "app/LaunchArguments.h"

#include "ui/devtools/ScreenshotExporter.h"
#include "ui/kit/CaptureScene.h"

#include <QRegularExpression>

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
    return ScreenshotExporter::outputDirectoryFromArgs(arguments);
}

QStringList LaunchArguments::links() const
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    const qsizetype flag = arguments.indexOf(kExportScreenshotsFlag);
    QStringList links;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (flag >= 0 && i == flag + 1)
            continue;
        if (scheme.match(arguments[i]).hasMatch())
            links.append(arguments[i]);
    }
    return links;
}

} // namespace tolvane
