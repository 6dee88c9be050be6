#pragma once

// The checks of the property-list harnesses, shared with the test that replays their kept inputs.
// A broken promise aborts.

#include "platform/storage/PropertyList.h"
#include "settings/SettingsMigration.h"

#include <QByteArray>
#include <QDateTime>
#include <QVariant>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace tolvane::fuzz {

// Equal as stored values: the same types, doubles equal (XML keeps no sign of a zero) or both NaN,
// dates to the millisecond or, where `wholeSeconds` (XML dates hold no fraction), to the second.
inline bool sameStoredValue(const QVariant &a, const QVariant &b, bool wholeSeconds = false)
{
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::Double: {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return (std::isnan(x) && std::isnan(y)) || x == y;
    }
    case QMetaType::QDateTime: {
        const qint64 x = a.toDateTime().toMSecsSinceEpoch();
        const qint64 y = b.toDateTime().toMSecsSinceEpoch();
        // Whole seconds since 2001, the fraction dropped toward 2001 as libplist's XML writer does.
        constexpr qint64 kPlistEpochMs = 978307200000LL;
        return wholeSeconds ? (x - kPlistEpochMs) / 1000 == (y - kPlistEpochMs) / 1000 : x == y;
    }
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!sameStoredValue(x[i], y[i], wholeSeconds))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it) {
            if (!sameStoredValue(it.value(), y.value(it.key()), wholeSeconds))
                return false;
        }
        return true;
    }
    default:
        return a == b;
    }
}

// The defaults file may be damaged or written by hand: any bytes either read as no property list or
// give values that are written back in both formats and read back unchanged (a value that could
// not be written would make every later save of the defaults fail).
inline void defaultsLoad(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QVariant> root = PropertyList::decode(bytes);
    if (!root)
        return;
    for (const PropertyList::Format format : {PropertyList::Format::xml, PropertyList::Format::binary}) {
        const std::optional<QByteArray> encoded = PropertyList::encode(*root, format);
        if (!encoded)
            std::abort();
        const std::optional<QVariant> again = PropertyList::decode(*encoded);
        if (!again || !sameStoredValue(*again, *root, format == PropertyList::Format::xml))
            std::abort();
    }
}

// The settings export is read at every start: any bytes either are not an export or give an export
// that the purge can write back without its keychain section and read back unchanged.
inline void exportPurge(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<SettingsMigration::Snapshot> decoded = SettingsMigration::decode(bytes);
    if (!decoded)
        return;
    const SettingsMigration::Snapshot kept{decoded->defaults, {}};
    const std::expected<QByteArray, int> encoded = SettingsMigration::encode(kept);
    if (!encoded)
        std::abort();
    const std::optional<SettingsMigration::Snapshot> again = SettingsMigration::decode(*encoded);
    if (!again || !again->keychain.isEmpty() || !sameStoredValue(again->defaults, kept.defaults))
        std::abort();
}

} // namespace tolvane::fuzz
