#pragma once

#include "ui/kit/EnvironmentWidget.h"
#include "ui/popover/QuickSettingsActions.h"

#include <QList>
#include <QMap>

class QAbstractButton;

namespace tolvane {

class CommuteViewModel;
class GlyphLabel;

// The small menu behind the popover footer's "…" button: switch or auto-detect the direction,
// refresh now, open the settings or the feedback window, quit. It follows the view model while
// open. Each command runs its actions and then asks to be dismissed (all but quitting); inside a
// popup window, dismissal closes that popup and nothing else.
class QuickSettingsView : public EnvironmentWidget {
    Q_OBJECT
public:
    // Empty window hooks open the windows of the view environment.
    explicit QuickSettingsView(CommuteViewModel &viewModel, QuickSettingsHooks hooks = {},
                               QWidget *parent = nullptr);

    // The commands on show, in order.
    const QList<QuickSettingsEntry> &entries() const { return m_entries; }
    QAbstractButton *button(QuickSettingsItem item) const { return m_buttons.value(item); }
    void choose(QuickSettingsItem item);

signals:
    void dismissRequested();

protected:
    void environmentChanged() override;

private:
    void refresh();
    void dismiss();

    CommuteViewModel &m_viewModel;
    QuickSettingsHooks m_hooks;
    QList<QuickSettingsEntry> m_entries;
    GlyphLabel *m_title;
    QMap<QuickSettingsItem, QAbstractButton *> m_buttons;
};

} // namespace tolvane
