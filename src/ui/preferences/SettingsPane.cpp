/*
 * Maps a settings pane to the strings and colour that present it, and its identifier string back
 * to a pane. The functions hold no state, and apart from the reverse lookup and the fixed list of
 * visible panes each is one switch over the enum. A new pane therefore needs a case in each switch
 * and an entry in allCases.
 */
#include "ui/preferences/SettingsPane.h"

#include "ui/kit/Palette.h"

namespace tolvane::SettingsPanes {

QList<SettingsPane> alwaysVisible()
{
    return {SettingsPane::general, SettingsPane::routes, SettingsPane::schedule, SettingsPane::traffic,
            SettingsPane::privacy};
}

QString rawValue(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::routes:
        return QStringLiteral("routes");
    case SettingsPane::schedule:
        return QStringLiteral("schedule");
    case SettingsPane::traffic:
        return QStringLiteral("traffic");
    case SettingsPane::general:
        return QStringLiteral("general");
    case SettingsPane::privacy:
        return QStringLiteral("privacy");
    case SettingsPane::developer:
        return QStringLiteral("developer");
    }
    // The switch has no default label, so a compiler can warn about an enumerator without a case;
    // this return serves a value outside the enum.
    return {};
}

std::optional<SettingsPane> fromRawValue(const QString &raw)
{
    // Reuses rawValue() so that the two directions cannot disagree. The comparison is
    // case-sensitive: "traffic" matches at the third entry of allCases, while "Traffic" runs
    // through all six and gives nullopt. A pane left out of allCases would never be found.
    for (const SettingsPane pane : allCases) {
        if (rawValue(pane) == raw)
            return pane;
    }
    return std::nullopt;
}

QString title(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::routes:
        return QStringLiteral("Routes");
    case SettingsPane::schedule:
        return QStringLiteral("Schedule");
    case SettingsPane::traffic:
        return QStringLiteral("Traffic");
    case SettingsPane::general:
        return QStringLiteral("General");
    case SettingsPane::privacy:
        return QStringLiteral("Privacy");
    case SettingsPane::developer:
        return QStringLiteral("Developer");
    }
    return {};
}

QString symbolName(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::routes:
        return QStringLiteral("mappin.and.ellipse");
    case SettingsPane::schedule:
        return QStringLiteral("clock.fill");
    case SettingsPane::traffic:
        return QStringLiteral("car.fill");
    case SettingsPane::general:
        return QStringLiteral("gearshape.fill");
    case SettingsPane::privacy:
        return QStringLiteral("hand.raised.fill");
    case SettingsPane::developer:
        return QStringLiteral("hammer.fill");
    }
    return {};
}

AdaptiveColor tint(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::routes:
        return AdaptiveColor::fixed(Palette::brandGreen());
    case SettingsPane::schedule:
        return Palette::blue();
    case SettingsPane::traffic:
        return Palette::red();
    case SettingsPane::general:
        return Palette::gray();
    case SettingsPane::privacy:
        return Palette::indigo();
    case SettingsPane::developer:
        return Palette::orange();
    }
    // Same grey as the general pane, for a value outside the enum.
    return Palette::gray();
}

} // namespace tolvane::SettingsPanes
