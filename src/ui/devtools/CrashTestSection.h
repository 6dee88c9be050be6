#pragma once

#include "ui/devtools/CrashTest.h"
#include "ui/forms/SettingsSection.h"

#include <functional>

class QPushButton;

namespace tolvane {

// The developer pane's "Crash test": one small button per crash kind, side by side. `crash` ends the
// process (runCrashTest unless a test gives another).
class CrashTestSection : public SettingsSection {
    Q_OBJECT
public:
    using Crash = std::function<void(CrashTestKind)>;

    explicit CrashTestSection(Crash crash = {}, QWidget *parent = nullptr);

    QPushButton *button(CrashTestKind kind) const;

private:
    QList<QPushButton *> m_buttons;
};

} // namespace tolvane
