#include "platform/storage/PropertyList.h"

#include "platform/system/PlatformLog.h"

#include <QDateTime>
#include <QSequentialIterable>
#include <QStringList>
#include <QTimeZone>

#include <plist/plist.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <memory>
#include <vector>

namespace tolvane {

namespace {

// Property-list dates count from 2001-01-01 00:00 UTC.
constexpr qint64 kPlistEpochMs = 978307200000LL;
// Deeper trees are not ours. libplist's parsers recurse once per level and its binary parser
// expands every shared reference again, so both are refused before libplist sees the bytes.
constexpr int kMaxDepth = 128;
const QString kLogCategory = QStringLiteral("settings");
const QString kDateDroppedMessage = QStringLiteral("property list date out of range dropped");

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// libplist formats and parses reals with the C library, which follows the process locale (a
// German locale reads "1.5" as 1). The numeric locale is pinned to "C" for this thread meanwhile.
class CNumericLocale {
public:
    CNumericLocale()
    {
        static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
        if (cLocale)
            m_previous = uselocale(cLocale);
    }
    ~CNumericLocale()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    CNumericLocale(const CNumericLocale &) = delete;
    CNumericLocale &operator=(const CNumericLocale &) = delete;

private:
    locale_t m_previous = locale_t(nullptr);
};

QString takeCString(char *text)
{
    QString result = QString::fromUtf8(text);
    std::free(text);
    return result;
}

bool containsNul(const QString &text)
{
    return text.contains(QChar(u'\0'));
}

// ---- Checks of the raw bytes, before libplist builds its tree ----

// A binary property list ("bplist00"): a trailer locating a table of object offsets, objects that
// refer to each other by index. Refused: anything out of bounds, unknown object kinds, reference
// cycles, nesting deeper than kMaxDepth, shared references that would expand to more nodes than the
// file has bytes, texts with a NUL (libplist's text getters assert on them) and dictionary keys
// that are not texts.
class BinaryScan {
public:
    BinaryScan(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    bool run()
    {
        constexpr size_t kHeader = 8;
        constexpr size_t kTrailer = 32;
        if (m_size < kHeader + kTrailer + 1)
            return false;
        const size_t trailer = m_size - kTrailer;
        m_offsetSize = m_data[trailer + 6];
        m_refSize = m_data[trailer + 7];
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            return false;
        const uint64_t count = readUInt(trailer + 8, 8);
        const uint64_t root = readUInt(trailer + 16, 8);
        m_tableOffset = readUInt(trailer + 24, 8);
        if (m_tableOffset <= kHeader || m_tableOffset > trailer || count == 0 || root >= count ||
            count > (trailer - m_tableOffset) / m_offsetSize)
            return false;
        m_count = count;
        m_state.assign(count, State::unseen);
        m_height.assign(count, 0);
        m_nodes.assign(count, 0);
        if (!visit(root, 0))
            return false;
        return m_nodes[root] <= m_size;
    }

private:
    enum class State : uint8_t { unseen, open, done };

    uint64_t readUInt(size_t at, int bytes) const
    {
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | m_data[at + size_t(i)];
        return value;
    }

    // The object's count (length, or number of entries) and where its payload starts.
    bool lengthOf(size_t at, uint64_t *length, size_t *payload) const
    {
        const int info = m_data[at] & 0x0F;
        if (info != 0x0F) {
            *length = uint64_t(info);
            *payload = at + 1;
            return true;
        }
        if (at + 2 > m_tableOffset || (m_data[at + 1] & 0xF0) != 0x10 || (m_data[at + 1] & 0x0F) > 3)
            return false;
        const int bytes = 1 << (m_data[at + 1] & 0x0F);
        if (at + 2 + size_t(bytes) > m_tableOffset)
            return false;
        *length = readUInt(at + 2, bytes);
        *payload = at + 2 + size_t(bytes);
        return true;
    }

    bool fits(size_t payload, uint64_t length, uint64_t unit) const
    {
        return payload <= m_tableOffset && length <= (m_tableOffset - payload) / unit;
    }

    bool isText(uint64_t index) const
    {
        const size_t at = offsetOf(index);
        return at != 0 && ((m_data[at] >> 4) == 0x5 || (m_data[at] >> 4) == 0x6);
    }

    // 0 for an offset outside the object area.
    size_t offsetOf(uint64_t index) const
    {
        const uint64_t at = readUInt(size_t(m_tableOffset + index * m_offsetSize), m_offsetSize);
        return at >= 8 && at < m_tableOffset ? size_t(at) : 0;
    }

    // What follows an object's marker byte.
    struct Extent {
        uint64_t length = 0; // count: bytes, characters or entries
        size_t payload = 0;  // where the payload starts
        uint64_t refs = 0;   // how many object references the payload holds
    };

    // Checks the object at `at` itself: a known marker, and a payload inside the object area.
    std::optional<Extent> extentOf(size_t at) const
    {
        const int kind = m_data[at] >> 4;
        const int info = m_data[at] & 0x0F;
        uint64_t length = 0;
        size_t payload = at + 1;
        uint64_t refs = 0;
        switch (kind) {
        case 0x0: // null, false, true, fill
            if (info != 0x0 && info != 0x8 && info != 0x9 && info != 0xF)
                return std::nullopt;
            break;
        case 0x1: // integer of 2^info bytes
        case 0x2: // real of 2^info bytes
            if (info > 4 || !fits(payload, uint64_t(1) << info, 1))
                return std::nullopt;
            break;
        case 0x3: // date: a double
            if (info != 0x3 || !fits(payload, 8, 1))
                return std::nullopt;
            break;
        case 0x4: // data
            if (!lengthOf(at, &length, &payload) || !fits(payload, length, 1))
                return std::nullopt;
            break;
        case 0x5: // ASCII text
            if (!lengthOf(at, &length, &payload) || !fits(payload, length, 1) ||
                std::memchr(m_data + payload, 0, size_t(length)))
                return std::nullopt;
            break;
        case 0x6: // UTF-16 text
            if (!lengthOf(at, &length, &payload) || !fits(payload, length, 2))
                return std::nullopt;
            for (uint64_t i = 0; i < length; ++i) {
                if (m_data[payload + 2 * i] == 0 && m_data[payload + 2 * i + 1] == 0)
                    return std::nullopt;
            }
            break;
        case 0x8: // UID
            if (!fits(payload, uint64_t(info) + 1, 1))
                return std::nullopt;
            break;
        case 0xA: // array
        case 0xC: // set
            if (!lengthOf(at, &length, &payload) || !fits(payload, length, m_refSize))
                return std::nullopt;
            refs = length;
            break;
        case 0xD: // dictionary: the key references, then the value references
            if (!lengthOf(at, &length, &payload) || length > std::numeric_limits<uint64_t>::max() / 2 ||
                !fits(payload, 2 * length, m_refSize))
                return std::nullopt;
            refs = 2 * length;
            break;
        default:
            return std::nullopt;
        }
        return Extent{length, payload, refs};
    }

    bool visit(uint64_t index, int depth)
    {
        if (depth > kMaxDepth)
            return false;
        if (m_state[index] == State::done)
            return depth + m_height[index] <= kMaxDepth;
        if (m_state[index] == State::open)
            return false;
        m_state[index] = State::open;
        const size_t at = offsetOf(index);
        if (at == 0)
            return false;
        const std::optional<Extent> extent = extentOf(at);
        if (!extent)
            return false;
        const int kind = m_data[at] >> 4;
        const uint64_t length = extent->length;
        const size_t payload = extent->payload;
        const uint64_t refs = extent->refs;
        int height = 0;
        uint64_t nodes = 1;
        for (uint64_t i = 0; i < refs; ++i) {
            const uint64_t child = readUInt(payload + size_t(i * m_refSize), m_refSize);
            if (child >= m_count || !visit(child, depth + 1))
                return false;
            if (kind == 0xD && i < length && !isText(child))
                return false;
            height = std::max(height, m_height[child] + 1);
            nodes = std::min(nodes + m_nodes[child], uint64_t(std::numeric_limits<uint32_t>::max()));
        }
        m_state[index] = State::done;
        m_height[index] = height;
        m_nodes[index] = uint32_t(nodes);
        return true;
    }

    const uint8_t *m_data;
    size_t m_size;
    int m_offsetSize = 0;
    int m_refSize = 0;
    uint64_t m_count = 0;
    size_t m_tableOffset = 0;
    std::vector<State> m_state;
    std::vector<int> m_height;
    std::vector<uint32_t> m_nodes;
};

// An XML property list. Refused: a NUL anywhere (libplist keeps it inside a text and then asserts),
// element nesting deeper than kMaxDepth plus the plist element and a leaf, and any markup that could
// hide a tag from this count (a "<" inside a comment, processing instruction, declaration or tag, a
// ">" inside a quoted attribute value, anything left open). A CDATA section is text whatever it
// holds, up to its first "]]>".
bool xmlLooksSound(const QByteArray &bytes)
{
    const char *p = bytes.constData();
    const qsizetype n = bytes.size();
    if (std::memchr(p, 0, size_t(n)))
        return false;
    constexpr int kMaxElementDepth = kMaxDepth + 2;
    int depth = 0;
    // The end of a markup item that starts at `from` and ends with `terminator`; -1 when it does not
    // end or holds a "<".
    auto endOf = [&](qsizetype from, QByteArrayView terminator) -> qsizetype {
        const qsizetype end = bytes.indexOf(terminator, from);
        if (end < 0)
            return -1;
        return std::memchr(p + from, '<', size_t(end - from)) ? -1 : end + terminator.size();
    };
    for (qsizetype i = 0; i < n;) {
        if (p[i] != '<') {
            ++i;
            continue;
        }
        const QByteArrayView rest(p + i, n - i);
        qsizetype next = -1;
        if (rest.startsWith("<!--")) {
            next = endOf(i + 4, "-->");
        } else if (rest.startsWith("<![CDATA[")) {
            // Its contents are text up to the first "]]>", "<" included, for libplist as for XML:
            // nothing in it can open or close an element.
            const qsizetype end = bytes.indexOf("]]>", i + 9);
            next = end < 0 ? -1 : end + 3;
        } else if (rest.startsWith("<?")) {
            next = endOf(i + 2, "?>");
        } else if (rest.startsWith("<!")) {
            next = endOf(i + 2, ">");
        } else if (rest.startsWith("</")) {
            next = endOf(i + 2, ">");
            --depth;
        } else {
            char quote = 0;
            qsizetype j = i + 1;
            for (; j < n; ++j) {
                if (p[j] == '<')
                    return false;
                if (quote) {
                    if (p[j] == quote)
                        quote = 0;
                    else if (p[j] == '>')
                        return false;
                } else if (p[j] == '"' || p[j] == '\'') {
                    quote = p[j];
                } else if (p[j] == '>') {
                    break;
                }
            }
            if (j == n)
                return false;
            if (p[j - 1] != '/' && ++depth > kMaxElementDepth)
                return false;
            next = j + 1;
        }
        if (next < 0)
            return false;
        i = next;
    }
    return true;
}

bool startsBinary(const QByteArray &bytes)
{
    return bytes.startsWith("bplist00");
}

// libplist keeps a date as a double and hands it out as whole seconds and microseconds. What it
// cannot hand out (beyond the 32-bit seconds, or not a number) arrives as the smallest 32-bit
// second, with garbage microseconds for infinities and NaN; such dates have no value to keep.
// Dates before 2001 come as negative seconds with a positive fraction: -1.5 arrives as -1 and
// 500000 (a fraction of a second before 2001 loses its sign: -0.5 reads as +0.5). The fraction is
// rounded to the millisecond: a double written from whole milliseconds may read back a microsecond
// short, and truncating would lose a millisecond at every save.
std::optional<qint64> plistDateMs(int32_t seconds, int32_t micros)
{
    if (seconds == std::numeric_limits<int32_t>::min() || micros < 0 || micros >= 1000000)
        return std::nullopt;
    const qint64 total = qint64(seconds) * 1000000 + (seconds < 0 ? -micros : micros);
    const qint64 rounded = total >= 0 ? (total + 500) / 1000 : -((-total + 500) / 1000);
    // Rounding must not carry past the last second that can be written.
    const qint64 ms = rounded / 1000 > std::numeric_limits<int32_t>::max() ? total / 1000 : rounded;
    return kPlistEpochMs + ms;
}

struct DecodeContext {
    int droppedDates = 0;
};

plist_t toNode(const QVariant &value, int depth);

plist_t toNodeChecked(const QVariant &value, int depth)
{
    if (depth > kMaxDepth)
        return nullptr;
    return toNode(value, depth);
}

plist_t toNode(const QVariant &value, int depth)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::LongLong:
        return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::Double:
        return plist_new_real(value.toDouble());
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        return plist_new_data(data.constData(), uint64_t(data.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = value.toDateTime().toMSecsSinceEpoch() - kPlistEpochMs;
        const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        if (seconds < std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max())
            return nullptr;
        return plist_new_date(int32_t(seconds), int32_t((ms - seconds * 1000) * 1000));
    }
    case QMetaType::QVariantList: {
        PlistPtr array(plist_new_array());
        for (const QVariant &item : value.toList()) {
            plist_t node = toNodeChecked(item, depth + 1);
            if (!node)
                return nullptr;
            plist_array_append_item(array.get(), node);
        }
        return array.release();
    }
    case QMetaType::QVariantMap: {
        PlistPtr dict(plist_new_dict());
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            plist_t node = toNodeChecked(it.value(), depth + 1);
            if (!node)
                return nullptr;
            plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), node);
        }
        return dict.release();
    }
    default:
        return nullptr;
    }
}

// An invalid QVariant for a value that is left out (a date without a value); absent when the whole
// tree is refused.
std::optional<QVariant> fromNode(plist_t node, int depth, DecodeContext &context);

std::optional<QVariant> textFromNode(plist_t node)
{
    // By pointer and length: libplist's copying getter asserts on a NUL inside the text.
    uint64_t length = 0;
    const char *text = plist_get_string_ptr(node, &length);
    if (!text && length != 0)
        return std::nullopt;
    if (length > uint64_t(std::numeric_limits<qsizetype>::max()) || std::memchr(text, 0, size_t(length)))
        return std::nullopt;
    return QVariant(QString::fromUtf8(text, qsizetype(length)));
}

// Items that are left out are skipped; a refused item refuses the array.
std::optional<QVariant> arrayFromNode(plist_t node, int depth, DecodeContext &context)
{
    QVariantList list;
    const uint32_t size = plist_array_get_size(node);
    list.reserve(size);
    for (uint32_t i = 0; i < size; ++i) {
        std::optional<QVariant> item = fromNode(plist_array_get_item(node, i), depth + 1, context);
        if (!item)
            return std::nullopt;
        if (item->isValid())
            list.append(*item);
    }
    return QVariant(list);
}

// Entries whose value is left out are skipped; a refused value refuses the dictionary.
std::optional<QVariant> dictFromNode(plist_t node, int depth, DecodeContext &context)
{
    QVariantMap map;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(node, &iter);
    for (;;) {
        char *key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iter, &key, &item);
        if (!item) {
            std::free(key);
            break;
        }
        // The byte checks before parsing refused keys with a NUL, on which this getter asserts.
        const QString keyText = key ? takeCString(key) : QString();
        std::optional<QVariant> value = fromNode(item, depth + 1, context);
        if (!value) {
            std::free(iter);
            return std::nullopt;
        }
        if (value->isValid())
            map.insert(keyText, *value);
    }
    std::free(iter);
    return QVariant(map);
}

std::optional<QVariant> fromNode(plist_t node, int depth, DecodeContext &context)
{
    if (!node || depth > kMaxDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return QVariant(b != 0);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return QVariant(qint64(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return QVariant(d);
    }
    case PLIST_STRING:
        return textFromNode(node);
    case PLIST_DATA: {
        char *data = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &data, &length);
        QByteArray bytes(data, qsizetype(length));
        std::free(data);
        return QVariant(bytes);
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t micros = 0;
        plist_get_date_val(node, &seconds, &micros);
        const std::optional<qint64> ms = plistDateMs(seconds, micros);
        if (!ms) {
            ++context.droppedDates;
            return QVariant();
        }
        return QVariant(QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC));
    }
    case PLIST_ARRAY:
        return arrayFromNode(node, depth, context);
    case PLIST_DICT:
        return dictFromNode(node, depth, context);
    default:
        // UIDs and keys outside a dictionary belong to archives, not to property lists we read.
        return std::nullopt;
    }
}

} // namespace

std::optional<QVariant> PropertyList::normalized(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        // libplist takes texts as C strings: a NUL would silently cut the text.
        if (containsNul(value.toString()))
            return std::nullopt;
        return value;
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::QByteArray:
    case QMetaType::LongLong:
        return value;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Long:
        return QVariant(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return QVariant(qint64(u));
    }
    case QMetaType::Float:
        return QVariant(double(value.toFloat()));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return std::nullopt;
        return QVariant(dt.toUTC());
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap out;
        const QVariantMap in = value.toMap();
        for (auto it = in.cbegin(); it != in.cend(); ++it) {
            std::optional<QVariant> item = normalized(it.value());
            if (!item || containsNul(it.key()))
                return std::nullopt;
            out.insert(it.key(), *item);
        }
        return QVariant(out);
    }
    default:
        break;
    }
    const bool isSequence = value.typeId() == QMetaType::QVariantList ||
                            value.typeId() == QMetaType::QStringList ||
                            QMetaType::canView(value.metaType(), QMetaType::fromType<QSequentialIterable>());
    if (value.isValid() && isSequence) {
        QVariantList out;
        for (const QVariant &item : value.value<QSequentialIterable>()) {
            std::optional<QVariant> n = normalized(item);
            if (!n)
                return std::nullopt;
            out.append(*n);
        }
        return QVariant(out);
    }
    return std::nullopt;
}

std::optional<QByteArray> PropertyList::encode(const QVariant &root, Format format)
{
    const std::optional<QVariant> canonical = normalized(root);
    if (!canonical)
        return std::nullopt;
    CNumericLocale cLocale;
    PlistPtr node(toNode(*canonical, 0));
    if (!node)
        return std::nullopt;
    char *buffer = nullptr;
    uint32_t length = 0;
    if (format == Format::binary)
        plist_to_bin(node.get(), &buffer, &length);
    else
        plist_to_xml(node.get(), &buffer, &length);
    if (!buffer)
        return std::nullopt;
    QByteArray bytes(buffer, qsizetype(length));
    if (format == Format::binary)
        plist_to_bin_free(buffer);
    else
        plist_to_xml_free(buffer);
    return bytes;
}

std::optional<QVariant> PropertyList::decode(const QByteArray &bytes)
{
    if (bytes.isEmpty() || quint64(bytes.size()) > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    const bool binary = startsBinary(bytes);
    if (binary ? !BinaryScan(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())).run()
               : !xmlLooksSound(bytes))
        return std::nullopt;
    CNumericLocale cLocale;
    plist_t raw = nullptr;
    if (binary)
        plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &raw);
    else
        plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &raw);
    PlistPtr node(raw);
    if (!node)
        return std::nullopt;
    DecodeContext context;
    std::optional<QVariant> root = fromNode(node.get(), 0, context);
    if (context.droppedDates > 0)
        platformLog({PlatformLogLine::Level::error,
                     kLogCategory,
                     kDateDroppedMessage,
                     {{QStringLiteral("count"), QString::number(context.droppedDates)}}});
    if (!root || !root->isValid())
        return std::nullopt;
    return root;
}

} // namespace tolvane
