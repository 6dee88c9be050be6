#pragma once

#include "ui/preferences/SettingsPane.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane {

class SettingsStore;

// What the preferences window's rules read of the settings and of the objects it was handed.
struct PreferencesFacts {
    bool bothPlacesKnown = false;
    bool consentResolved = false;
    bool developerModeEnabled = false;
    // The commute view model, the mock provider and the design overrides were all handed over.
    bool developerToolsPresent = false;
    // The build can send diagnostics at all (it carries an analytics key and host).
    bool analyticsConfigured = true;

    friend bool operator==(const PreferencesFacts &, const PreferencesFacts &) = default;
};

// The preferences window's rules, free of widgets.
namespace PreferencesPresenter {

// The window's minimum size and the sidebar's width range (points).
inline constexpr int kMinimumWidth = 720;
inline constexpr int kMinimumHeight = 560;
inline constexpr int kSidebarMinimumWidth = 190;
inline constexpr int kSidebarIdealWidth = 208;
inline constexpr int kSidebarMaximumWidth = 240;

PreferencesFacts facts(const SettingsStore &settings, bool developerToolsPresent);

bool developerPaneAvailable(const PreferencesFacts &facts);
// The sidebar's rows, in order.
QList<SettingsPane> panes(const PreferencesFacts &facts);
// Where a new window starts: Routes while a place is missing, else General.
SettingsPane initialSelection(const PreferencesFacts &facts);
// The pane the detail shows: General while nothing is selected.
SettingsPane shownPane(std::optional<SettingsPane> selection);
// The detail's title.
QString detailTitle(std::optional<SettingsPane> selection);
// Whether the diagnostics consent question is due now: never in a build that sends nothing.
bool consentDue(const PreferencesFacts &facts);
// The selection after the developer pane's availability changed.
std::optional<SettingsPane> selectionAfterDeveloperChange(std::optional<SettingsPane> selection,
                                                          bool developerAvailable);

} // namespace PreferencesPresenter

} // namespace tolvane
