#pragma once

#include "settings/SettingsStore.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

class CommuteViewModel;
class GeocodingService;
class MockTrafficProvider;

// What the developer address overrides do, apart from how they look: the override switch and the
// look-up of the two override addresses, with a look-up flag and the last failure's message per
// address. The coordinates go into the settings store only (apart from the user's own); the engine
// reads them through the store's effective coordinates. One instance per showing of the pane, so its
// flags and messages start afresh each time. Main thread.
class DevAddressOverrides : public QObject {
    Q_OBJECT
public:
    using AddressKind = SettingsStore::AddressKind;

    struct Services {
        // The program's geocoder (required).
        std::shared_ptr<GeocodingService> geocoder;
        // Re-applies the pane's forced state (after the mock provider is back).
        std::function<void()> applyState;
    };

    DevAddressOverrides(SettingsStore &settings, CommuteViewModel &viewModel,
                        MockTrafficProvider &mockProvider, Services services, QObject *parent = nullptr);

    bool isGeocoding(AddressKind kind) const { return m_isGeocoding[index(kind)]; }
    std::optional<QString> geocodingError(AddressKind kind) const { return m_geocodingError[index(kind)]; }

    // The switch: stores the value, then on rebuilds the engine's live provider and refreshes once;
    // off puts the mock provider back and re-applies the forced state (no request).
    void setOverrideEnabled(bool enabled);

    // Looks the stored override address of `kind` up (Return in its field). A blank address does
    // nothing at all. Success stores the coordinate and, once both override coordinates are in effect,
    // switches the engine to them; failure shows the message and keeps the stored coordinate.
    void geocode(AddressKind kind);

signals:
    // A look-up flag or message changed.
    void stateChanged();

private:
    static size_t index(AddressKind kind) { return kind == AddressKind::home ? 0 : 1; }
    void setGeocoding(AddressKind kind, bool value);
    void setGeocodingError(AddressKind kind, const std::optional<QString> &message);

    // The look-up finishes even when the pane is gone meanwhile: the coordinate is stored all the same.
    static QCoro::Task<void> runGeocode(QPointer<DevAddressOverrides> self, QPointer<SettingsStore> settings,
                                        QPointer<CommuteViewModel> viewModel,
                                        std::shared_ptr<GeocodingService> geocoder, AddressKind kind,
                                        QString address);

    QPointer<SettingsStore> m_settings;
    QPointer<CommuteViewModel> m_viewModel;
    QPointer<MockTrafficProvider> m_mockProvider;
    Services m_services;
    std::array<bool, 2> m_isGeocoding{false, false};
    std::array<std::optional<QString>, 2> m_geocodingError;
};

} // namespace tolvane
