#pragma once

#include <QList>

class QWidget;

namespace tolvane::ReadingOrder {

// The controls under `root` that Tab stops at, in reading order: line by line from the top, left to
// right within a line (controls whose vertical extents overlap share a line). Hidden controls are
// left out; a control that forwards its focus to another (a focus proxy) counts as that one, and
// the parts inside spin boxes and combo boxes do not count of their own.
QList<QWidget *> tabStops(QWidget *root);

// Makes Tab move through `root`'s shown controls in reading order. Layouts that change (rows shown
// or hidden, a row's content moving under its label) call it again.
void apply(QWidget *root);

} // namespace tolvane::ReadingOrder
