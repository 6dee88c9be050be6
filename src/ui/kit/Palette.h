#pragma once

// Every colour the views draw with, each with a dark and a light value, chosen here and nowhere
// else. Header-only and QtGui-only so the widget program shares it.
//
// The desktop's semantic colours (labels, separator, accent and the standard hues) have no fixed
// values on Linux desktops; these were picked by eye to sit well on the kit's backgrounds.

#include "model/RgbColor.h"
#include "model/TrafficMood.h"
#include "ui/kit/ColorScheme.h"
#include "ui/kit/Design.h"

#include <algorithm>
#include <cmath>

namespace tolvane::Palette {

inline QColor white(double opacity = 1.0)
{
    return AdaptiveColor::withAlpha(Design::opaqueSrgb(1, 1, 1), opacity);
}

inline QColor black(double opacity = 1.0)
{
    return AdaptiveColor::withAlpha(Design::opaqueSrgb(0, 0, 0), opacity);
}

inline QColor transparent()
{
    return white(0.0);
}

// Text and symbol hierarchy. Every text tone reads at 4.5:1 or more on every background of the kit
// (the surfaces' gradient, form groups, fields and buttons, plain windows) in its scheme; the
// tertiary tone is the faintest that still does, and no text is drawn fainter.
inline constexpr double kFaintestDarkText = 0.54;
inline constexpr double kFaintestLightText = 0.56;

inline AdaptiveColor primaryLabel()
{
    return {white(0.85), black(0.85)};
}

inline AdaptiveColor secondaryLabel()
{
    return {white(0.7), black(0.64)};
}

inline AdaptiveColor tertiaryLabel()
{
    return {white(kFaintestDarkText), black(kFaintestLightText)};
}

// `tone` (white or black at some opacity) made no fainter than the tertiary tone, for texts that are
// dimmed as a whole.
inline AdaptiveColor readableText(const AdaptiveColor &tone)
{
    return {white(std::max(double(tone.dark.alphaF()), kFaintestDarkText)),
            black(std::max(double(tone.light.alphaF()), kFaintestLightText))};
}

// The faintest a text dimmed with the rest of its surface (the stale widget) comes out. The tertiary
// tone reads as a tone, but the widget's 8-point chart scale, drawn at one pixel per point, never
// reaches its full ink in its thin stems: dark on the light ground that shows under 4:1, so there the
// floor is the secondary tone; light on the dark ground the tertiary tone still shows above 5:1.
inline AdaptiveColor faintestDimmedText()
{
    return {tertiaryLabel().dark, secondaryLabel().light};
}

// Text of a control that is switched off: fainter than any text that must be read (contrast rules
// leave disabled controls out), so enabled and disabled stay apart.
inline AdaptiveColor disabledLabel()
{
    return {white(0.3), black(0.3)};
}

// A quiet text tone asked for at `darkOpacity` of white and `lightOpacity` of black, never fainter
// than the tertiary tone.
inline AdaptiveColor faintText(double darkOpacity, double lightOpacity)
{
    return {white(std::max(darkOpacity, kFaintestDarkText)),
            black(std::max(lightOpacity, kFaintestLightText))};
}

inline AdaptiveColor quaternaryLabel()
{
    return {white(0.1), black(0.1)};
}

inline AdaptiveColor separator()
{
    return {white(0.1), black(0.1)};
}

// The standard hues.
inline AdaptiveColor blue()
{
    return {Design::opaqueSrgb(0.039, 0.518, 1.0), Design::opaqueSrgb(0.0, 0.478, 1.0)};
}

inline AdaptiveColor orange()
{
    return {Design::opaqueSrgb(1.0, 0.624, 0.039), Design::opaqueSrgb(1.0, 0.584, 0.0)};
}

inline AdaptiveColor green()
{
    return {Design::opaqueSrgb(0.188, 0.82, 0.345), Design::opaqueSrgb(0.204, 0.78, 0.349)};
}

inline AdaptiveColor red()
{
    return {Design::opaqueSrgb(1.0, 0.271, 0.227), Design::opaqueSrgb(1.0, 0.231, 0.188)};
}

inline AdaptiveColor indigo()
{
    return {Design::opaqueSrgb(0.369, 0.361, 0.902), Design::opaqueSrgb(0.345, 0.337, 0.839)};
}

inline AdaptiveColor gray()
{
    return AdaptiveColor::fixed(Design::opaqueSrgb(0.557, 0.557, 0.576));
}

inline AdaptiveColor accent()
{
    return blue();
}

// The hues as text: on the light scheme the standard hues are too pale to read (orange 2.2:1 on
// white), so texts take deeper tones of them; the dark scheme's red and blue are lifted a little.
inline AdaptiveColor orangeText()
{
    return {orange().dark, Design::opaqueSrgb(0.60, 0.30, 0.0)};
}

inline AdaptiveColor greenText()
{
    return {green().dark, Design::opaqueSrgb(0.12, 0.46, 0.30)};
}

inline AdaptiveColor redText()
{
    return {Design::opaqueSrgb(1.0, 0.48, 0.44), Design::opaqueSrgb(0.72, 0.10, 0.08)};
}

inline AdaptiveColor accentText()
{
    return {Design::opaqueSrgb(0.35, 0.65, 1.0), Design::opaqueSrgb(0.0, 0.40, 0.85)};
}

// The program's own green (checkmarks, pinned places, the consent prompt's wave).
inline QColor brandGreen()
{
    return Design::opaqueSrgb(0.29, 0.68, 0.5);
}

// The program's green where it must be seen by itself: a mark that says something (a provider's
// "Active" check, an address found) and the settings window's focus rings, at 3:1 or more on every
// ground of the forms. The green itself shows at 2.8:1 on white, so the light scheme takes a deeper
// tone of it.
inline AdaptiveColor greenMark()
{
    return {brandGreen(), Design::opaqueSrgb(0.22, 0.52, 0.38)};
}

// The settings window's tint, the accent of every control in it (selected segments, switches
// that are on, chosen weekdays; its focus rings take `greenMark`, which stands out by itself). The
// dark scheme takes a lighter variant so it stands out from the dark ground as much as the tint
// does from the light one.
inline AdaptiveColor settingsTint()
{
    return {Design::opaqueSrgb(0.36, 0.76, 0.57), brandGreen()};
}

// Text and symbols on the tint: dark ink reads there (6:1 and more); white would not (2.8:1).
inline QColor onSettingsTint()
{
    return Design::darkText();
}

// Markers of major incidents, between the minor and the severe token.
inline QColor majorIncidentColor()
{
    return Design::opaqueSrgb(0.96, 0.44, 0.10);
}

// Congestion on the route map: light traffic takes the program's green.
inline QColor congestionAmber()
{
    return Design::opaqueSrgb(0.98, 0.75, 0.14);
}

inline QColor congestionRed()
{
    return Design::opaqueSrgb(0.97, 0.44, 0.44);
}

// The dashed alternatives on the route map: a quiet slate that stays behind the chosen route; its
// casing makes it read on grey streets.
inline AdaptiveColor alternateRoute()
{
    return {Design::opaqueSrgb(0.50, 0.55, 0.62), Design::opaqueSrgb(0.60, 0.64, 0.70)};
}

// The outline under every route line, as street maps case their roads: the opposite end of the
// scale from the map's ground (the muted tiles keep to the light half on the light scheme and to
// the dark half on the dark one), so that the line reads at 3:1 or more on any street, park or label.
inline AdaptiveColor routeCasing()
{
    return {Design::opaqueSrgb(0.97, 0.98, 1.0), Design::opaqueSrgb(0.06, 0.08, 0.12)};
}

// A plain window's ground: the desktop's dark window grey, and white on the light scheme.
inline AdaptiveColor windowBackground()
{
    return {Design::opaqueSrgb(0.196, 0.196, 0.196), white()};
}

// The plain ground of a map where it has no tiles, and of the traffic-map window around it, so the
// window looks the same before a route comes and after; muted tiles are toned towards it.
inline AdaptiveColor mapGround()
{
    return {Design::darkBgBottom(), Design::lightBgBottom()};
}

// The two ends of the surface gradient.
inline AdaptiveColor backgroundTop()
{
    return {Design::darkBgTop(), Design::lightBgTop()};
}

inline AdaptiveColor backgroundBottom()
{
    return {Design::darkBgBottom(), Design::lightBgBottom()};
}

inline QColor fromRgb(const RgbColor &color)
{
    return Design::opaqueSrgb(color.red, color.green, color.blue);
}

// The mood's accent; the dot, the glow, the badge fill and the island use it in both schemes.
inline QColor moodAccent(TrafficMood mood)
{
    return fromRgb(darkAccentColor(mood));
}

// The mood's colour for marks that are not text (route lines, the widget's chart, a selected route's
// pill): the accent on dark surfaces, a deeper tone on light ones.
inline AdaptiveColor moodMark(TrafficMood mood)
{
    return {moodAccent(mood), fromRgb(lightTextColor(mood))};
}

// Mood-coloured text: tones of the mood's hue that read at 4.5:1 on every ground such text is drawn
// on (the surfaces, plain windows and panels, and the mood's own pale badge and row fills) in each
// scheme; a little lighter than the accent on dark grounds, much deeper on light ones. The accent
// itself stays for dots, lines and fills.
inline AdaptiveColor moodText(TrafficMood mood)
{
    switch (mood) {
    case TrafficMood::clear:
        return {Design::opaqueSrgb(0.42, 0.82, 0.62), Design::opaqueSrgb(0.05, 0.43, 0.22)};
    case TrafficMood::moderate:
        return {moodAccent(mood), Design::opaqueSrgb(0.60, 0.30, 0.0)};
    case TrafficMood::heavy:
        return {Design::opaqueSrgb(1.0, 0.56, 0.54), Design::opaqueSrgb(0.72, 0.11, 0.10)};
    case TrafficMood::unknown:
        break;
    }
    return {Design::opaqueSrgb(0.66, 0.71, 0.78), Design::opaqueSrgb(0.33, 0.38, 0.47)};
}

// WCAG 2 relative luminance of an opaque colour.
inline double luminance(const QColor &color)
{
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

// WCAG 2 contrast of two opaque colours (1 to 21).
inline double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The ink for text on an opaque `fill` (a chip, a selected segment): white or the kit's dark ink,
// whichever stands out more from it.
inline QColor inkOn(const QColor &fill)
{
    const double ground = luminance(fill);
    const double onWhite = 1.05 / (ground + 0.05);
    const double onDark = (ground + 0.05) / (luminance(Design::darkText()) + 0.05);
    return onWhite >= onDark ? white() : Design::darkText();
}

// The store-listing frames (fixed, outside the colour schemes).
namespace StoreFrames {
inline QColor flatFill(bool dark)
{
    return dark ? Design::opaqueSrgb(0.027, 0.184, 0.282) : Design::opaqueSrgb(0.118, 0.529, 0.722);
}
inline QColor scrim(double opacity)
{
    return AdaptiveColor::withAlpha(Design::opaqueSrgb(0.027, 0.039, 0.059), opacity);
}
inline QColor menuBar()
{
    return Design::opaqueSrgb(0.97, 0.97, 0.97);
}
inline QColor headline()
{
    return Design::opaqueSrgb(0.97, 0.98, 1.0);
}
inline QColor subtitle()
{
    return AdaptiveColor::withAlpha(Design::opaqueSrgb(0.88, 0.92, 0.98), 0.82);
}
inline QColor greenAccent()
{
    return Design::opaqueSrgb(0.29, 0.87, 0.5);
}
inline QColor amberAccent()
{
    return Design::opaqueSrgb(0.98, 0.75, 0.14);
}
} // namespace StoreFrames

} // namespace tolvane::Palette
