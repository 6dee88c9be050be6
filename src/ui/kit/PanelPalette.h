#pragma once

// The colours of the panel a tray item sits on. They are keyed by the PANEL's scheme (light or dark
// panel), never by the program's own theme: the item is drawn on the desktop's panel, not in one of
// the program's windows. Header-only and QtGui-only like the other palettes.

#include "ui/kit/ColorScheme.h"
#include "ui/kit/Design.h"

#include <algorithm>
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

} // namespace tolvane::PanelPalette
