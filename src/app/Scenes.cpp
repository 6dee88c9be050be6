#include "app/Scenes.h"

#include "app/SceneRegistry.h"
#include "app/StandInView.h"
#include "engine/CommuteViewModel.h"
#include "settings/SettingsStore.h"
#include "ui/kit/ViewEnvironment.h"

#include <QCoreApplication>
#include <QDateTime>

namespace tolvane {

QWidget *makePopoverContent(const SceneServices &services, ViewEnvironment *)
{
    auto *view = new StandInView(QStringLiteral("Tolvane"), services.viewModel);
    view->setMinimumWidth(300);
    return view;
}

QWidget *makePreferencesContent(const SceneServices &services, ViewEnvironment *)
{
    return new StandInView(QStringLiteral("Settings"), services.viewModel);
}

QWidget *makeTrafficMapContent(const SceneServices &services, ViewEnvironment *)
{
    return new StandInView(QStringLiteral("Traffic Map"), services.viewModel);
}

QWidget *makeFeedbackContent(const SceneServices &services, ViewEnvironment *)
{
    auto *view = new StandInView(QStringLiteral("Send Feedback"), services.viewModel);
    view->setMinimumWidth(360);
    return view;
}

void registerScenes(SceneRegistry &registry, const SceneServices &services,
                    std::function<void(ViewEnvironment *)> preferencesActions)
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
         {}});
    registry.add(
        {SceneIdentifier::feedback,
         QStringLiteral("Send Feedback"),
         std::nullopt,
         [services](ViewEnvironment *environment) { return makeFeedbackContent(services, environment); },
         {}});
}

QList<TrayMenuItem> trayMenuItems(const SceneServices &services, ViewEnvironment *popoverEnvironment)
{
    CommuteViewModel &viewModel = services.viewModel;
    QList<TrayMenuItem> items;
    const bool toHome = viewModel.direction() == CommuteDirection::toHome;
    items.append({toHome ? QStringLiteral("Switch to Work") : QStringLiteral("Switch to Home"), [&viewModel] {
                      const CommuteDirection other = viewModel.direction() == CommuteDirection::toHome
                                                         ? CommuteDirection::toWork
                                                         : CommuteDirection::toHome;
                      viewModel.setDirectionOverride(other, QDateTime::currentDateTimeUtc());
                      viewModel.requestPoll(PollTrigger::directionChanged);
                  }});
    if (viewModel.directionOverride()) {
        items.append({QStringLiteral("Auto-detect direction"), [&viewModel] {
                          viewModel.setDirectionOverride(std::nullopt, std::nullopt);
                          viewModel.requestPoll(PollTrigger::directionChanged);
                      }});
    }
    items.append(
        {QStringLiteral("Refresh Now"), [&viewModel] { viewModel.requestPoll(PollTrigger::manual); }, true});
    items.append({QStringLiteral("Settings\u2026"),
                  [popoverEnvironment] { popoverEnvironment->openPreferencesWindow(); }, true});
    items.append({QStringLiteral("Send Feedback\u2026"),
                  [popoverEnvironment] { popoverEnvironment->openFeedbackWindow(); }});
    items.append({QStringLiteral("Quit Tolvane"), [] { QCoreApplication::quit(); }, true});
    return items;
}

} // namespace tolvane
