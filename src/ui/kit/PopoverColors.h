#pragma once

#include "ui/kit/ColorScheme.h"
#include "ui/kit/Palette.h"

namespace tolvane::PopoverColors {

// The popover's quiet texts: white at `darkOpacity` on the dark scheme, the desktop's secondary
// label colour at `lightOpacity` on the light one; never fainter than the kit's faintest text.
inline AdaptiveColor faint(double darkOpacity, double lightOpacity = 1.0)
{
    return Palette::faintText(darkOpacity, Palette::secondaryLabel().light.alphaF() * lightOpacity);
}

// White on the dark scheme, the primary label colour on the light one.
inline AdaptiveColor strong(double darkOpacity = 1.0)
{
    return {Palette::white(darkOpacity), Palette::primaryLabel().light};
}

} // namespace tolvane::PopoverColors
