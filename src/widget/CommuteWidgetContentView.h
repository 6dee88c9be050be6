#pragma once

#include "widget/CommuteWidgetView.h"

class QWidget;

namespace tolvane {

// The view of one presentation: the family layouts, the off-window view or the message view.
QWidget *makeCommuteWidgetContentView(const CommuteWidgetContent &content, QWidget *parent);

} // namespace tolvane
