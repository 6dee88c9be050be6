#pragma once

#include <QMargins>
#include <QRect>

#include <optional>

class QWidget;

namespace tolvane::WindowPlacement {

// Where a new window's frame goes: centred on the frame of the window it was opened from (or on the
// screen's free area when it was opened from none), then moved, and if need be shrunk, so that it
// lies wholly inside the screen's free area (`available`, without panels). A window that cannot
// shrink (`resizable` false) and is larger than the free area keeps its top-left corner, with the
// title bar, inside it.
QRect frameNearOpener(QSize frameSize, const std::optional<QRect> &openerFrame, const QRect &available,
                      bool resizable = true);

// The frame of the window `widget` is in, when that window is on screen.
std::optional<QRect> openerFrame(const QWidget *widget);

// Places the top-level `window`, not yet shown, near the opener's frame (none: the middle of the
// screen under the pointer), on the screen that frame is on. The frame the desktop adds to
// `window` is taken to be `decoration` (unknown before it is shown: the opener's is the best guess).
// A resizable window whose content asks for more than the screen has is held to the screen (its
// minimum lowered in that direction); its content then scrolls. Placed with no known frame, it is
// placed again once the desktop has framed it, if the frame reaches past the free area.
void placeNear(QWidget *window, const std::optional<QRect> &openerFrame, const QMargins &decoration = {});

// Whether the top-level `window`, not yet shown, at the size its content asks for, framed by
// `decoration`, fits in the free area of the screen it would open on (see `placeNear`).
bool fits(QWidget *window, const std::optional<QRect> &openerFrame, const QMargins &decoration = {});

// The frame the desktop put around the top-level `window` (none under the offscreen platform).
QMargins decoration(const QWidget *window);

} // namespace tolvane::WindowPlacement
