#include "ui/popover/QuickSettingsMenu.h"

#include "engine/CommuteViewModel.h"
#include "ui/kit/SymbolCatalogue.h"
#include "ui/kit/ViewEnvironment.h"

#include <QMenu>

#include <algorithm>

namespace tolvane {

QuickSettingsMenu::QuickSettingsMenu(QMenu *menu, CommuteViewModel &viewModel, QuickSettingsHooks hooks)
    : QObject(menu), m_menu(menu), m_viewModel(viewModel), m_hooks(std::move(hooks))
{
    // Every command has its place; the ones absent for the moment are hidden.
    const QList<QuickSettingsEntry> all =
        presentQuickSettings(CommuteDirection::toWork, CommuteDirection::toHome);
    for (const QuickSettingsEntry &entry : all) {
        if (entry.separatorBefore && !menu->isEmpty())
            menu->addSeparator();
        QAction *action = menu->addAction(entry.label);
        m_actions.insert(entry.item, action);
        const QuickSettingsItem item = entry.item;
        connect(action, &QAction::triggered, this,
                [this, item] { runQuickSettingsItem(item, m_viewModel, m_hooks); });
    }
    connect(menu, &QMenu::aboutToShow, this, &QuickSettingsMenu::refresh);
    connect(&m_viewModel, &CommuteViewModel::directionChanged, this, &QuickSettingsMenu::refresh);
    connect(&m_viewModel, &CommuteViewModel::directionOverrideChanged, this, &QuickSettingsMenu::refresh);
    refresh();
}

void QuickSettingsMenu::refresh()
{
    const QList<QuickSettingsEntry> entries =
        presentQuickSettings(m_viewModel.direction(), m_viewModel.directionOverride());
    // A menu stands outside any view tree: it follows the desktop's scheme.
    const ColorScheme scheme = ViewEnvironment::defaults()->colorScheme();
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        const auto entry = std::find_if(entries.cbegin(), entries.cend(),
                                        [&](const QuickSettingsEntry &e) { return e.item == it.key(); });
        it.value()->setVisible(entry != entries.cend());
        if (entry == entries.cend())
            continue;
        it.value()->setText(entry->label);
        it.value()->setIcon(SymbolCatalogue::icon(entry->symbol, 12, entry->tint.resolved(scheme)));
    }
}

} // namespace tolvane
