#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

namespace tolvane {

// Property lists (XML or binary) through libplist, as QVariant trees of these types only:
// bool, qint64 (integer), double (real), QString, QVariantList (array), QVariantMap (dictionary),
// QDateTime (date, UTC) and QByteArray (data). Numbers and texts never depend on the C locale.
class PropertyList {
public:
    enum class Format { xml, binary };

    // `value` in the canonical types above: smaller integer types become qint64, float becomes
    // double, string lists and other sequences become QVariantList, hashes become QVariantMap.
    // Absent for an invalid value, an unsupported type or an unsigned number above the qint64 range.
    static std::optional<QVariant> normalized(const QVariant &value);

    // The encoded property list; absent when `root` (or anything inside it) cannot be represented.
    static std::optional<QByteArray> encode(const QVariant &root, Format format);

    // The value tree of an XML or binary property list; absent when `bytes` is not one.
    static std::optional<QVariant> decode(const QByteArray &bytes);
};

} // namespace tolvane
