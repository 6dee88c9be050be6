#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

namespace tolvane {

// Property lists (XML or binary) through libplist, as QVariant trees of these types only:
// bool, qint64 (integer), double (real), QString, QVariantList (array), QVariantMap (dictionary),
// QDateTime (date, UTC) and QByteArray (data). Numbers and texts never depend on the C locale.
// Texts and dictionary keys never contain a NUL (libplist handles texts as C strings), and nesting
// is at most 128 levels deep.
class PropertyList {
public:
    enum class Format { xml, binary };

    // `value` in the canonical types above: smaller integer types become qint64, float becomes
    // double, string lists and other sequences become QVariantList, hashes become QVariantMap.
    // Absent for an invalid value, an unsupported type or an unsigned number above the qint64 range.
    static std::optional<QVariant> normalized(const QVariant &value);

    // The encoded property list; absent when `root` (or anything inside it) cannot be represented.
    static std::optional<QByteArray> encode(const QVariant &root, Format format);

    // The value tree of an XML or binary property list; absent when `bytes` is not one, or is one
    // this class would not write (a text or key with a NUL, deeper nesting, shared parts that expand
    // beyond the size of the bytes). Every value of the tree can be encoded again: a date that
    // libplist cannot hand out whole is left out of its array or dictionary (logged).
    static std::optional<QVariant> decode(const QByteArray &bytes);
};

} // namespace tolvane
