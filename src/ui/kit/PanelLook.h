#pragma once

// The frame of a floating panel (the popover's window): rounded corners, a hairline border and a
// soft shadow where the window manager composites; a square window with a plain border otherwise,
// so its edge shows on any desktop. Header-only and QtGui-only.

#include "ui/kit/ColorScheme.h"
#include "ui/kit/Palette.h"

#include <QMargins>

namespace tolvane::PanelLook {

inline constexpr double cornerRadius = 12;
inline constexpr double shadowRadius = 16;
inline constexpr double shadowOffsetY = 4;

enum class Frame {
    // Drawn edge to edge (the panel is inside something else).
    none,
    // Rounded, with a hairline, inside a translucent window that draws the shadow.
    rounded,
    // Square, with a plain border: no compositor, so no transparency.
    plainBorder,
};

// Room around a rounded panel for its shadow.
inline QMargins shadowMargins()
{
    const int side = int(shadowRadius);
    return {side, side - int(shadowOffsetY), side, side + int(shadowOffsetY)};
}

// The hairline of a rounded panel: clear of the panel's own ground in both schemes.
inline AdaptiveColor hairline()
{
    return {Palette::white(0.16), Palette::black(0.16)};
}

// The border of a square panel: strong enough to part a dark panel from a dark desktop.
inline AdaptiveColor plainBorder()
{
    return {Palette::white(0.32), Palette::black(0.3)};
}

inline AdaptiveColor shadow()
{
    return {Palette::black(0.5), Palette::black(0.22)};
}

} // namespace tolvane::PanelLook
