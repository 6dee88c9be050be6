#include "ui/preferences/PreferencesPresenter.h"

#include "logging/ProductAnalytics.h"
#include "settings/SettingsStore.h"

namespace tolvane::PreferencesPresenter {

PreferencesFacts facts(const SettingsStore &settings, bool developerToolsPresent)
{
    return {settings.effectiveHomeCoordinate() && settings.effectiveWorkCoordinate(),
            settings.diagnosticsConsentResolved(), settings.developerModeEnabled(), developerToolsPresent,
            ProductAnalytics::isConfigured()};
}

bool developerPaneAvailable(const PreferencesFacts &facts)
{
    return facts.developerModeEnabled && facts.developerToolsPresent;
}

QList<SettingsPane> panes(const PreferencesFacts &facts)
{
    QList<SettingsPane> list = SettingsPanes::alwaysVisible();
    if (developerPaneAvailable(facts))
        list.append(SettingsPane::developer);
    return list;
}

SettingsPane initialSelection(const PreferencesFacts &facts)
{
    return facts.bothPlacesKnown ? SettingsPane::general : SettingsPane::routes;
}

SettingsPane shownPane(std::optional<SettingsPane> selection)
{
    return selection.value_or(SettingsPane::general);
}

QString detailTitle(std::optional<SettingsPane> selection)
{
    return SettingsPanes::title(shownPane(selection));
}

bool consentDue(const PreferencesFacts &facts)
{
    return facts.analyticsConfigured && facts.bothPlacesKnown && !facts.consentResolved;
}

std::optional<SettingsPane> selectionAfterDeveloperChange(std::optional<SettingsPane> selection,
                                                          bool developerAvailable)
{
    if (!developerAvailable && selection == SettingsPane::developer)
        return SettingsPane::general;
    return selection;
}

} // namespace tolvane::PreferencesPresenter
