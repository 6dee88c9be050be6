#include "widget/WidgetCommandLine.h"

namespace tolvane {

namespace {

std::expected<WidgetFamily, QString> familyArgument(const QStringList &arguments, qsizetype index)
{
    if (index >= arguments.size())
        return std::unexpected(
            QStringLiteral("%1 needs a size: small, medium or large").arg(arguments.at(index - 1)));
    if (const auto family = widgetFamilyFromName(arguments.at(index)))
        return *family;
    return std::unexpected(
        QStringLiteral("unknown size \"%1\": small, medium or large").arg(arguments.at(index)));
}

} // namespace

std::expected<WidgetCommand, QString> parseWidgetCommand(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return WidgetCommand{};
    const QString &option = arguments.first();
    if (option == QLatin1String("--help") || option == QLatin1String("-h")) {
        if (arguments.size() > 1)
            return std::unexpected(QStringLiteral("--help takes no arguments"));
        return WidgetCommand{WidgetCommand::Action::help};
    }
    if (option == QLatin1String("--add")) {
        const auto family = familyArgument(arguments, 1);
        if (!family)
            return std::unexpected(family.error());
        if (arguments.size() > 2)
            return std::unexpected(QStringLiteral("--add takes one size"));
        return WidgetCommand{WidgetCommand::Action::add, *family};
    }
    if (option == QLatin1String("--render-png")) {
        const auto family = familyArgument(arguments, 1);
        if (!family)
            return std::unexpected(family.error());
        if (arguments.size() != 3 || arguments.at(2).isEmpty())
            return std::unexpected(QStringLiteral("--render-png takes a size and a file"));
        return WidgetCommand{WidgetCommand::Action::renderPng, *family, arguments.at(2)};
    }
    return std::unexpected(QStringLiteral("unknown argument \"%1\"").arg(option));
}

QString widgetUsage()
{
    return QStringLiteral("Usage: tolvane-widget [--add small|medium|large]\n"
                          "       tolvane-widget --render-png small|medium|large FILE\n"
                          "\n"
                          "Shows the Tolvane commute widgets on the desktop. --add places one more\n"
                          "widget; --render-png draws the widget as it is now into a PNG file at\n"
                          "twice its size and ends.\n");
}

} // namespace tolvane
