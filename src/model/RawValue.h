#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace tolvane {

// Every enumeration that is stored as text specialises EnumCases with the list of its cases, in
// declaration order, and provides a `rawValue(E)` overload that names the stored text of a case.
template <typename E>
struct EnumCases;

template <typename E>
constexpr const auto &allCases()
{
    return EnumCases<E>::values;
}

// The case whose stored text is exactly `text` (case-sensitive), or no value.
template <typename E>
std::optional<E> fromRawValue(QStringView text)
{
    for (E value : EnumCases<E>::values) {
        if (rawValue(value) == text)
            return value;
    }
    return std::nullopt;
}

} // namespace tolvane
