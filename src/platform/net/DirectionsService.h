#pragma once

#include "model/Coordinate.h"
#include "platform/async/CancelToken.h"
#include "platform/async/Error.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <expected>

namespace tolvane {

class HttpClient;
class UserDefaults;

// The map-directions error codes, with the platform's numeric values.
namespace DirectionsError {
inline constexpr int unknown = 1;
inline constexpr int serverFailure = 2;
inline constexpr int loadingThrottled = 3;
inline constexpr int placemarkNotFound = 4;
inline constexpr int directionsNotFound = 5;
inline constexpr int decodingFailed = 6;
} // namespace DirectionsError

inline constexpr const char *kDirectionsErrorDomain = "MKErrorDomain";

// The largest directions answer read: routes with full geometry, steps and annotations across a
// continent stay well under it.
inline constexpr qint64 kMaxDirectionsAnswerBytes = 8 * 1024 * 1024;

// The defaults key that points the directions service at another routing server.
inline constexpr const char *kDirectionsServerUrlKey = "directionsServerURL";
inline constexpr const char *kDefaultDirectionsServerUrl = "https://router.project-osrm.org";

struct DirectionsRequest {
    Coordinate source;
    Coordinate destination;
    // Accepted for the callers' sake; the routing server has no traffic model, so it changes nothing.
    QDateTime departureDate;
    bool requestsAlternateRoutes = false;
};

struct DirectionsRoute {
    QString name;
    double expectedTravelTime = 0; // seconds
    double distance = 0;           // metres
    QString polyline;              // encoded polyline, six decimal places; empty when the server sent none
    QStringList advisoryNotices;
};

// Driving directions from an OSRM-compatible routing server (route service, version 1, profile
// "driving"). Transport failures are the HTTP client's URL errors, passed on unchanged; a server
// answer other than "Ok" is an error of kDirectionsErrorDomain. Routes come in the server's order.
class DirectionsService {
public:
    // Asks the routing server at `baseUrl`.
    DirectionsService(HttpClient &http, QUrl baseUrl);

    QCoro::Task<std::expected<QList<DirectionsRoute>, Error>> calculate(DirectionsRequest request,
                                                                        CancelToken token = {});

    const QUrl &baseUrl() const { return m_baseUrl; }

    static QUrl defaultBaseUrl();
    // The server named by the defaults key when it is an http(s) address, else the default one.
    static QUrl baseUrlFrom(const UserDefaults &defaults);
    static QUrl routeUrl(const QUrl &baseUrl, const DirectionsRequest &request);
    static std::expected<QList<DirectionsRoute>, Error> decodeResponse(int httpStatus,
                                                                       const QByteArray &body);

private:
    HttpClient &m_http;
    QUrl m_baseUrl;
};

} // namespace tolvane
