#pragma once

#include "widget/views/WidgetFamily.h"

#include <QString>
#include <QStringList>

#include <expected>

namespace tolvane {

// What one launch of the widget program is asked to do.
struct WidgetCommand {
    enum class Action {
        host,      // no arguments: show the placed widgets
        add,       // --add FAMILY: place one more (in the running host, if there is one)
        renderPng, // --render-png FAMILY FILE: draw the entry of now offscreen into a PNG and end
        help,      // --help
        version,   // --version
    };
    Action action = Action::host;
    WidgetFamily family = WidgetFamily::systemMedium;
    QString file;

    friend bool operator==(const WidgetCommand &, const WidgetCommand &) = default;
};

// The launch's arguments without the program name, from the raw argv. An error text for anything
// it does not understand. Qt's own options ("-platform xcb", "-display :1") pass.
std::expected<WidgetCommand, QString> parseWidgetCommand(const QStringList &arguments);

QString widgetUsage();

} // namespace tolvane
