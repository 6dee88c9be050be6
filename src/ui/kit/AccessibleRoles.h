#pragma once

#include <QAccessible>

class QWidget;

namespace tolvane::AccessibleRoles {

// What screen readers hear of the program's own widgets, beyond what Qt reports by itself:
// - a window built on a plain widget of ours (Settings, the Traffic Map, the popover) is a frame,
//   or a dialog when it is modal or of dialog kind, named by its title; Qt calls it a "client"
//   area, which the AT-SPI bridge hands on as a nameless filler;
// - a popover of ours shown as a popup window is one of the application's windows (Qt leaves every
//   popup out of the application's children, so a screen reader never finds it);
// - a widget given a role with setRole reports that role.
// Installed once per program; every call after the first does nothing. The kit's widgets install it
// themselves as they are made; the program also installs it as it starts, before a screen reader
// asks.
void install();

// Reports `widget` (one of our own widget classes) with `role`. Its accessible name is its name; a
// text (StaticText) without one is named by its "text" property.
void setRole(QWidget *widget, QAccessible::Role role);

// A plain container that screen readers hear as a group named `name` (a row of radio buttons).
QWidget *makeGroup(const QString &name, QWidget *parent = nullptr);

} // namespace tolvane::AccessibleRoles
