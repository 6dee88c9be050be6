#pragma once

#include "model/RawValue.h"

#include <QHashFunctions>
#include <QString>

#include <array>

namespace tolvane {

// Which of the two daily commute windows.
enum class CommuteWindowSlot { morning, evening };

template <>
struct EnumCases<CommuteWindowSlot> {
    static constexpr std::array values{CommuteWindowSlot::morning, CommuteWindowSlot::evening};
};

// The stored text of the case.
QString rawValue(CommuteWindowSlot value);

// Hashing follows the stored text.
size_t qHash(CommuteWindowSlot value, size_t seed = 0) noexcept;

} // namespace tolvane
