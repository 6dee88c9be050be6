#pragma once

#include "platform/async/Error.h"

#include <QDateTime>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class QGeoPositionInfoSource;
class QGeoPositionInfo;

namespace tolvane {

// Authorisation status codes, numbered as the location service of the original platform numbers
// them, so that logs and analytics read the same everywhere.
namespace LocationAuthorization {
inline constexpr int notDetermined = 0;
inline constexpr int restricted = 1;
inline constexpr int denied = 2;
inline constexpr int authorizedAlways = 3;
inline constexpr int authorizedWhenInUse = 4;
} // namespace LocationAuthorization

// Location error codes (domain kLocationErrorDomain), numbered as the location service of the
// original platform numbers them, so that logs and signals read the same.
namespace LocationError {
inline constexpr int locationUnknown = 0;
inline constexpr int denied = 1;
inline constexpr int network = 2;
} // namespace LocationError

inline constexpr const char *kLocationErrorDomain = "app.tolvane.Tolvane.Location";

// One position fix.
struct PositionFix {
    double latitude = 0;
    double longitude = 0;
    QDateTime timestamp;
};

// One-shot device positions and the authorisation to get them.
class PositionSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual int authorizationStatus() const = 0;
    // Whether the desktop has a location service at all; a change is told through
    // authorizationChanged.
    virtual bool isServiceAvailable() const { return true; }
    // Gets ready to answer: a source that finds the desktop's service when first needed looks for
    // it now. A request does the same at the latest.
    virtual void prepare() {}
    // Asks for access; the answer arrives through authorizationChanged.
    virtual void requestAuthorization() = 0;
    // Asks for one position; the answer arrives through locationsDelivered or requestFailed.
    virtual void requestLocation() = 0;

signals:
    void authorizationChanged();
    void locationsDelivered(const QList<tolvane::PositionFix> &fixes);
    void requestFailed(const tolvane::Error &error);
};

// Over QtPositioning (GeoClue2 on the desktop). Access counts as granted once a fix arrives and as
// denied after an access error. With no positioning source at all the status is "restricted". Qt's
// GeoClue source reports a missing GeoClue service as an access error too, so the service itself is
// looked for on the system bus before an access error is taken for a refusal.
// The desktop's source (its plugin loaded, GeoClue asked on the system bus) is made only when the
// object is prepared or first asked for a position, so making one costs start-up nothing; until
// then the service counts as available and access as not determined, and a change is told
// through authorizationChanged once the source is there.
class QtPositionSource : public PositionSource {
    Q_OBJECT
public:
    // Makes the source it will use, parented to `parent`; may return none.
    using SourceFactory = std::function<QGeoPositionInfoSource *(QObject *parent)>;

    // Over the desktop's default source.
    explicit QtPositionSource(QObject *parent = nullptr);
    // For tests: a source made by `factory` when first needed.
    QtPositionSource(SourceFactory factory, QObject *parent);
    // For tests: a given source (owned by this object), or none, there at once.
    QtPositionSource(QGeoPositionInfoSource *source, QObject *parent);
    ~QtPositionSource() override;

    int authorizationStatus() const override { return m_status; }
    bool isServiceAvailable() const override { return m_serviceAvailable; }
    void prepare() override;
    void requestAuthorization() override;
    void requestLocation() override;

    static constexpr int kRequestTimeoutMs = 30'000;

private:
    void attach(QGeoPositionInfoSource *source);
    void setStatus(int status);
    void onPosition(const QGeoPositionInfo &info);
    void onError(int error);
    void updateServiceAvailable();

    SourceFactory m_factory;
    QGeoPositionInfoSource *m_source = nullptr;
    int m_status = LocationAuthorization::notDetermined;
    bool m_requestInFlight = false;
    bool m_serviceAvailable = true;
};

} // namespace tolvane

Q_DECLARE_METATYPE(tolvane::PositionFix)
