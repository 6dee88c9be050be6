#include "platform/system/ApplicationIdentifier.h"
#include "platform/system/BundleInfo.h"
#include "platform/system/Clock.h"
#include "ui/kit/AccessibleRoles.h"
#include "widget/CommuteTimelineProvider.h"
#include "widget/MainProgramLink.h"
#include "widget/WidgetCommandLine.h"
#include "widget/WidgetHost.h"
#include "widget/WidgetHostBus.h"
#include "widget/WidgetRender.h"

#include <QApplication>

#include <cstdio>

using namespace tolvane;

namespace {

// The entry of now, drawn offscreen into a PNG; no display is needed.
int renderPng(const WidgetCommand &command)
{
    const CommuteTimelineProvider provider(CommuteTimelineProvider::sharedContainer());
    const QImage image = renderCommuteWidget(command.family, provider.snapshot());
    if (!image.save(command.file, "PNG")) {
        std::fprintf(stderr, "tolvane-widget: cannot write %s\n", qPrintable(command.file));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Read before QApplication takes the options it knows out of the list.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const auto command = parseWidgetCommand(arguments);
    if (!command) {
        std::fprintf(stderr, "tolvane-widget: %s\n\n%s", qPrintable(command.error()),
                     qPrintable(widgetUsage()));
        return 2;
    }
    // Both answer without a display and without reaching a running host.
    if (command->action == WidgetCommand::Action::help) {
        std::fputs(qPrintable(widgetUsage()), stdout);
        return 0;
    }
    if (command->action == WidgetCommand::Action::version) {
        const QString version = BundleInfo::main().string(BundleInfo::kShortVersionKey).value_or(QString());
        std::printf("tolvane-widget %s\n", qPrintable(version));
        return 0;
    }
    if (command->action == WidgetCommand::Action::renderPng)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    else if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && qEnvironmentVariableIsSet("DISPLAY"))
        // Placing windows and keeping them below others needs X11 (XWayland under a Wayland desktop).
        qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvane Widget"));
    QApplication::setApplicationVersion(
        BundleInfo::main().string(BundleInfo::kShortVersionKey).value_or(QString()));
    QApplication::setOrganizationDomain(QStringLiteral("tolvane.app"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kApplicationIdentifier) +
                                        QStringLiteral(".Widget"));
    // The widgets are tool windows; closing one is a removal, decided by the host.
    QApplication::setQuitOnLastWindowClosed(false);

    if (command->action == WidgetCommand::Action::renderPng)
        return renderPng(*command);
    // Before a screen reader asks: the widgets are windows named by their titles, with what they show.
    AccessibleRoles::install();

    WidgetHostBus bus;
    if (bus.start() == WidgetHostBus::Role::secondary) {
        // A host runs already: it places the widget asked for; a plain second start does nothing.
        if (command->action != WidgetCommand::Action::add)
            return 0;
        if (const std::expected<void, QString> added = bus.forwardAdd(command->family); !added) {
            std::fprintf(stderr, "tolvane-widget: %s\n", qPrintable(added.error()));
            return 1;
        }
        return 0;
    }

    WidgetHost host(CommuteTimelineProvider::sharedContainer(), Clock::system(), openInMainProgram);
    bus.setAddHandler([&host](WidgetFamily family) { return host.addWidget(family); });
    QObject::connect(&host, &WidgetHost::lastWidgetRemoved, &application, &QCoreApplication::quit);
    if (command->action == WidgetCommand::Action::add) {
        // With no widget placed yet, the one asked for is the first; else it comes in addition.
        if (host.start(command->family))
            host.addWidget(command->family);
    } else {
        host.start();
    }
    return QApplication::exec();
}
