#pragma once

// Hand-made property lists for the damaged and hostile files that no writer produces.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstring>

namespace tolvane::test {

inline QByteArray bigEndian(quint64 value, int bytes)
{
    QByteArray out(bytes, '\0');
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        out[i] = char(value & 0xFF);
    return out;
}

// A binary property list of `objects` (object 0 is the root), each given with its references
// already written in `refSize` bytes.
inline QByteArray rawBinaryPlist(const QList<QByteArray> &objects, int refSize = 1)
{
    constexpr int kOffsetSize = 4;
    QByteArray out("bplist00");
    QList<quint64> offsets;
    for (const QByteArray &object : objects) {
        offsets.append(quint64(out.size()));
        out += object;
    }
    const quint64 table = quint64(out.size());
    for (const quint64 offset : offsets)
        out += bigEndian(offset, kOffsetSize);
    out += QByteArray(6, '\0');
    out += char(kOffsetSize);
    out += char(refSize);
    out += bigEndian(quint64(objects.size()), 8) + bigEndian(0, 8) + bigEndian(table, 8);
    return out;
}

// Text objects: ASCII bytes, or UTF-16 units (any, NUL included). Up to 14 characters.
inline QByteArray asciiObject(const QByteArray &text)
{
    return char(0x50 | text.size()) + text;
}
inline QByteArray utf16Object(const QString &text)
{
    QByteArray out(1, char(0x60 | text.size()));
    for (const QChar c : text)
        out += bigEndian(c.unicode(), 2);
    return out;
}

// A date object: seconds since 2001-01-01 00:00 UTC as a double.
inline QByteArray dateObject(double seconds)
{
    quint64 bits = 0;
    std::memcpy(&bits, &seconds, sizeof bits);
    return char(0x33) + bigEndian(bits, 8);
}

inline QByteArray integerObject(quint8 value)
{
    return QByteArray(1, char(0x10)) + char(value);
}

// {key: value} of two objects.
inline QByteArray oneEntryDictionary(const QByteArray &key, const QByteArray &value)
{
    return rawBinaryPlist({QByteArray("\xD1\x01\x02", 3), key, value});
}

// `depth` arrays, each holding the next.
inline QByteArray nestedBinaryArrays(int depth)
{
    const int refSize = depth < 0x10000 ? 2 : 3;
    QList<QByteArray> objects;
    objects.reserve(depth);
    for (int i = 0; i < depth - 1; ++i)
        objects.append(char(0xA1) + bigEndian(quint64(i + 1), refSize));
    objects.append(QByteArray(1, char(0xA0)));
    return rawBinaryPlist(objects, refSize);
}

inline QByteArray nestedXmlArrays(int depth)
{
    return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + QByteArray("<array>").repeated(depth) +
           QByteArray("</array>").repeated(depth) + "</plist>";
}

} // namespace tolvane::test
