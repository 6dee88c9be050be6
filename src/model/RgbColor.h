#pragma once

namespace tolvane {

// An opaque sRGB colour with components from 0 to 1. The model carries colours in this form
// because it does not link QtGui; views convert with QColor::fromRgbF.
struct RgbColor {
    double red = 0;
    double green = 0;
    double blue = 0;

    friend bool operator==(const RgbColor &, const RgbColor &) = default;
};

} // namespace tolvane
