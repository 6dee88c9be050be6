#include "platform/system/ToolkitOptions.h"

#include <QCommandLineParser>
#include <QStringList>

namespace tolvane {

void addToolkitOptions(QCommandLineParser &parser)
{
    static const QStringList valueOptions = {
        QStringLiteral("platform"),        QStringLiteral("platformtheme"), QStringLiteral("platformpluginpath"),
        QStringLiteral("plugin"),          QStringLiteral("display"),       QStringLiteral("qwindowgeometry"),
        QStringLiteral("qwindowicon"),     QStringLiteral("qwindowtitle"),  QStringLiteral("style"),
        QStringLiteral("stylesheet"),      QStringLiteral("session"),
    };
    static const QStringList flags = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                      QStringLiteral("nograb"), QStringLiteral("dograb")};
    for (const QString &name : valueOptions) {
        QCommandLineOption option(name, QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const QString &name : flags) {
        QCommandLineOption option(name);
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

} // namespace tolvane
