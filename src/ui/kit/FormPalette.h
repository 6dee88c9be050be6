#pragma once

#include "ui/kit/ColorScheme.h"
#include "ui/kit/Palette.h"

#include <QPalette>

namespace tolvane {

// `over` laid over `base` at `amount`, as one opaque colour (styles draw fields and buttons with
// gradients that go wrong on translucent colours).
inline QColor mixedColor(const QColor &base, const QColor &over, double amount)
{
    const auto mix = [amount](float from, float to) { return from + float(amount) * (to - from); };
    return QColor::fromRgbF(mix(base.redF(), over.redF()), mix(base.greenF(), over.greenF()),
                            mix(base.blueF(), over.blueF()));
}

// The rounded group behind a form section's rows: white on the light scheme, the ground lifted a
// little towards white on the dark one.
inline QColor formGroupFill(ColorScheme scheme)
{
    constexpr double darkLift = 0.05;
    return scheme == ColorScheme::dark
               ? mixedColor(Palette::backgroundTop().resolved(scheme), Palette::white(), darkLift)
               : Palette::white();
}

// The palette of the desktop's standard widgets (forms, buttons, fields) in one colour scheme, built
// from the kit's colours so forms sit on the same background as the drawn surfaces.
inline QPalette formPalette(ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::dark;
    const QColor window = Palette::backgroundTop().resolved(scheme);
    const QColor text = Palette::primaryLabel().resolved(scheme);
    const QColor field = dark ? mixedColor(window, Palette::white(), 0.08) : Palette::white();
    const QColor button = dark ? mixedColor(window, Palette::white(), 0.16) : Palette::white();
    QPalette palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor shownText = disabled ? Palette::disabledLabel().resolved(scheme) : text;
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, shownText);
        palette.setColor(group, QPalette::Base, field);
        palette.setColor(group, QPalette::AlternateBase, Palette::quaternaryLabel().resolved(scheme));
        palette.setColor(group, QPalette::Text, shownText);
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::ButtonText, shownText);
        palette.setColor(group, QPalette::BrightText, Palette::white());
        palette.setColor(group, QPalette::PlaceholderText, Palette::tertiaryLabel().resolved(scheme));
        palette.setColor(group, QPalette::Highlight, Palette::accent().resolved(scheme));
        palette.setColor(group, QPalette::HighlightedText, Palette::white());
        palette.setColor(group, QPalette::ToolTipBase, window);
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::Link, Palette::accentText().resolved(scheme));
        palette.setColor(group, QPalette::Light, mixedColor(button, Palette::white(), 0.2));
        palette.setColor(group, QPalette::Midlight, mixedColor(button, Palette::white(), 0.1));
        palette.setColor(group, QPalette::Mid, mixedColor(button, Palette::black(), 0.2));
        palette.setColor(group, QPalette::Dark, mixedColor(button, Palette::black(), 0.4));
        palette.setColor(group, QPalette::Shadow, Palette::black(0.5));
    }
    return palette;
}

// The form palette of the settings window and its sheets: every control there takes the window's
// tint as its accent, with dark ink on it.
inline QPalette settingsPalette(ColorScheme scheme)
{
    QPalette palette = formPalette(scheme);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, Palette::settingsTint().resolved(scheme));
        palette.setColor(group, QPalette::HighlightedText, Palette::onSettingsTint());
    }
    return palette;
}

} // namespace tolvane
