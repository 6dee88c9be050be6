#pragma once

#include "model/RawValue.h"

#include <QHashFunctions>
#include <QString>

#include <array>

namespace tolvane {

// The congestion class of one stretch of a route's line.
enum class CongestionLevel { unknown, low, moderate, heavy, severe };

template <>
struct EnumCases<CongestionLevel> {
    static constexpr std::array values{CongestionLevel::unknown, CongestionLevel::low, CongestionLevel::moderate, CongestionLevel::heavy, CongestionLevel::severe};
};

// The stored text of the case.
QString rawValue(CongestionLevel value);

// Hashing follows the stored text.
size_t qHash(CongestionLevel value, size_t seed = 0) noexcept;

} // namespace tolvane
