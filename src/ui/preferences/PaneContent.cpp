#include "ui/preferences/PaneContent.h"

#include "platform/system/Clock.h"
#include "ui/devtools/DeveloperPane.h"
#include "ui/forms/SettingsPaneForm.h"
#include "ui/preferences/GeneralPane.h"
#include "ui/preferences/PreferencesViewModel.h"
#include "ui/preferences/PrivacyPane.h"
#include "ui/preferences/RoutesPane.h"
#include "ui/preferences/SchedulePane.h"
#include "ui/preferences/TrafficPane.h"

namespace tolvane {

namespace {

// Every pane is named after its identifier and titled for assistive technology.
QWidget *named(QWidget *form, SettingsPane pane)
{
    form->setObjectName(QStringLiteral("pane-") + SettingsPanes::rawValue(pane));
    form->setAccessibleName(SettingsPanes::title(pane));
    return form;
}

} // namespace

QWidget *makePaneContent(SettingsPane pane, const PaneServices &services)
{
    switch (pane) {
    case SettingsPane::general:
        return named(new GeneralPane(services.settings, &services.viewModel,
                                     {.updater = services.viewModel.updater()}),
                     pane);

    case SettingsPane::routes:
        return named(
            new RoutesPane(services.settings, &services.viewModel, services.viewModel.locationManager()),
            pane);

    case SettingsPane::schedule:
        return named(new SchedulePane(services.settings), pane);

    case SettingsPane::traffic:
        return named(new TrafficPane(services.settings, &services.viewModel, services.commuteViewModel,
                                     &services.viewModel.clock()),
                     pane);

    case SettingsPane::privacy:
        return named(new PrivacyPane(services.settings, &services.viewModel, services.viewModel.clock()), pane);

    case SettingsPane::developer:
        // Without all three developer objects the detail is empty.
        if (!services.commuteViewModel || !services.mockProvider || !services.designOverrides) {
            auto *nothing = new QWidget;
            nothing->setObjectName(QStringLiteral("pane-developer-unavailable"));
            return nothing;
        }
        return named(new DeveloperPane(*services.commuteViewModel, *services.mockProvider,
                                       *services.designOverrides, services.settings,
                                       services.viewModel.geocoder(), services.viewModel.clock()),
                     pane);
    }
    // A value no pane has: an empty form.
    return named(new SettingsPaneForm, pane);
}

} // namespace tolvane
