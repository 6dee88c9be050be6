#pragma once

#include "model/RawValue.h"

#include <QHashFunctions>
#include <QString>

#include <array>

namespace tolvane {

// Which way the commute goes: toWork runs from home to work, toHome from work to home.
enum class CommuteDirection { toWork, toHome };

template <>
struct EnumCases<CommuteDirection> {
    static constexpr std::array values{CommuteDirection::toWork, CommuteDirection::toHome};
};

// The stored text of the case.
QString rawValue(CommuteDirection value);

// Hashing follows the stored text.
size_t qHash(CommuteDirection value, size_t seed = 0) noexcept;

} // namespace tolvane
