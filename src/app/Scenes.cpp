/*
 * Builds the widgets shown in the program's windows and popover from the shared SceneServices, and
 * hands the window scenes to the registry. registerScenes() wraps the content functions in
 * factories that run when a window is built, while the popover content is not registered here.
 * Each factory holds its own copy of SceneServices, but the reference and pointer members of that
 * copy still lead to the application's objects, which must outlive the factories. The tray helpers
 * turn the quick settings' commands and the menu bar text into menu entries.
 */
#include "app/Scenes.h"

#include "app/SceneRegistry.h"
#include "diagnostics/FeedbackDelivery.h"
#include "engine/CommuteViewModel.h"
#include "platform/system/Clock.h"
#include "settings/SettingsStore.h"
#include "ui/feedback/FeedbackForm.h"
#include "ui/kit/CaptureScene.h"
#include "ui/kit/PanelLabel.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/maps/DetachedMapView.h"
#include "ui/popover/PopoverView.h"
#include "ui/popover/QuickSettingsActions.h"
#include "ui/preferences/PreferencesView.h"

#include <QVBoxLayout>

namespace tolvane {

QWidget *makePopoverContent(const SceneServices &services, ViewEnvironment *)
{
    PopoverView::Options options;
    options.captureActive = CaptureScene::isActive();
    options.baseMap = services.baseMap;
    return new PopoverView(services.viewModel, services.clock, options);
}

QWidget *makePreferencesContent(const SceneServices &services, ViewEnvironment *environment)
{
    PreferencesServices preferences;
    // These pointers are taken through reference members, so they name the application's own
    // objects and not this SceneServices, which may be a copy held by a factory.
    preferences.http = &services.http;
    preferences.servers = services.servers;
    preferences.clock = &services.clock;
    preferences.updater = services.updater;
    return makePreferencesView(services.settings, services.viewModel, services.mockProvider,
                               services.designOverrides, environment, std::move(preferences));
}

QWidget *makeTrafficMapContent(const SceneServices &services, ViewEnvironment *)
{
    return new DetachedMapView(services.viewModel, services.clock, services.baseMap);
}

namespace {

// The feedback form with the delivery it sends through. A send still running when the window's
// content goes is cancelled first (the delivery is a member, gone before the form, its child).
class FeedbackContent : public QWidget {
public:
    FeedbackContent(SettingsStore &settings, HttpClient &http, Clock &clock) : m_delivery(http, clock)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // Ties the widget to the form's size hint, so the window follows the form as it grows or
        // shrinks; the scene is registered without a default size to match.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->addWidget(new FeedbackForm(settings, m_delivery, clock, this));
    }

private:
    FeedbackDelivery m_delivery;
};

} // namespace

QWidget *makeFeedbackContent(const SceneServices &services, ViewEnvironment *)
{
    return new FeedbackContent(services.settings, services.http, services.clock);
}

void registerScenes(SceneRegistry &registry, const SceneServices &services,
                    std::function<void(ViewEnvironment *)> preferencesActions,
                    std::function<void(ViewEnvironment *)> mapActions)
{
    registry.add(
        {SceneIdentifier::preferences, QStringLiteral("Settings"), QSize(720, 560),
         [services](ViewEnvironment *environment) { return makePreferencesContent(services, environment); },
         std::move(preferencesActions)});
    registry.add(
        {SceneIdentifier::trafficMap,
         QStringLiteral("Traffic Map"),
         QSize(600, 450),
         [services](ViewEnvironment *environment) { return makeTrafficMapContent(services, environment); },
         std::move(mapActions)});
    registry.add(
        {SceneIdentifier::feedback,
         QStringLiteral("Send Feedback"),
         std::nullopt,
         [services](ViewEnvironment *environment) { return makeFeedbackContent(services, environment); },
         {}});
}

// The hooks keep the bare environment pointer, so the popover's environment must outlive the
// returned items.
QList<TrayMenuItem> trayMenuItems(const SceneServices &services, ViewEnvironment *popoverEnvironment)
{
    QuickSettingsHooks hooks;
    hooks.openPreferencesWindow = [popoverEnvironment] { popoverEnvironment->openPreferencesWindow(); };
    hooks.openFeedbackWindow = [popoverEnvironment] { popoverEnvironment->openFeedbackWindow(); };
    QList<TrayMenuItem> items;
    // Taken by non-const reference so that each command's callable can be moved into its menu
    // item.
    for (QuickSettingsCommand &command : quickSettingsCommands(services.viewModel, std::move(hooks)))
        items.append({command.entry.label, std::move(command.run), command.entry.separatorBefore});
    return items;
}

QString trayOpenEntryText(const QString &menuBarText, CommuteDirection direction)
{
    const QString driveTime = panelDriveTime(menuBarText);
    // The empty test must come first, as front() needs a character. A text that starts with no
    // digit, such as "--", is no drive time and gives "Show Commute"; "42m" goes on to become "42m
    // to Work" or "42m to Home".
    if (driveTime.isEmpty() || !driveTime.front().isDigit())
        return TrayMenuText::showCommute;
    return driveTime + u' ' +
           (direction == CommuteDirection::toHome ? TrayMenuText::toHome : TrayMenuText::toWork);
}

} // namespace tolvane
