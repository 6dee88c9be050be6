#pragma once

#include "platform/async/CancelToken.h"
#include "platform/async/Error.h"
#include "platform/system/Clock.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <expected>
#include <optional>

namespace tolvane {

class HttpClient;
class UserDefaults;

// The geocoder's error domain; an answer with a failing HTTP status carries the status underneath,
// as an error of kHttpStatusErrorDomain whose code is the status.
inline constexpr const char *kGeocoderErrorDomain = "app.tolvane.Tolvane.Geocoder";
inline constexpr const char *kHttpStatusErrorDomain = "app.tolvane.Tolvane.HTTPStatus";

// Geocoder error codes (kGeocoderErrorDomain), numbered as the location service of the original
// platform numbers them, so that the failure kinds in logs and signals read the same.
namespace GeocoderError {
inline constexpr int network = 2;
inline constexpr int noResult = 8;
inline constexpr int partialResult = 9;
inline constexpr int cancelled = 10;
} // namespace GeocoderError

// The defaults key that points the geocoder at another Nominatim-compatible server.
inline constexpr const char *kGeocoderServerUrlKey = "geocoderServerURL";
inline constexpr const char *kDefaultGeocoderServerUrl = "https://nominatim.openstreetmap.org";

// One place found by the geocoder; every part may be missing.
struct Placemark {
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<QString> subThoroughfare;    // house number
    std::optional<QString> thoroughfare;       // street
    std::optional<QString> locality;           // city, town or village
    std::optional<QString> administrativeArea; // state or region

    bool hasLocation() const { return latitude && longitude; }
};

// Spaces requests to one server so that no more than one starts per interval, across every
// geocoder of the program (the public Nominatim service asks for at most one per second).
class RequestThrottle {
public:
    explicit RequestThrottle(std::chrono::milliseconds spacing) : m_spacing(spacing) {}

    // Waits for this request's slot; false when cancelled first.
    QCoro::Task<bool> waitForSlot(Clock &clock, CancelToken token);

    static RequestThrottle &geocoder();

private:
    std::chrono::milliseconds m_spacing;
    std::optional<std::chrono::milliseconds> m_nextSlot;
    const Clock *m_clock = nullptr;
};

// Forward and reverse geocoding against a Nominatim-compatible server (jsonv2). Failures are
// errors of kGeocoderErrorDomain with the GeocoderError codes; transport errors are wrapped as
// `network` (or `cancelled`), with the URL error underneath.
class Geocoder {
public:
    // Asks the geocoding server at `baseUrl`.
    Geocoder(HttpClient &http, QUrl baseUrl, Clock &clock = Clock::system(),
             RequestThrottle &throttle = RequestThrottle::geocoder());

    using Result = std::expected<QList<Placemark>, Error>;

    // The address is sent exactly as given.
    QCoro::Task<Result> geocodeAddressString(QString address, CancelToken token = {});
    QCoro::Task<Result> reverseGeocodeLocation(double latitude, double longitude, CancelToken token = {});

    const QUrl &baseUrl() const { return m_baseUrl; }
    static QUrl defaultBaseUrl();
    // The server named by the defaults key when it is an http(s) address, else the default one.
    static QUrl baseUrlFrom(const UserDefaults &defaults);

    static Result decodeSearch(int status, const QByteArray &body);
    static Result decodeReverse(int status, const QByteArray &body);

private:
    QCoro::Task<Result> send(QUrl url, bool reverse, CancelToken token);

    HttpClient &m_http;
    QUrl m_baseUrl;
    Clock &m_clock;
    RequestThrottle &m_throttle;
};

} // namespace tolvane
