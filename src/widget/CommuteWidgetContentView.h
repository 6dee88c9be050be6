#pragma once

#include "ui/kit/AccessibleRoles.h"
#include "widget/CommuteWidgetView.h"

#include <QList>
#include <QSizeF>

class QWidget;

namespace tolvane {

// The view of one presentation: the family layouts, the off-window view or the message view.
QWidget *makeCommuteWidgetContentView(const CommuteWidgetContent &content, QWidget *parent);

// What that view shows at `size`, as screen readers read it: each text a label and the chart a
// picture, where they are drawn (the view's coordinates). Found by laying the view out as it paints.
QList<AccessiblePart> describeCommuteWidgetContent(const CommuteWidgetContent &content, const QSizeF &size);

} // namespace tolvane
