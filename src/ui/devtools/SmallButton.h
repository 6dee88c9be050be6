#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace tolvane {

// A bordered push button at the small control size (the developer pane's presets and crash tests):
// the form's font two points smaller, reachable with Tab, never the window's default button.
QPushButton *makeSmallButton(const QString &title, QWidget *parent = nullptr);

} // namespace tolvane
