#pragma once

// The checks each harness runs on one input, shared with the test that replays the kept inputs
// (fuzz/regressions/<harness>/) in every ordinary build. A broken promise aborts.

#include "model/CommuteHistoryCodec.h"
#include "model/WidgetPlacements.h"
#include "platform/net/Appcast.h"
#include "platform/net/ContentInflater.h"
#include "platform/net/DirectionsService.h"
#include "platform/net/Geocoder.h"
#include "platform/system/PositionSource.h"
#include "providers/MapboxDirectionsProvider.h"
#include "providers/MapKitProvider.h"
#include "providers/Polyline6.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace tolvane::fuzz {

// Route lines come from the network: any text decodes without crashing, hanging or reading past
// its end, and every point returned is a valid place.
inline void polyline(const uint8_t *data, size_t size)
{
    if (size == 0)
        return;
    // The first byte picks how the rest becomes text: UTF-8 as a JSON reader gives it, or raw
    // UTF-16 units (lone surrogates and all).
    const char *rest = reinterpret_cast<const char *>(data + 1);
    const qsizetype length = qsizetype(size - 1);
    const QString text = (data[0] & 1) ? QString::fromUtf8(rest, length)
                                       : QString(reinterpret_cast<const QChar *>(rest), length / 2);
    for (const Coordinate &point : Polyline6::decode(text)) {
        if (!(std::abs(point.latitude) <= 90.0 && std::abs(point.longitude) <= 180.0))
            std::abort();
    }
}

// Directions answers come from the network: any body either fails cleanly or gives a result that
// keeps the provider's promises (sorted fastest first, at most the requested number of routes).
inline void mapboxResponse(const uint8_t *data, size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const int maxRoutes = size > 0 ? data[size - 1] % 5 : 3;

    const auto result = MapboxDirectionsProvider::routeResult(body, maxRoutes, QDateTime());
    if (result) {
        if (result->routes.size() > maxRoutes)
            std::abort();
        for (qsizetype i = 1; i < result->routes.size(); ++i) {
            if (result->routes[i].travelTime < result->routes[i - 1].travelTime)
                std::abort();
        }
    } else {
        (void)result.error().errorDescription();
    }
    (void)MapboxDirectionsProvider::freeFlowTime(body);
    if (size < 64)
        (void)MapboxDirectionsProvider::retryAfterSeconds(body);
}

// The last byte of a server answer picks the HTTP status it came with (a saved answer, ending in
// a bracket or a line break, came with 200); the whole input is the body.
inline int httpStatusFrom(const uint8_t *data, size_t size)
{
    static constexpr int statuses[16] = {200, 201, 204, 400, 404, 429, 500, 503, 302};
    const int status = size > 0 ? statuses[data[size - 1] % 16] : 0;
    return status != 0 ? status : 200;
}

inline bool isPlace(const Coordinate &point)
{
    return std::abs(point.latitude) <= 90.0 && std::abs(point.longitude) <= 180.0;
}

// Routing-server answers come from the network: any body either fails with a directions error or
// gives routes whose numbers are finite and whose lines decode to valid places.
inline void osrmResponse(const uint8_t *data, size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto result = DirectionsService::decodeResponse(httpStatusFrom(data, size), body);
    if (!result) {
        if (result.error().domain != QLatin1String(kDirectionsErrorDomain))
            std::abort();
        return;
    }
    for (const DirectionsRoute &route : *result) {
        if (!std::isfinite(route.expectedTravelTime) || !std::isfinite(route.distance))
            std::abort();
        for (const Coordinate &point : MapKitProvider::extractPolyline(Polyline6::decode(route.polyline))) {
            if (!isPlace(point))
                std::abort();
        }
    }
}

// Geocoder answers come from the network: a search and a reverse answer either fail with a
// geocoder error or give places whose coordinates, when present, are valid.
inline void nominatimResponse(const uint8_t *data, size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const int status = httpStatusFrom(data, size);
    for (const auto &result : {Geocoder::decodeSearch(status, body), Geocoder::decodeReverse(status, body)}) {
        if (!result) {
            if (result.error().domain != QLatin1String(kGeocoderErrorDomain))
                std::abort();
            continue;
        }
        for (const Placemark &placemark : *result) {
            if (placemark.latitude.has_value() != placemark.longitude.has_value())
                std::abort();
            if (placemark.hasLocation() && !isPlace(Coordinate{*placemark.latitude, *placemark.longitude}))
                std::abort();
        }
    }
}

// The snapshot file is written by another program and may be damaged: any bytes either read as
// not configured or give a snapshot the writer writes back and the reader reads back unchanged.
inline void snapshotCodec(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto decoded = CommuteHistoryCodec::decode(bytes);
    (void)CommuteHistoryCodec::read(bytes);
    if (!decoded)
        return;
    const auto encoded = CommuteHistoryCodec::encode(*decoded);
    if (!encoded)
        std::abort();
    const auto again = CommuteHistoryCodec::decode(*encoded);
    if (!again || !(*again == *decoded))
        std::abort();
}

// The widget record is read at every start of the widget host and counted by the main program: any
// bytes either are refused or give placements that are stored (when not too large) and read back
// unchanged, the stored form staying the same when written again.
inline void widgetRecordRoundTrip(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto decoded = decodeWidgetPlacements(bytes);
    if (!decoded)
        return;
    const auto stored = encodeWidgetPlacementsForStorage(*decoded);
    if (!stored) {
        if (encodeWidgetPlacements(*decoded).size() <= kWidgetPlacementsMaxBytes)
            std::abort();
        return;
    }
    const auto again = decodeWidgetPlacements(*stored);
    if (!again || *again != *decoded || encodeWidgetPlacements(*again) != *stored)
        std::abort();
}

// Placements built from the input (names of any length and content, any positions): the record is
// either written within the size its readers take and reads back unchanged, or refused because it
// would be larger.
inline void widgetRecordSize(const uint8_t *data, size_t size)
{
    size_t at = 0;
    const auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    const auto text = [&]() {
        // A length, a repeat count (long names without long inputs: a few dozen placements of such
        // names reach the size limit) and that many raw UTF-16 units.
        const int length = byte() % 24;
        const int repeat = 1 + byte();
        QString unit;
        for (int i = 0; i < length; ++i) {
            const char16_t high = byte();
            unit.append(QChar(char16_t((high << 8) | byte())));
        }
        return unit.repeated(unit.isEmpty() ? 0 : repeat);
    };
    const auto number = [&]() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | byte();
        return int(int32_t(value));
    };
    QList<WidgetPlacement> placements;
    const int count = byte() % (kWidgetPlacementsMaxCount + 8);
    for (int i = 0; i < count && at < size; ++i) {
        WidgetPlacement placement;
        placement.kind = text();
        placement.family = text();
        placement.position = QPoint(number(), number());
        placement.screen = text();
        placements.append(placement);
    }
    const auto stored = encodeWidgetPlacementsForStorage(placements);
    if (!stored) {
        if (encodeWidgetPlacements(placements).size() <= kWidgetPlacementsMaxBytes)
            std::abort();
        return;
    }
    if (stored->size() > kWidgetPlacementsMaxBytes)
        std::abort();
    // What is written reads back as the same placements, which write the same bytes again (texts
    // that are not valid UTF-16, or open with U+FEFF, are stored in the form they read back as).
    const auto again = decodeWidgetPlacements(*stored);
    if (!again || again->size() != placements.size() || encodeWidgetPlacements(*again) != *stored)
        std::abort();
    for (qsizetype i = 0; i < placements.size(); ++i) {
        if ((*again)[i].position != placements[i].position)
            std::abort();
    }
}

inline int orderSign(int order)
{
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// Versions come from the update feed: over any three texts the order is antisymmetric, reflexive
// and transitive, so the newest item of a feed does not depend on the order of its items.
inline void versionOrder(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList versions = input.split(u'\n');
    while (versions.size() < 3)
        versions.append(QString());
    const QString &a = versions[0];
    const QString &b = versions[1];
    const QString &c = versions[2];
    const int ab = orderSign(Appcast::compareVersions(a, b));
    const int ba = orderSign(Appcast::compareVersions(b, a));
    const int bc = orderSign(Appcast::compareVersions(b, c));
    const int ac = orderSign(Appcast::compareVersions(a, c));
    if (Appcast::compareVersions(a, a) != 0 || ab != -ba)
        std::abort();
    if (ab <= 0 && bc <= 0 && ac > 0)
        std::abort();
    if (ab >= 0 && bc >= 0 && ac < 0)
        std::abort();
    if (ab == 0 && ac != bc)
        std::abort();
}

// Compressed answers come from the network, in pieces as the connection gives them: any bytes, cut
// anywhere, inflate without crashing or reading past their end, never past the maximum, and to the
// same whole body (or a failure) however they are cut. The first byte picks the pieces' size, the
// second the maximum.
inline void contentInflater(const uint8_t *data, size_t size)
{
    if (size < 2)
        return;
    const qsizetype pieceSize = data[0] % 64 + 1;
    const qint64 maxBytes = qint64(data[1]) * 1024 + 1;
    const QByteArray body(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    const auto inflateIn = [&](qsizetype pieces, QByteArray &out) {
        ContentInflater inflater;
        int error = 0;
        for (qsizetype at = 0; at < body.size() && error == 0; at += pieces) {
            // A copy of its own, so that reading past the piece is caught.
            const QByteArray piece = body.mid(at, pieces);
            error = inflater.feed(piece, maxBytes, [&out](QByteArray inflated) { out += inflated; });
        }
        if (out.size() > maxBytes || out.size() != inflater.inflatedBytes())
            std::abort();
        if (error != 0 && inflater.feed("x", maxBytes, [](QByteArray) { std::abort(); }) != error)
            std::abort();
        return error == 0 && inflater.isComplete();
    };
    QByteArray whole;
    QByteArray cut;
    const bool wholeDecoded = inflateIn(std::max<qsizetype>(body.size(), 1), whole);
    const bool cutDecoded = inflateIn(pieceSize, cut);
    if (wholeDecoded != cutDecoded || (wholeDecoded && whole != cut))
        std::abort();
}

} // namespace tolvane::fuzz
