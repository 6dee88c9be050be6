#pragma once

#include "settings/SettingsStore.h"
#include "ui/forms/SettingsPaneForm.h"
#include "ui/preferences/RoutesPanePresenter.h"

#include <QPointer>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tolvane {

class ActivityIndicator;
class FormLabel;
class LocationManager;
class PreferencesViewModel;
class RedrawCoalescer;
class SettingsRow;
class StatusDot;

// What the Routes pane takes besides the settings, the view model and the location manager.
struct RoutesPaneServices {
    // Opens the desktop's location settings; the desktop's own page when empty.
    std::function<void()> openLocationSettings;
    // While true the fields show fixed sample addresses, read-only (capture renders); the view environment's
    // flag when empty.
    std::function<bool()> isRenderingOffscreen;
};

// The Routes pane: the home and work addresses with their look-up state, "use where I am", the maps program
// routes open in, and the location permission. The fields write the settings as the user types; look-ups go
// through the view model: Return, "Look Up", and leaving an address field.
class RoutesPane : public SettingsPaneForm {
    Q_OBJECT
public:
    using AddressKind = SettingsStore::AddressKind;

    using Services = RoutesPaneServices;

    // `locationManager` absent hides the location-access row.
    RoutesPane(SettingsStore &settings, PreferencesViewModel *viewModel, LocationManager *locationManager,
               Services services = {}, QWidget *parent = nullptr);
    ~RoutesPane() override;

    QLineEdit *addressField(AddressKind kind) const { return row(kind).field; }

    // Opens the desktop's location privacy page when the desktop has one; nothing otherwise.
    static void openDesktopLocationSettings();

protected:
    void colorSchemeChanged() override;

private:
    struct AddressRow {
        QLineEdit *field = nullptr;
        ActivityIndicator *spinner = nullptr;
        QLabel *icon = nullptr;
        QPushButton *lookUp = nullptr;
        QToolButton *locate = nullptr;
        QLabel *message = nullptr;
        std::optional<AddressRowModel> applied;
        // "Look Up" kept enabled during a look-up because it has the focus.
        bool lookUpHeld = false;
    };

    QWidget *makeAddressRow(AddressKind kind, const QString &label);
    static QWidget *makeAddressStatus(AddressRow &address, const QString &name, QWidget *parent);
    void connectAddressRow(AddressKind kind);
    QWidget *makeLocationAccess();
    void refreshOnChanges(SettingsStore &settings, PreferencesViewModel *viewModel);
    const AddressRow &row(AddressKind kind) const { return kind == AddressKind::home ? m_home : m_work; }
    AddressRow &row(AddressKind kind) { return kind == AddressKind::home ? m_home : m_work; }
    AddressRowInput addressInput(AddressKind kind) const;
    void applyAddressRow(AddressKind kind, const AddressRowModel &model);
    void onFocusChanged(QWidget *previous, QWidget *current);
    void refresh();

    QPointer<SettingsStore> m_settings;
    QPointer<PreferencesViewModel> m_viewModel;
    QPointer<LocationManager> m_locationManager;
    Services m_services;
    RedrawCoalescer *m_coalescer = nullptr;

    SettingsRow *m_warningRow = nullptr;
    AddressRow m_home;
    AddressRow m_work;
    QComboBox *m_mapsApp = nullptr;
    StatusDot *m_accessDot = nullptr;
    FormLabel *m_accessText = nullptr;
    QPushButton *m_accessButton = nullptr;
    LocationAccessAction m_accessAction = LocationAccessAction::none;
};

} // namespace tolvane
