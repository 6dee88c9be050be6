#pragma once

#include "widget/CommuteEntry.h"
#include "widget/views/WidgetCanvas.h"
#include "widget/views/WidgetFamily.h"

#include <QImage>
#include <QRectF>

class QPainter;

namespace tolvane {

// What one timeline entry shows in a widget of `family`: the family layout while a window is in
// force (dimmed when stale, the chart skeleton while the first sample is awaited), the off-window
// view between windows (worded from the entry's date) and the set-up notice when nothing is
// configured. Draws the content only, into `content` (the widget's rect minus its margins).
void paintWidgetEntry(QPainter &painter, const QRectF &content, const CommuteEntry &entry,
                      WidgetFamily family, const WidgetEnvironment &environment);

// The whole widget into `bounds` (the family's size): the surface gradient of the colour scheme, the
// content margins and the entry.
void paintWholeWidget(QPainter &painter, const QRectF &bounds, const CommuteEntry &entry, WidgetFamily family,
                      const WidgetEnvironment &environment);

// The whole widget as an image of the family's size at `devicePixelRatio`: the surface gradient of
// the colour scheme, the content margins and the entry.
QImage renderWidgetEntry(const CommuteEntry &entry, WidgetFamily family, const WidgetEnvironment &environment,
                         double devicePixelRatio);

} // namespace tolvane
