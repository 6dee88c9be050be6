/*
 * Builds the developer section for substitute home and work addresses and keeps it in step with
 * the settings. Typing writes the text to the settings, while the switch and the Return key go to
 * DevAddressOverrides, which holds the lookup state. Change signals from both objects lead to
 * refresh(), which sets the switch, footer, rows and marks from current state instead of tracking
 * what changed.
 */
#include "ui/devtools/AddressOverrideSection.h"

#include "ui/devtools/AddressOverridePresenter.h"
#include "ui/devtools/DevAddressMarkView.h"
#include "ui/devtools/DeveloperPanePresenter.h"
#include "ui/forms/PreferenceSwitch.h"
#include "ui/kit/Palette.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>

namespace tolvane {

namespace {
namespace look {
constexpr int fieldWidth = 220;
constexpr int itemSpacing = 8;
} // namespace look
} // namespace

AddressOverrideSection::AddressOverrideSection(SettingsStore &settings, CommuteViewModel &viewModel,
                                               MockTrafficProvider &mockProvider,
                                               DevAddressOverrides::Services services, QWidget *parent)
    : SettingsSection(DeveloperText::addressOverridesTitle, std::nullopt, parent), m_settings(&settings)
{
    setObjectName(QStringLiteral("addressOverrides"));
    // Must exist before the address rows are made, because makeAddressRow() connects the Return
    // key to it.
    m_overrides = new DevAddressOverrides(settings, viewModel, mockProvider, std::move(services), this);

    m_switch = new PreferenceSwitch(AddressOverrideText::useCustomAddresses);
    m_switch->setObjectName(QStringLiteral("useCustomAddresses"));
    m_switch->setTint(Palette::orange());
    addRow(m_switch);
    // Uses clicked, which a user action emits and setChecked() does not, so refresh() cannot
    // trigger the override by itself.
    connect(m_switch, &PreferenceSwitch::clicked, m_overrides, &DevAddressOverrides::setOverrideEnabled);

    m_home = makeAddressRow(AddressKind::home);
    m_work = makeAddressRow(AddressKind::work);

    for (auto signal : {&SettingsStore::devAddressOverrideEnabledChanged,
                        &SettingsStore::devHomeAddressChanged, &SettingsStore::devWorkAddressChanged,
                        &SettingsStore::devHomeCoordinateChanged, &SettingsStore::devWorkCoordinateChanged})
        connect(&settings, signal, this, &AddressOverrideSection::refresh);
    connect(m_overrides, &DevAddressOverrides::stateChanged, this, &AddressOverrideSection::refresh);
    // No signal has arrived yet, so this first call fills in the stored state; it needs both rows
    // in place.
    refresh();
}

AddressOverrideSection::AddressRow AddressOverrideSection::makeAddressRow(AddressKind kind)
{
    const bool home = kind == AddressKind::home;
    const QString label = home ? AddressOverrideText::home : AddressOverrideText::work;
    // Prefix for the object names: home gives devHomeRow, devHomeAddress and devHomeMark.
    const QString name = home ? QStringLiteral("devHome") : QStringLiteral("devWork");

    AddressRow address;
    auto *content = new QWidget;
    content->setObjectName(name + QStringLiteral("Row"));
    auto *line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(look::itemSpacing);
    address.field = new QLineEdit(content);
    address.field->setObjectName(name + QStringLiteral("Address"));
    address.field->setFixedWidth(look::fieldWidth);
    address.field->setPlaceholderText(AddressOverrideText::placeholder);
    address.field->setAccessibleName(label);
    address.mark = new DevAddressMarkView(content);
    address.mark->setObjectName(name + QStringLiteral("Mark"));
    line->addWidget(address.field, 0, Qt::AlignVCenter);
    line->addWidget(address.mark, 0, Qt::AlignVCenter);
    address.row = addRow(label, content);

    // textEdited fires for the user's edits but not for setText(), so text written by refresh() is
    // not sent back to the settings as a new edit.
    connect(address.field, &QLineEdit::textEdited, this, [this, home](const QString &text) {
        if (!m_settings)
            return;
        if (home)
            m_settings->setDevHomeAddress(text);
        else
            m_settings->setDevWorkAddress(text);
    });
    // With m_overrides as the context object, the connection ends when that object is destroyed.
    // The lookup is given only the kind, not the field's text.
    connect(address.field, &QLineEdit::returnPressed, m_overrides,
            [this, kind] { m_overrides->geocode(kind); });
    return address;
}

void AddressOverrideSection::refresh()
{
    if (!m_settings)
        return;
    const bool enabled = m_settings->devAddressOverrideEnabled();
    {
        // Keeps listeners on the switch quiet while it is set from the stored value, so a refresh
        // does not look like a new choice.
        const QSignalBlocker quiet(m_switch);
        m_switch->setChecked(enabled);
    }
    setFooter(addressOverridesFooter(enabled));
    for (const AddressKind kind : {AddressKind::home, AddressKind::work}) {
        const bool home = kind == AddressKind::home;
        const AddressRow &address = row(kind);
        // Hides the whole row when the override is off, yet the text and mark below are still
        // updated, so the row is current when it reappears.
        address.row->setVisible(enabled);
        const QString text = home ? m_settings->devHomeAddress() : m_settings->devWorkAddress();
        // The field keeps its cursor while the user types: only a change from elsewhere is written in.
        if (address.field->text() != text)
            address.field->setText(text);
        // Validity comes from the stored coordinate and not from the text: a filled field without
        // a coordinate gets no checkmark.
        const bool stored =
            home ? m_settings->devHomeCoordinate().has_value() : m_settings->devWorkCoordinate().has_value();
        address.mark->setModel(
            presentDevAddressMark(m_overrides->isGeocoding(kind), m_overrides->geocodingError(kind), stored));
    }
}

} // namespace tolvane
