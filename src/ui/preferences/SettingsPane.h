#pragma once

#include "ui/kit/ColorScheme.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace tolvane {

// The panes of the preferences window, one per area of the settings. Declaration order is not the
// sidebar's order (see SettingsPanes::alwaysVisible).
enum class SettingsPane { routes, schedule, traffic, general, privacy, developer };

namespace SettingsPanes {

inline constexpr std::array<SettingsPane, 6> allCases{SettingsPane::routes,  SettingsPane::schedule,
                                                      SettingsPane::traffic, SettingsPane::general,
                                                      SettingsPane::privacy, SettingsPane::developer};

// The panes every user sees, in sidebar order. The developer pane is never among them: the window
// appends it while developer mode is on.
QList<SettingsPane> alwaysVisible();

// The stored identifier: the case's name.
QString rawValue(SettingsPane pane);
// The pane whose identifier is exactly `raw`; none for any other text.
std::optional<SettingsPane> fromRawValue(const QString &raw);

// Shown in the sidebar and as the detail's title.
QString title(SettingsPane pane);
// A symbol name of the kit's catalogue.
QString symbolName(SettingsPane pane);
AdaptiveColor tint(SettingsPane pane);

} // namespace SettingsPanes

} // namespace tolvane
