#include "app/CommandLine.h"

#include "platform/system/ToolkitOptions.h"
#include "ui/devtools/ExportFolder.h"
#include "ui/devtools/ScreenshotExporter.h"
#include "ui/kit/CaptureScene.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace tolvane {

namespace {

const QString kHelp = QStringLiteral("help");
const QString kVersion = QStringLiteral("version");
// Stands for "no folder named" after a bare export flag; no launch argument can hold it.
const QString kNoFolder = QString(QChar(0));

QString optionName(const QString &flag)
{
    return flag.mid(2);
}

// The export's folder may be left out: the bare flag, last or followed by another option, gets a
// value no argument can have, so that the parser never takes the next option for the folder.
QStringList withFolderMarks(const QStringList &arguments)
{
    const QString exportOption = optionName(ScreenshotExporter::kExportFlag);
    QStringList line;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--")) {
            line.append(arguments.mid(i));
            break;
        }
        const bool bareFlag = argument == QLatin1String("--") + exportOption ||
                              argument == QLatin1String("-") + exportOption;
        if (bareFlag && (i + 1 >= arguments.size() || arguments[i + 1].startsWith(u'-')))
            line.append(argument + u'=' + kNoFolder);
        else
            line.append(argument);
    }
    return line;
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    const QString exportOption = optionName(ScreenshotExporter::kExportFlag);
    const QString widgetShotsOption = optionName(ScreenshotExporter::kWidgetShotsFlag);
    QCommandLineParser parser;
    // "-platform xcb" is one option with a value, as the toolkit reads it, not eight letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption({{QStringLiteral("h"), kHelp}, QString()});
    parser.addOption({{QStringLiteral("v"), kVersion}, QString()});
    parser.addOption({exportOption, QString(), QStringLiteral("folder")});
    parser.addOption({widgetShotsOption, QString(), QStringLiteral("folder")});
    parser.addOption({optionName(CaptureScene::kCaptureHeroFlag), QString()});
    addToolkitOptions(parser);

    if (!parser.parse(QStringList{QStringLiteral("tolvane")} + withFolderMarks(arguments)))
        return {Action::error, parser.errorText()};

    CommandLine line;
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    for (const QString &argument : parser.positionalArguments()) {
        if (!scheme.match(argument).hasMatch())
            return {Action::error, QStringLiteral("\"%1\" is not a link such as tolvane://map").arg(argument)};
        line.links.append(argument);
    }
    if (parser.isSet(kHelp))
        return {Action::help};
    if (parser.isSet(kVersion))
        return {Action::version};
    // An empty value ("--widget-shots=") names no folder: refused rather than guessed at.
    if (parser.isSet(exportOption)) {
        const QString folder = parser.values(exportOption).constFirst();
        if (folder.isEmpty())
            return {Action::error, QStringLiteral("--export-screenshots= names no folder")};
        line.exportFolder = folder == kNoFolder ? QString() : folder;
    }
    if (parser.isSet(widgetShotsOption)) {
        line.widgetShotsFolder = parser.values(widgetShotsOption).constFirst();
        if (line.widgetShotsFolder->isEmpty())
            return {Action::error, QStringLiteral("--widget-shots= names no folder")};
    }
    if (line.widgetShotsFolder && !line.exportFolder)
        return {Action::error, QStringLiteral("--widget-shots goes with --export-screenshots")};
    return line;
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
        "  LINK                           a Tolvane link, handed to the running Tolvane:\n"
        "                                 tolvane://map opens the traffic map,\n"
        "                                 tolvane://preferences opens the settings\n"
        "  --export-screenshots [FOLDER]  draw the marketing pictures from sample data,\n"
        "                                 without the network, into FOLDER (made when\n"
        "                                 missing) and end; without FOLDER into\n"
        "                                 %1 (emptied first)\n"
        "  --widget-shots FOLDER          with the export: copy the widget images of FOLDER\n"
        "                                 beside the pictures and compose the store frames\n"
        "  -h, --help                     print this text\n"
        "  -v, --version                  print the version\n"
        "\n"
        "An option's value may also follow it after \"=\" (--widget-shots=FOLDER).\n")
        .arg(ExportFolder::defaultFolderDescription());
}

QString CommandLine::versionLine(const QString &version)
{
    return QStringLiteral("Tolvane %1\n").arg(version);
}

} // namespace tolvane
