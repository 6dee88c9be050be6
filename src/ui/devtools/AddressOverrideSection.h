#pragma once

#include "ui/devtools/DevAddressOverrides.h"
#include "ui/forms/SettingsSection.h"

#include <QPointer>

class QLineEdit;

namespace tolvane {

class DevAddressMarkView;
class PreferenceSwitch;

// The developer pane's "Address overrides": the override switch and, while it is on, the home and
// work override addresses, each with its look-up mark (spinner, warning, check). The fields write the
// settings as the user types; Return looks the address up. The look-up state belongs to this
// section and starts afresh each time the pane is built.
class AddressOverrideSection : public SettingsSection {
    Q_OBJECT
public:
    using AddressKind = DevAddressOverrides::AddressKind;

    AddressOverrideSection(SettingsStore &settings, CommuteViewModel &viewModel,
                           MockTrafficProvider &mockProvider, DevAddressOverrides::Services services = {},
                           QWidget *parent = nullptr);

    DevAddressOverrides *overrides() const { return m_overrides; }
    PreferenceSwitch *overrideSwitch() const { return m_switch; }
    QLineEdit *addressField(AddressKind kind) const { return row(kind).field; }
    DevAddressMarkView *mark(AddressKind kind) const { return row(kind).mark; }
    SettingsRow *addressRow(AddressKind kind) const { return row(kind).row; }

private:
    struct AddressRow {
        SettingsRow *row = nullptr;
        QLineEdit *field = nullptr;
        DevAddressMarkView *mark = nullptr;
    };

    AddressRow makeAddressRow(AddressKind kind);
    const AddressRow &row(AddressKind kind) const { return kind == AddressKind::home ? m_home : m_work; }
    void refresh();

    QPointer<SettingsStore> m_settings;
    DevAddressOverrides *m_overrides = nullptr;
    PreferenceSwitch *m_switch = nullptr;
    AddressRow m_home;
    AddressRow m_work;
};

} // namespace tolvane
