/*
 * Turns a typed address into places, and a position into its address, by asking a geocoding
 * server. The two public requests only build a URL and pass it to `send`, which waits for its turn
 * at the throttle, fetches the answer and hands it to `decodeSearch` or `decodeReverse`. Failures
 * come back as geocoder errors, with the transport error or HTTP status kept underneath where
 * there is one. The throttle holds the time of the next free slot, which successive requests push
 * further ahead.
 */
#include "platform/net/Geocoder.h"

#include "model/DecimalText.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ServerAddress.h"
#include "platform/storage/UserDefaults.h"
#include "platform/system/PositionSource.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <cmath>

namespace tolvane {

namespace {

// One place per answer, with its address parts: a few kilobytes.
constexpr qint64 kMaxAnswerBytes = 1024 * 1024;

Error geocoderError(int code, QString description, std::optional<Error> underlying = std::nullopt)
{
    return Error(QString::fromLatin1(kGeocoderErrorDomain), code, std::move(description),
                 std::move(underlying));
}

Error noResult()
{
    return geocoderError(GeocoderError::noResult, QStringLiteral("no result"));
}

// Shares the `network` code with transport failures; the underlying `cannotParseResponse` records
// that an answer did come.
Error badAnswer()
{
    return geocoderError(GeocoderError::network,
                         QStringLiteral("the geocoding server sent an answer it could not read"),
                         Error::url(UrlError::cannotParseResponse));
}

// The status stays underneath: a refusal (429, 4xx) and a failing server (5xx) read differently.
Error serverFailed(int status)
{
    // Three levels deep: the geocoder error, a bad server response, and innermost an error whose
    // code is the HTTP status itself. A caller looking for 429 has to go down two steps.
    return geocoderError(GeocoderError::network, QStringLiteral("the geocoding server failed"),
                         Error(QString::fromLatin1(kUrlErrorDomain), UrlError::badServerResponse,
                               urlErrorDescription(UrlError::badServerResponse),
                               Error(QString::fromLatin1(kHttpStatusErrorDomain), status,
                                     QStringLiteral("HTTP status"))));
}

// Numbers come as text from current servers; accept plain numbers too.
std::optional<double> number(const QJsonValue &value)
{
    double result = 0;
    if (value.isDouble()) {
        result = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        result = value.toString().toDouble(&ok); // QString::toDouble is locale-independent
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    return std::isfinite(result) ? std::optional(result) : std::nullopt;
}

// The order of `keys` is the order of preference: the first one holding a non-empty string wins. A
// value of another type is passed over like a missing one.
std::optional<QString> text(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return std::nullopt;
}

// Never fails: what the answer lacks stays unset, so a placemark may hold an address without a
// position or the reverse.
Placemark placemarkFrom(const QJsonObject &object)
{
    Placemark placemark;
    const auto lat = number(object.value(QLatin1String("lat")));
    const auto lon = number(object.value(QLatin1String("lon")));
    // The position is set as a pair or not at all: a latitude of "91" drops a valid longitude too.
    if (lat && lon && std::fabs(*lat) <= 90 && std::fabs(*lon) <= 180) {
        placemark.latitude = lat;
        placemark.longitude = lon;
    }
    const QJsonObject address = object.value(QLatin1String("address")).toObject();
    placemark.subThoroughfare = text(address, {"house_number"});
    placemark.thoroughfare = text(address, {"road", "pedestrian", "footway", "street"});
    // Goes from the larger settlement to the smaller, with the municipality last: an address with
    // "village" and "municipality" but no "city" or "town" gives the village.
    placemark.locality = text(address, {"city", "town", "village", "hamlet", "municipality"});
    placemark.administrativeArea = text(address, {"state", "province", "region"});
    return placemark;
}

} // namespace

// Claims the next free slot, then waits for it; a false result means the caller must not send.
// With a spacing of one second, three calls made at time 0 get the slots 0, 1 and 2.
QCoro::Task<bool> RequestThrottle::waitForSlot(Clock &clock, CancelToken token)
{
    const auto now = clock.monotonic();
    if (m_clock != &clock) {
        // Another clock (a test's) starts its own schedule.
        m_clock = &clock;
        m_nextSlot.reset();
    }
    // Slots left unused do not add up to a later burst: with the next slot at 5 and the time at 9,
    // this call gets 9 and the one after it 10.
    const auto slot = m_nextSlot ? std::max(now, *m_nextSlot) : now;
    // Stored before the wait below, so a call arriving during that wait queues behind this one. A
    // cancelled wait does not hand its slot back.
    m_nextSlot = slot + m_spacing;
    // Without a sleep nothing else looks at the token, so a request cancelled beforehand is caught
    // here.
    if (slot <= now)
        co_return !token.isCancelled();
    co_return co_await clock.sleep(slot - now, token);
}

// One throttle for the whole process, made on first use: geocoders that are given it share a
// single rate of one request a second.
RequestThrottle &RequestThrottle::geocoder()
{
    static RequestThrottle throttle(std::chrono::seconds(1));
    return throttle;
}

Geocoder::Geocoder(HttpClient &http, QUrl baseUrl, Clock &clock, RequestThrottle &throttle)
    : m_http(http), m_baseUrl(std::move(baseUrl)), m_clock(clock), m_throttle(throttle)
{}

QUrl Geocoder::defaultBaseUrl()
{
    return QUrl(QString::fromLatin1(kDefaultGeocoderServerUrl));
}

QUrl Geocoder::baseUrlFrom(const UserDefaults &defaults)
{
    return serverAddressFrom(defaults, QString::fromLatin1(kGeocoderServerUrlKey), defaultBaseUrl());
}

namespace {

// Adds a slash only where the base path lacks one: "/geo" and "/geo/" both give "/geo/search", and
// an empty path gives "/search".
QUrl endpoint(const QUrl &base, const QString &name)
{
    QUrl url = base;
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + name);
    return url;
}

} // namespace

// No coroutine itself: it returns the task of `send`, which owns the finished URL, so `address` is
// not needed during the wait. "Main St & 2nd" is sent as "Main%20St%20%26%202nd".
QCoro::Task<Geocoder::Result> Geocoder::geocodeAddressString(QString address, CancelToken token)
{
    QUrl url = endpoint(m_baseUrl, QStringLiteral("search"));
    // Every character of the address that has a meaning in a query ("&", "=", "+", "#") is encoded,
    // so the typed text can only ever be the search text.
    url.setQuery(QStringLiteral("q=") + QString::fromLatin1(QUrl::toPercentEncoding(address)) +
                     QStringLiteral("&format=jsonv2&addressdetails=1&limit=1"),
                 QUrl::TolerantMode);
    return send(std::move(url), false, std::move(token));
}

// The coordinates are sent without a range check; `placemarkFrom` checks only those that come
// back.
QCoro::Task<Geocoder::Result> Geocoder::reverseGeocodeLocation(double latitude, double longitude,
                                                               CancelToken token)
{
    QUrl url = endpoint(m_baseUrl, QStringLiteral("reverse"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("lat"), shortestDecimalText(latitude));
    query.addQueryItem(QStringLiteral("lon"), shortestDecimalText(longitude));
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("jsonv2"));
    query.addQueryItem(QStringLiteral("addressdetails"), QStringLiteral("1"));
    url.setQuery(query);
    return send(std::move(url), true, std::move(token));
}

// The same token covers the wait for a slot and the request, so cancelling in either phase gives
// `cancelled`. Only a cancelled request carries an underlying error.
QCoro::Task<Geocoder::Result> Geocoder::send(QUrl url, bool reverse, CancelToken token)
{
    if (!co_await m_throttle.waitForSlot(m_clock, token))
        co_return std::unexpected(geocoderError(GeocoderError::cancelled, QStringLiteral("cancelled")));
    const HttpClient::Result response = co_await m_http.get(url, token, {}, kMaxAnswerBytes);
    if (!response) {
        const Error &failure = response.error();
        // The client reports cancelling as one more URL error; it is singled out so that it does
        // not reach the caller as a network failure.
        if (failure.isUrlError(UrlError::cancelled))
            co_return std::unexpected(
                geocoderError(GeocoderError::cancelled, QStringLiteral("cancelled"), failure));
        co_return std::unexpected(geocoderError(GeocoderError::network, failure.description, failure));
    }
    // The status is not looked at here: each decoder refuses one outside 200 to 299 by itself.
    co_return reverse ? decodeReverse(response->status, response->body)
                      : decodeSearch(response->status, response->body);
}

Geocoder::Result Geocoder::decodeSearch(int status, const QByteArray &body)
{
    // Comes before parsing, so an HTML error page is reported by its status and not as an
    // unreadable answer.
    if (status < 200 || status > 299)
        return std::unexpected(serverFailed(status));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        return std::unexpected(badAnswer());
    QList<Placemark> placemarks;
    for (const QJsonValue &value : document.array()) {
        // An entry that is no object is skipped without failing the rest, unlike a body that is no
        // array.
        if (value.isObject())
            placemarks.append(placemarkFrom(value.toObject()));
    }
    // An empty list is an answer without places, not a failure of the geocoder.
    return placemarks;
}

// The answer is one object, not an array, so success is a list of exactly one placemark, whose
// fields may still be unset.
Geocoder::Result Geocoder::decodeReverse(int status, const QByteArray &body)
{
    if (status < 200 || status > 299)
        return std::unexpected(serverFailed(status));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::unexpected(badAnswer());
    const QJsonObject object = document.object();
    // Nothing found is an answer of its own: {"error": "Unable to geocode"}, with status 200.
    if (object.contains(QLatin1String("error")))
        return std::unexpected(noResult());
    return QList<Placemark>{placemarkFrom(object)};
}

} // namespace tolvane
