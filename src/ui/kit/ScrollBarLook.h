#pragma once

#include "ui/kit/ColorScheme.h"

#include <QColor>

class QScrollBar;

namespace tolvane::ScrollBarLook {

// The handle of a form's scroll bar: a grey that stands out from the ground at 3:1 or more in both
// schemes (the style's own handle is white on the light scheme's near-white ground).
QColor handleColor(ColorScheme scheme);

// A slim scroll bar: the handle in `handleColor` on no groove, without step buttons.
void apply(QScrollBar *bar, ColorScheme scheme);

} // namespace tolvane::ScrollBarLook
