#pragma once

// The badge colours of the two directions providers in the preferences. Header-only and QtGui-only,
// like Palette.h.

#include "ui/kit/Design.h"

namespace tolvane::Palette {

// The built-in map directions.
inline const QColor &platformDirectionsGreen()
{
    static const QColor color = Design::opaqueSrgb(0.2, 0.78, 0.35);
    return color;
}

// The Mapbox Directions service.
inline const QColor &mapboxPurple()
{
    static const QColor color = Design::opaqueSrgb(0.65, 0.55, 0.98);
    return color;
}

} // namespace tolvane::Palette
