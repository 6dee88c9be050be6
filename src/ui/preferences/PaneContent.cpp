#include "ui/preferences/PaneContent.h"

#include "ui/preferences/SettingsPaneForm.h"

namespace tolvane {

namespace {

// The stand-in of a pane whose view is not there yet: its form's background, nothing in it.
QWidget *emptyPane(SettingsPane pane)
{
    auto *form = new SettingsPaneForm;
    form->setObjectName(QStringLiteral("pane-") + SettingsPanes::rawValue(pane));
    form->setAccessibleName(SettingsPanes::title(pane));
    return form;
}

} // namespace

QWidget *makePaneContent(SettingsPane pane, const PaneServices &services)
{
    // One case per pane, each replaced by its pane's view when that view exists.
    switch (pane) {
    case SettingsPane::general:
        break;

    case SettingsPane::routes:
        break;

    case SettingsPane::schedule:
        break;

    case SettingsPane::traffic:
        break;

    case SettingsPane::privacy:
        break;

    case SettingsPane::developer:
        // Without all three developer objects the detail is empty.
        if (!services.commuteViewModel || !services.mockProvider || !services.designOverrides) {
            auto *nothing = new QWidget;
            nothing->setObjectName(QStringLiteral("pane-developer-unavailable"));
            return nothing;
        }
        break;
    }
    return emptyPane(pane);
}

} // namespace tolvane
