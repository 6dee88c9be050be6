#pragma once

// The colours of the panel a tray item sits on. They are keyed by the PANEL's scheme (light or dark
// panel), never by the program's own theme: the item is drawn on the desktop's panel, not in one of
// the program's windows. Header-only and QtGui-only like the other palettes.

#include "ui/kit/ColorScheme.h"
#include "ui/kit/Design.h"

#include <QList>
#include <QRgb>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace tolvane::PanelPalette {

// Text and glyphs on the panel: near-black on a light panel, white on a dark one. Opaque, so a
// label drawn into a tray icon keeps its contrast on any panel of that scheme.
inline AdaptiveColor ink()
{
    return {Design::opaqueSrgb(1, 1, 1), Design::opaqueSrgb(0.1, 0.1, 0.1)};
}

// A typical panel of each scheme, for strips and review sheets that show the item on its panel.
inline AdaptiveColor background()
{
    return {Design::opaqueSrgb(0.16, 0.16, 0.17), Design::opaqueSrgb(0.92, 0.92, 0.93)};
}

// The text colour an XEmbed tray publishes in "_NET_SYSTEM_TRAY_COLORS": twelve 16-bit channels,
// the first three the foreground. None when the property is too short.
inline std::optional<QColor> trayForeground(const std::uint32_t *values, int count)
{
    if (!values || count < 3)
        return std::nullopt;
    const auto channel = [](std::uint32_t value) { return int(std::min<std::uint32_t>(value, 0xffff) >> 8); };
    return QColor::fromRgb(channel(values[0]), channel(values[1]), channel(values[2]));
}

// WCAG 2 contrast ratio of two opaque colours (1 to 21).
inline double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &color) {
        const auto channel = [](double value) {
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
               0.0722 * channel(color.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The panel scheme whose ink reads best on the pixels a tray icon actually sits on: the one whose
// weakest contrast against them (leaving out the odd stray twentieth) is higher. None without pixels.
inline std::optional<ColorScheme> schemeForGround(const QList<QRgb> &ground)
{
    if (ground.isEmpty())
        return std::nullopt;
    const auto weakest = [&ground](ColorScheme scheme) {
        const QColor ink = PanelPalette::ink().resolved(scheme);
        QList<double> ratios;
        ratios.reserve(ground.size());
        for (const QRgb pixel : ground)
            ratios.append(contrast(ink, QColor::fromRgb(pixel)));
        const qsizetype index = ratios.size() / 20;
        std::nth_element(ratios.begin(), ratios.begin() + index, ratios.end());
        return ratios.at(index);
    };
    return weakest(ColorScheme::dark) >= weakest(ColorScheme::light) ? ColorScheme::dark : ColorScheme::light;
}

} // namespace tolvane::PanelPalette
