#pragma once

// The island's own colours. It is always drawn dark: black where it meets the top panel, fading
// into the popover's dark background below. Header-only and QtGui-only like the rest of the palette.

#include "ui/kit/Design.h"
#include "ui/kit/Palette.h"

namespace tolvane::IslandPalette {

// The top band and the slim pill.
inline QColor band()
{
    return Palette::black();
}

// The dark background the island fades into a little above its bottom edge.
inline const QColor &fadeMiddle()
{
    return Design::darkBgTop();
}

inline const QColor &fadeBottom()
{
    static const QColor color = Design::opaqueSrgb(0.043, 0.055, 0.071);
    return color;
}

} // namespace tolvane::IslandPalette
