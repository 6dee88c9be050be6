#include "widget/WidgetCommandLine.h"

#include "platform/system/ToolkitOptions.h"

#include <QCommandLineParser>

namespace tolvane {

namespace {

const QString kHelp = QStringLiteral("help");
const QString kVersion = QStringLiteral("version");
const QString kAdd = QStringLiteral("add");
const QString kRenderPng = QStringLiteral("render-png");

std::expected<WidgetFamily, QString> familyValue(const QString &option, const QString &name)
{
    if (name.isEmpty())
        return std::unexpected(QStringLiteral("--%1 needs a size: small, medium or large").arg(option));
    if (const auto family = widgetFamilyFromName(name))
        return *family;
    return std::unexpected(QStringLiteral("unknown size \"%1\": small, medium or large").arg(name));
}

} // namespace

std::expected<WidgetCommand, QString> parseWidgetCommand(const QStringList &arguments)
{
    QCommandLineParser parser;
    // "-platform xcb" is one option with a value, as the toolkit reads it, not seven letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption({{QStringLiteral("h"), kHelp}, QString()});
    parser.addOption({{QStringLiteral("v"), kVersion}, QString()});
    parser.addOption({kAdd, QString(), QStringLiteral("size")});
    parser.addOption({kRenderPng, QString(), QStringLiteral("size")});
    addToolkitOptions(parser);
    if (!parser.parse(QStringList{QStringLiteral("tolvane-widget")} + arguments))
        return std::unexpected(parser.errorText());

    const QStringList rest = parser.positionalArguments();
    const bool add = parser.isSet(kAdd);
    const bool render = parser.isSet(kRenderPng);
    const int actions = int(parser.isSet(kHelp)) + int(parser.isSet(kVersion)) + int(add) + int(render);
    if (actions > 1)
        return std::unexpected(QStringLiteral("--help, --version, --add and --render-png go alone"));
    if (parser.isSet(kHelp) || parser.isSet(kVersion)) {
        if (!rest.isEmpty())
            return std::unexpected(QStringLiteral("unknown argument \"%1\"").arg(rest.first()));
        return WidgetCommand{parser.isSet(kHelp) ? WidgetCommand::Action::help : WidgetCommand::Action::version};
    }
    if (add) {
        const auto family = familyValue(kAdd, parser.value(kAdd));
        if (!family)
            return std::unexpected(family.error());
        if (!rest.isEmpty())
            return std::unexpected(QStringLiteral("--add takes one size"));
        return WidgetCommand{WidgetCommand::Action::add, *family};
    }
    if (render) {
        const auto family = familyValue(kRenderPng, parser.value(kRenderPng));
        if (!family)
            return std::unexpected(family.error());
        if (rest.size() != 1 || rest.first().isEmpty())
            return std::unexpected(QStringLiteral("--render-png takes a size and a file"));
        return WidgetCommand{WidgetCommand::Action::renderPng, *family, rest.first()};
    }
    if (!rest.isEmpty())
        return std::unexpected(QStringLiteral("unknown argument \"%1\"").arg(rest.first()));
    return WidgetCommand{};
}

QString widgetUsage()
{
    return QStringLiteral("Usage: tolvane-widget [--add small|medium|large]\n"
                          "       tolvane-widget --render-png small|medium|large FILE\n"
                          "       tolvane-widget --help | --version\n"
                          "\n"
                          "Shows the Tolvane commute widgets on the desktop. --add places one more\n"
                          "widget; --render-png draws the widget as it is now into a PNG file at\n"
                          "twice its size and ends. --version prints the version.\n");
}

} // namespace tolvane
