#pragma once

#include <QString>

#include <functional>

namespace tolvane {

// One entry of the tray item's menu.
struct TrayMenuItem {
    QString text;
    std::function<void()> action;
    // Draws a separator above the entry.
    bool separatorBefore = false;
};

} // namespace tolvane
