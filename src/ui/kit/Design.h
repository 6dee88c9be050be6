#pragma once

// Header-only and QtGui-only on purpose: the widget program compiles it without linking the
// application's libraries.

#include <QColor>

namespace tolvane::Design {

// Every token is an opaque sRGB colour built here; QColor's Rgb spec is sRGB.
inline QColor opaqueSrgb(double red, double green, double blue)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), 1.0f);
}

// Each token is made on first use and shared afterwards.
inline const QColor &darkBgTop()
{
    static const QColor color = opaqueSrgb(0.059, 0.071, 0.098);
    return color;
}

inline const QColor &darkBgBottom()
{
    static const QColor color = opaqueSrgb(0.086, 0.106, 0.149);
    return color;
}

inline const QColor &lightBgTop()
{
    static const QColor color = opaqueSrgb(0.976, 0.976, 0.986);
    return color;
}

inline const QColor &lightBgBottom()
{
    static const QColor color = opaqueSrgb(0.945, 0.953, 0.965);
    return color;
}

// Big numbers on light backgrounds.
inline const QColor &darkText()
{
    static const QColor color = opaqueSrgb(0.102, 0.102, 0.18);
    return color;
}

inline const QColor &incidentColor()
{
    static const QColor color = opaqueSrgb(0.96, 0.62, 0.04);
    return color;
}

inline const QColor &severeIncidentColor()
{
    static const QColor color = opaqueSrgb(0.9, 0.25, 0.2);
    return color;
}

} // namespace tolvane::Design
