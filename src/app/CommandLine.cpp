#include "app/CommandLine.h"

#include "platform/system/ToolkitOptions.h"
#include "ui/devtools/ScreenshotExporter.h"
#include "ui/kit/CaptureScene.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace tolvane {

namespace {

const QString kHelp = QStringLiteral("help");
const QString kVersion = QStringLiteral("version");

QString optionName(const QString &flag)
{
    return flag.mid(2);
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    const QString exportOption = optionName(ScreenshotExporter::kExportFlag);
    QCommandLineParser parser;
    // "-platform xcb" is one option with a value, as the toolkit reads it, not eight letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption({{QStringLiteral("h"), kHelp}, QString()});
    parser.addOption({{QStringLiteral("v"), kVersion}, QString()});
    parser.addOption({exportOption, QString(), QStringLiteral("folder")});
    parser.addOption({optionName(ScreenshotExporter::kWidgetShotsFlag), QString(), QStringLiteral("folder")});
    parser.addOption({optionName(CaptureScene::kCaptureHeroFlag), QString()});
    addToolkitOptions(parser);

    // The export's folder may be left out when the flag comes last: the default folder is meant.
    QStringList line = QStringList{QStringLiteral("tolvane")} + arguments;
    if (!arguments.isEmpty() && arguments.last() == ScreenshotExporter::kExportFlag)
        line.append(ScreenshotExporter::kDefaultOutputFolder);
    if (!parser.parse(line))
        return {Action::error, parser.errorText()};

    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    for (const QString &argument : parser.positionalArguments()) {
        if (!scheme.match(argument).hasMatch())
            return {Action::error, QStringLiteral("\"%1\" is not a link such as tolvane://map").arg(argument)};
    }
    if (parser.isSet(kHelp))
        return {Action::help, {}};
    if (parser.isSet(kVersion))
        return {Action::version, {}};
    return {};
}

QString CommandLine::usage()
{
    return QStringLiteral(
        "Usage: tolvane [LINK...]\n"
        "       tolvane --export-screenshots [FOLDER] [--widget-shots FOLDER]\n"
        "       tolvane --help | --version\n"
        "\n"
        "Shows the drive time between home and work in the panel's tray.\n"
        "\n"
        "  LINK                         a Tolvane link, handed to the running Tolvane:\n"
        "                               tolvane://map opens the traffic map,\n"
        "                               tolvane://preferences opens the settings\n"
        "  --export-screenshots FOLDER  draw the marketing pictures into FOLDER and end\n"
        "                               (default: %1)\n"
        "  --widget-shots FOLDER        with the export: widget images to frame\n"
        "  -h, --help                   print this text\n"
        "  -v, --version                print the version\n")
        .arg(ScreenshotExporter::kDefaultOutputFolder);
}

QString CommandLine::versionLine(const QString &version)
{
    return QStringLiteral("Tolvane %1\n").arg(version);
}

} // namespace tolvane
