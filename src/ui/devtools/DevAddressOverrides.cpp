#include "ui/devtools/DevAddressOverrides.h"

#include "engine/CommuteViewModel.h"
#include "model/AddressText.h"
#include "providers/GeocodingService.h"
#include "providers/MockTrafficProvider.h"
#include "ui/devtools/AddressOverridePresenter.h"

namespace tolvane {

DevAddressOverrides::DevAddressOverrides(SettingsStore &settings, CommuteViewModel &viewModel,
                                         MockTrafficProvider &mockProvider, Services services,
                                         QObject *parent)
    : QObject(parent), m_settings(&settings), m_viewModel(&viewModel), m_mockProvider(&mockProvider),
      m_services(std::move(services))
{
    Q_ASSERT_X(m_services.geocoder, "DevAddressOverrides", "the program's geocoder is required");
}

void DevAddressOverrides::setOverrideEnabled(bool enabled)
{
    if (!m_settings || !m_viewModel)
        return;
    m_settings->setDevAddressOverrideEnabled(enabled);
    if (enabled) {
        m_viewModel->enableAddressOverride();
        return;
    }
    if (m_mockProvider) {
        // The program's mock is shared and lives for the whole run; one that is not (a test's) is lent.
        std::shared_ptr<MockTrafficProvider> mock = m_mockProvider->weak_from_this().lock();
        if (!mock)
            mock = std::shared_ptr<MockTrafficProvider>(std::shared_ptr<void>(), m_mockProvider.data());
        m_viewModel->replaceProvider(std::move(mock));
    }
    if (m_services.applyState)
        m_services.applyState();
}

void DevAddressOverrides::geocode(AddressKind kind)
{
    if (!m_settings)
        return;
    const QString address =
        kind == AddressKind::home ? m_settings->devHomeAddress() : m_settings->devWorkAddress();
    if (!hasAddressText(address))
        return;
    setGeocoding(kind, true);
    setGeocodingError(kind, std::nullopt);
    // The service trims the text itself.
    runGeocode(this, m_settings, m_viewModel, m_services.geocoder, kind, address);
}

QCoro::Task<void> DevAddressOverrides::runGeocode(QPointer<DevAddressOverrides> self,
                                                  QPointer<SettingsStore> settings,
                                                  QPointer<CommuteViewModel> viewModel,
                                                  std::shared_ptr<GeocodingService> geocoder,
                                                  AddressKind kind, QString address)
{
    const auto coordinate = co_await geocoder->geocode(address);
    if (!coordinate) {
        // The service has logged and reported the failure; the stored coordinate stays.
        if (self) {
            self->setGeocodingError(kind, AddressOverrideText::notFound);
            self->setGeocoding(kind, false);
        }
        co_return;
    }
    if (settings) {
        if (kind == AddressKind::home)
            settings->setDevHomeCoordinate(*coordinate);
        else
            settings->setDevWorkCoordinate(*coordinate);
    }
    if (self)
        self->setGeocodingError(kind, std::nullopt);
    // Only while the override is still on: a look-up that ends after it was turned off must not put
    // the live provider in place of the mock one.
    if (settings && viewModel && settings->devAddressOverrideEnabled() &&
        settings->effectiveHomeCoordinate() && settings->effectiveWorkCoordinate())
        viewModel->enableAddressOverride();
    if (self)
        self->setGeocoding(kind, false);
}

void DevAddressOverrides::setGeocoding(AddressKind kind, bool value)
{
    m_isGeocoding[index(kind)] = value;
    emit stateChanged();
}

void DevAddressOverrides::setGeocodingError(AddressKind kind, const std::optional<QString> &message)
{
    m_geocodingError[index(kind)] = message;
    emit stateChanged();
}

} // namespace tolvane
