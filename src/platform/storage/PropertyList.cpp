#include "platform/storage/PropertyList.h"

#include <QDateTime>
#include <QSequentialIterable>
#include <QStringList>
#include <QTimeZone>

#include <plist/plist.h>

#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <memory>

namespace tolvane {

namespace {

// Property-list dates count from 2001-01-01 00:00 UTC.
constexpr qint64 kPlistEpochMs = 978307200000LL;
// Deeper trees are not ours; refusing them keeps the conversion's recursion bounded.
constexpr int kMaxDepth = 256;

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

std::optional<QVariant> fromNode(plist_t node, int depth)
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
    case PLIST_STRING: {
        char *text = nullptr;
        plist_get_string_val(node, &text);
        return QVariant(text ? takeCString(text) : QString());
    }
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
        return QVariant(
            QDateTime::fromMSecsSinceEpoch(kPlistEpochMs + qint64(seconds) * 1000 + micros / 1000, Qt::UTC));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t size = plist_array_get_size(node);
        list.reserve(size);
        for (uint32_t i = 0; i < size; ++i) {
            std::optional<QVariant> item = fromNode(plist_array_get_item(node, i), depth + 1);
            if (!item)
                return std::nullopt;
            list.append(*item);
        }
        return QVariant(list);
    }
    case PLIST_DICT: {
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
            const QString keyText = key ? takeCString(key) : QString();
            std::optional<QVariant> value = fromNode(item, depth + 1);
            if (!value) {
                std::free(iter);
                return std::nullopt;
            }
            map.insert(keyText, *value);
        }
        std::free(iter);
        return QVariant(map);
    }
    default:
        // UIDs and keys outside a dictionary belong to archives, not to property lists we read.
        return std::nullopt;
    }
}

} // namespace

std::optional<QVariant> PropertyList::normalized(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::QString:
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
            if (!item)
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
    CNumericLocale cLocale;
    plist_t raw = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &raw);
    PlistPtr node(raw);
    if (!node)
        return std::nullopt;
    return fromNode(node.get(), 0);
}

} // namespace tolvane
