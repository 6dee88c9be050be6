/*
 * Builds the text with integer arithmetic alone, so nothing is rounded on the way.
 */
#include "support/PolylineEncoder.h"

namespace tolvane::test {

QString encodePolylineValue(qint64 value)
{
    // Moves the sign into the lowest bit: 3 becomes 6 and -3 becomes 5.
    quint64 rest = (quint64(value) << 1) ^ quint64(value >> 63);
    QString text;
    // Runs at least once, so zero still writes one character, "?".
    do {
        quint64 chunk = rest & 0x1f;
        rest >>= 5;
        if (rest != 0)
            chunk |= 0x20;
        text.append(QChar(char16_t(chunk + 63)));
    } while (rest != 0);
    return text;
}

QString encodePolyline6(const QList<std::pair<qint64, qint64>> &points)
{
    QString text;
    qint64 latitude = 0;
    qint64 longitude = 0;
    for (const auto &[lat, lon] : points) {
        text += encodePolylineValue(lat - latitude) + encodePolylineValue(lon - longitude);
        latitude = lat;
        longitude = lon;
    }
    return text;
}

} // namespace tolvane::test
