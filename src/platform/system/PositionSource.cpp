#include "platform/system/PositionSource.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGeoPositionInfoSource>
#include <QVariantMap>

#include <utility>

namespace tolvane {

namespace {
constexpr auto kDesktopId = "app.tolvane.Tolvane";
const QString kGeoClueSourceName = QStringLiteral("geoclue2");
const QString kGeoClueService = QStringLiteral("org.freedesktop.GeoClue2");

// GeoClue runs on the system bus, started on demand: installed means running or startable.
bool geoClueInstalled()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    QDBusConnectionInterface *busInterface = bus.isConnected() ? bus.interface() : nullptr;
    if (!busInterface)
        return false;
    if (busInterface->isServiceRegistered(kGeoClueService).value())
        return true;
    return busInterface->activatableServiceNames().value().contains(kGeoClueService);
}
} // namespace

QtPositionSource::QtPositionSource(QObject *parent)
    : QtPositionSource(
          [](QObject *owner) {
              QVariantMap parameters;
              parameters.insert(QStringLiteral("desktopId"), QString::fromLatin1(kDesktopId));
              return QGeoPositionInfoSource::createDefaultSource(parameters, owner);
          },
          parent)
{}

QtPositionSource::QtPositionSource(SourceFactory factory, QObject *parent)
    : PositionSource(parent), m_factory(std::move(factory))
{}

QtPositionSource::QtPositionSource(QGeoPositionInfoSource *source, QObject *parent) : PositionSource(parent)
{
    if (source)
        source->setParent(this);
    attach(source);
}

QtPositionSource::~QtPositionSource() = default;

void QtPositionSource::prepare()
{
    if (!m_factory)
        return;
    const SourceFactory factory = std::exchange(m_factory, {});
    attach(factory(this));
}

void QtPositionSource::attach(QGeoPositionInfoSource *source)
{
    m_source = source;
    if (!m_source) {
        m_serviceAvailable = false;
        setStatus(LocationAuthorization::restricted);
        return;
    }
    updateServiceAvailable();
    m_source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    connect(m_source, &QGeoPositionInfoSource::positionUpdated, this, &QtPositionSource::onPosition);
    connect(m_source, &QGeoPositionInfoSource::errorOccurred, this,
            [this](QGeoPositionInfoSource::Error error) { onError(int(error)); });
}

void QtPositionSource::updateServiceAvailable()
{
    // Other sources (a test's NMEA source, another plugin) are taken as they come.
    const bool available = m_source && (m_source->sourceName() != kGeoClueSourceName || geoClueInstalled());
    if (available == m_serviceAvailable)
        return;
    m_serviceAvailable = available;
    emit authorizationChanged();
}

void QtPositionSource::setStatus(int status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit authorizationChanged();
}

void QtPositionSource::requestAuthorization()
{
    // The desktop asks the user when an application first wants a position, so asking for one
    // fix is how access is requested.
    requestLocation();
}

void QtPositionSource::requestLocation()
{
    prepare();
    if (!m_source) {
        emit requestFailed(Error(QString::fromLatin1(kLocationErrorDomain), LocationError::locationUnknown,
                                 QStringLiteral("no QtPositioning source")));
        return;
    }
    if (m_requestInFlight)
        return;
    m_requestInFlight = true;
    m_source->requestUpdate(kRequestTimeoutMs);
}

void QtPositionSource::onPosition(const QGeoPositionInfo &info)
{
    m_requestInFlight = false;
    setStatus(LocationAuthorization::authorizedAlways);
    if (!info.isValid())
        return;
    const QGeoCoordinate c = info.coordinate();
    emit locationsDelivered({PositionFix{c.latitude(), c.longitude(), info.timestamp().toUTC()}});
}

void QtPositionSource::onError(int error)
{
    m_requestInFlight = false;
    switch (QGeoPositionInfoSource::Error(error)) {
    case QGeoPositionInfoSource::AccessError:
        updateServiceAvailable();
        if (!m_serviceAvailable) {
            emit requestFailed(Error(QString::fromLatin1(kLocationErrorDomain), LocationError::network,
                                     QStringLiteral("QGeoPositionInfoSource::AccessError: no GeoClue service")));
            break;
        }
        setStatus(LocationAuthorization::denied);
        emit requestFailed(Error(QString::fromLatin1(kLocationErrorDomain), LocationError::denied,
                                 QStringLiteral("QGeoPositionInfoSource::AccessError")));
        break;
    case QGeoPositionInfoSource::UpdateTimeoutError:
        emit requestFailed(Error(QString::fromLatin1(kLocationErrorDomain), LocationError::locationUnknown,
                                 QStringLiteral("QGeoPositionInfoSource::UpdateTimeoutError")));
        break;
    case QGeoPositionInfoSource::ClosedError:
    case QGeoPositionInfoSource::UnknownSourceError:
        emit requestFailed(Error(QString::fromLatin1(kLocationErrorDomain), LocationError::network,
                                 error == QGeoPositionInfoSource::ClosedError
                                     ? QStringLiteral("QGeoPositionInfoSource::ClosedError")
                                     : QStringLiteral("QGeoPositionInfoSource::UnknownSourceError")));
        break;
    case QGeoPositionInfoSource::NoError:
        break;
    }
}

} // namespace tolvane
