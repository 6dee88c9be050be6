#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace tolvane::test {

// Writes test lines in the encoded polyline format at six places.

// One signed value: zig-zag, five-bit chunks, least significant first.
QString encodePolylineValue(qint64 value);

// Points given in millionths of a degree (latitude, longitude), written as changes from the
// previous point.
QString encodePolyline6(const QList<std::pair<qint64, qint64>> &points);

} // namespace tolvane::test
