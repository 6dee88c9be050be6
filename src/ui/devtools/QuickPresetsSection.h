#pragma once

#include "ui/devtools/QuickPresets.h"
#include "ui/forms/SettingsSection.h"

#include <QList>
#include <QPointer>

class QPushButton;

namespace tolvane {

class FlowLayout;

// The developer pane's "Quick presets": one small button per preset on rows that wrap in a narrow
// window. A click writes the preset; the pane's own listeners re-apply the forced state.
class QuickPresetsSection : public SettingsSection {
    Q_OBJECT
public:
    QuickPresetsSection(MockTrafficProvider &mock, QuickPresetTarget target, QWidget *parent = nullptr);

    const QList<QPushButton *> &buttons() const { return m_buttons; }
    FlowLayout *flow() const { return m_flow; }

private:
    QPointer<MockTrafficProvider> m_mock;
    QuickPresetTarget m_target;
    QList<QPushButton *> m_buttons;
    FlowLayout *m_flow = nullptr;
};

} // namespace tolvane
