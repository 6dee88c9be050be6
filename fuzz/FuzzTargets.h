#pragma once

// The checks each harness runs on one input, shared with the test that replays the kept inputs
// (fuzz/regressions/<harness>/) in every ordinary build. A broken promise aborts.

#include "providers/MapboxDirectionsProvider.h"
#include "providers/Polyline6.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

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

} // namespace tolvane::fuzz
