#pragma once

#include "ui/forms/SettingsPaneForm.h"

#include <QPointer>

class QPushButton;

namespace tolvane {

class Clock;
class FormLabel;
class SettingsRow;
class PreferenceSwitch;
class PreferencesViewModel;
class RedrawCoalescer;
class SettingsStore;
class SettingsValue;

// The Privacy pane: the switch that answers the diagnostics consent, where shared data goes, and copying or
// exporting the local activity log for a problem report.
class PrivacyPane : public SettingsPaneForm {
    Q_OBJECT
public:
    // `clock` tells whether the copy confirmation is still fresh.
    PrivacyPane(SettingsStore &settings, PreferencesViewModel *viewModel, Clock &clock,
                QWidget *parent = nullptr);

    FormLabel *copiedLabel() const { return m_copied; }

private:
    void refresh();

    QPointer<SettingsStore> m_settings;
    QPointer<PreferencesViewModel> m_viewModel;
    Clock &m_clock;
    RedrawCoalescer *m_coalescer = nullptr;
    bool m_copiedShown = false;

    PreferenceSwitch *m_share = nullptr;
    SettingsValue *m_service = nullptr;
    FormLabel *m_copied = nullptr;
    FormLabel *m_savedTo = nullptr;
    SettingsRow *m_savedToRow = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_export = nullptr;
};

} // namespace tolvane
