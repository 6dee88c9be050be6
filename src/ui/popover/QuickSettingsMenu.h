#pragma once

#include "ui/popover/QuickSettingsActions.h"

#include <QMap>
#include <QObject>

class QAction;
class QMenu;

namespace tolvane {

class CommuteViewModel;

// Puts the quick-settings commands into an ordinary menu (the tray icon's context menu): the same
// commands, labels, symbols and actions as the popover's quick settings, following the view
// model while the menu is open.
class QuickSettingsMenu : public QObject {
    Q_OBJECT
public:
    // Fills `menu` (which it leaves to its owner) and keeps it current; lives as the menu's child.
    QuickSettingsMenu(QMenu *menu, CommuteViewModel &viewModel, QuickSettingsHooks hooks);

    QAction *action(QuickSettingsItem item) const { return m_actions.value(item); }

private:
    void refresh();

    QMenu *m_menu;
    CommuteViewModel &m_viewModel;
    QuickSettingsHooks m_hooks;
    QMap<QuickSettingsItem, QAction *> m_actions;
};

} // namespace tolvane
