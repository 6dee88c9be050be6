#pragma once

#include <QAccessible>
#include <QList>
#include <QRectF>
#include <QString>

class QWidget;

namespace tolvane {

// One thing a painted widget shows, as a screen reader reads it: a text (StaticText, a label) or a
// picture (Graphic), named, and where it is drawn in the widget's coordinates.
struct AccessiblePart {
    QAccessible::Role role = QAccessible::StaticText;
    QString name;
    QRectF rect;
    friend bool operator==(const AccessiblePart &, const AccessiblePart &) = default;
};

// A widget of ours that paints what it shows instead of holding a child widget for each thing.
// Screen readers find its parts as its first children, then its child widgets unless they only help
// it paint. Whenever what it paints changes, it calls `AccessibleRoles::partsChanged`.
class AccessiblePartsSource {
public:
    virtual ~AccessiblePartsSource();
    virtual QList<AccessiblePart> accessibleParts() const = 0;
    virtual bool listsChildWidgets() const { return true; }
};

} // namespace tolvane

namespace tolvane::AccessibleRoles {

// What screen readers hear of the program's own widgets, beyond what Qt reports by itself:
// - a window built on a plain widget of ours (Settings, the Traffic Map, the popover) is a frame,
//   or a dialog when it is modal or of dialog kind, named by its title; Qt calls it a "client"
//   area, which the AT-SPI bridge hands on as a nameless filler;
// - a popover of ours shown as a popup window is one of the application's windows (Qt leaves every
//   popup out of the application's children, so a screen reader never finds it);
// - a widget given a role with setRole reports that role;
// - a widget that paints its content (an AccessiblePartsSource) has a child per part it paints.
// Installed once per program; every call after the first does nothing. The kit's widgets install it
// themselves as they are made; the program also installs it as it starts, before a screen reader
// asks.
void install();

// Reports `widget` (one of our own widget classes) with `role`. Its accessible name is its name; a
// text (StaticText) without one is named by its "text" property.
void setRole(QWidget *widget, QAccessible::Role role);

// Tells screen readers that what `widget` (an AccessiblePartsSource) paints changed: a part that
// was renamed, that came or that went.
void partsChanged(QWidget *widget);

// A plain container that screen readers hear as a group named `name` (a row of radio buttons).
QWidget *makeGroup(const QString &name, QWidget *parent = nullptr);

} // namespace tolvane::AccessibleRoles
