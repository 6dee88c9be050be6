#include "ui/popover/QuickSettingsActions.h"

#include "diagnostics/FeedbackDelivery.h"
#include "engine/CommuteViewModel.h"

#include <QCoreApplication>

namespace tolvane {

namespace {
void call(const std::function<void()> &action)
{
    if (action)
        action();
}
} // namespace

CommuteDirection shownDirection(const CommuteViewModel &viewModel)
{
    return viewModel.pendingDirection().value_or(viewModel.direction());
}

void runQuickSettingsItem(QuickSettingsItem item, CommuteViewModel &viewModel,
                          const QuickSettingsHooks &hooks)
{
    switch (item) {
    case QuickSettingsItem::direction: {
        // The direction other than the one the engine shows now, freshly stamped so that
        // choosing it again restarts its validity.
        const CommuteDirection other = shownDirection(viewModel) == CommuteDirection::toWork
                                           ? CommuteDirection::toHome
                                           : CommuteDirection::toWork;
        const Clock &clock = hooks.clock ? *hooks.clock : Clock::system();
        viewModel.chooseDirection(other, clock.now());
        return;
    }
    case QuickSettingsItem::automaticDirection:
        viewModel.useAutomaticDirection();
        return;
    case QuickSettingsItem::refresh:
        viewModel.requestPoll(PollTrigger::manual);
        return;
    case QuickSettingsItem::preferences:
        call(hooks.openPreferencesWindow);
        return;
    case QuickSettingsItem::feedback:
        call(hooks.openFeedbackWindow);
        return;
    case QuickSettingsItem::quit:
        if (hooks.terminate)
            hooks.terminate();
        else
            QCoreApplication::quit();
        return;
    }
}

QList<QuickSettingsCommand> quickSettingsCommands(CommuteViewModel &viewModel, QuickSettingsHooks hooks)
{
    QList<QuickSettingsCommand> commands;
    for (const QuickSettingsEntry &entry :
         presentQuickSettings(shownDirection(viewModel), viewModel.directionOverride(),
                              FeedbackDelivery::isAvailable())) {
        const QuickSettingsItem item = entry.item;
        commands.append({entry, [&viewModel, hooks, item] { runQuickSettingsItem(item, viewModel, hooks); }});
    }
    return commands;
}

} // namespace tolvane
