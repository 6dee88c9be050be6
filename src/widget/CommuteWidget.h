#pragma once

#include "widget/CommuteWidgetState.h"
#include "widget/views/WidgetFamily.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace tolvane {

// What one kind of widget declares to its host: the kind (the name reload requests use), the name
// and description shown where widgets are picked, and the sizes it comes in.
struct WidgetConfiguration {
    QString kind;
    QString displayName;
    QString description;
    QList<WidgetFamily> supportedFamilies;
};

// The one widget of the program: the commute, drawn from the snapshot the main program keeps.
namespace CommuteWidget {

// "TolvaneCommuteWidget", "Commute", small, medium and large.
const WidgetConfiguration &configuration();

// Where a click anywhere on the widget leads: the main program's traffic map.
QUrl widgetUrl();
// The same for a widget showing `state`: while the addresses are not set up, the main program's
// Settings, where they are entered (a map would have nothing to show).
QUrl widgetUrl(const CommuteWidgetState &state);

// A family name of the placements record as drawn: a name this version does not know (a later
// version's) draws the medium layout.
WidgetFamily familyForDrawing(const QString &name);

} // namespace CommuteWidget

// Every widget the program offers.
namespace TolvaneWidgetBundle {
QList<WidgetConfiguration> widgets();
} // namespace TolvaneWidgetBundle

} // namespace tolvane
