#include "providers/Polyline6.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tolvane {

namespace {

constexpr double kScale = 1'000'000.0;

// A code that ends the reading: the character is not a single ASCII code.
constexpr int kStop = -1;

// Walks text that is plain ASCII. There the only character made of two codes is a carriage return
// and line feed pair, which reads as one line feed.
class AsciiCursor {
public:
    explicit AsciiCursor(QStringView text) : m_at(text.utf16()), m_end(text.utf16() + text.size()) {}

    bool atEnd() const { return m_at == m_end; }

    int next()
    {
        const char16_t unit = *m_at++;
        if (unit == u'\r' && m_at != m_end && *m_at == u'\n') {
            ++m_at;
            return '\n';
        }
        return unit;
    }

private:
    const char16_t *m_at;
    const char16_t *m_end;
};

// Walks any text one user-perceived character at a time.
class GraphemeCursor {
public:
    explicit GraphemeCursor(QStringView text)
        : m_text(text), m_boundaries(QTextBoundaryFinder::Grapheme, text)
    {}

    bool atEnd() const { return m_position >= m_text.size(); }

    // The code of the character at the position, moving past it; kStop when it is not a single
    // ASCII code. A carriage return and line feed pair reads as one line feed.
    int next()
    {
        const char16_t unit = m_text[m_position].unicode();
        if (unit > 127)
            return kStop;
        m_boundaries.setPosition(m_position);
        const qsizetype end = m_boundaries.toNextBoundary();
        const qsizetype length = end - m_position;
        if (length == 1) {
            ++m_position;
            return unit;
        }
        if (length == 2 && unit == u'\r' && m_text[m_position + 1] == u'\n') {
            m_position += 2;
            return '\n';
        }
        // An ASCII character joined by a combining mark or joiner into one character.
        return kStop;
    }

private:
    QStringView m_text;
    QTextBoundaryFinder m_boundaries;
    qsizetype m_position = 0;
};

// One signed value: five-bit chunks, least significant first, with a continuation bit. Bits
// beyond the 64-bit accumulator are dropped, so any text gives a value or none.
template <typename Cursor> std::optional<qint64> decodeValue(Cursor &cursor)
{
    quint64 accumulator = 0;
    int shift = 0;
    while (!cursor.atEnd()) {
        const int code = cursor.next();
        if (code == kStop)
            return std::nullopt;
        const int chunk = code - 63;
        if (shift < 64)
            accumulator |= quint64(chunk & 0x1f) << shift;
        else
            shift = 64; // keeps the count from growing without bound on a long run of chunks
        shift += 5;
        if (chunk <= 31)
            break;
    }
    // Zig-zag decoding with the sign copied down from the top bit, as for a signed accumulator.
    const qint64 signedAccumulator = qint64(accumulator);
    return (signedAccumulator >> 1) ^ -(signedAccumulator & 1);
}

template <typename Cursor> QList<Coordinate> decodeWith(Cursor cursor, qsizetype size)
{
    QList<Coordinate> points;
    // A point takes at least two characters; most lines take about six.
    points.reserve(size / 6 + 1);
    qint64 latitude = 0;
    qint64 longitude = 0;
    while (!cursor.atEnd()) {
        const std::optional<qint64> latitudeChange = decodeValue(cursor);
        if (!latitudeChange)
            break;
        const std::optional<qint64> longitudeChange = decodeValue(cursor);
        if (!longitudeChange)
            break;
        // Sums this large come only from malformed text; nothing after them can be placed.
        if (__builtin_add_overflow(latitude, *latitudeChange, &latitude) ||
            __builtin_add_overflow(longitude, *longitudeChange, &longitude))
            break;
        const Coordinate point{double(latitude) / kScale, double(longitude) / kScale};
        if (std::abs(point.latitude) <= 90.0 && std::abs(point.longitude) <= 180.0)
            points.append(point);
    }
    return points;
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
}

} // namespace

QList<Coordinate> Polyline6::decode(QStringView encoded)
{
    // Grapheme boundaries matter only where a character outside ASCII could join an ASCII one.
    if (isAscii(encoded))
        return decodeWith(AsciiCursor(encoded), encoded.size());
    return decodeWith(GraphemeCursor(encoded), encoded.size());
}

} // namespace tolvane
