#pragma once

// Header-only and QtGui-only, like Design.h: the widget program uses the same colours.

#include <QColor>

namespace tolvane {

enum class ColorScheme { light, dark };

// A colour with one value per colour scheme; views resolve it against their environment's scheme.
struct AdaptiveColor {
    QColor dark;
    QColor light;

    QColor resolved(ColorScheme scheme) const { return scheme == ColorScheme::dark ? dark : light; }

    // The same colours at `opacity` times their own alpha.
    AdaptiveColor withOpacity(double opacity) const
    {
        return {withAlpha(dark, opacity), withAlpha(light, opacity)};
    }

    static QColor withAlpha(QColor color, double opacity)
    {
        color.setAlphaF(float(color.alphaF() * opacity));
        return color;
    }

    // One value for both schemes.
    static AdaptiveColor fixed(const QColor &color) { return {color, color}; }

    friend bool operator==(const AdaptiveColor &, const AdaptiveColor &) = default;
};

} // namespace tolvane
