#pragma once

#include "model/RawValue.h"

#include <QHashFunctions>
#include <QString>

#include <array>

namespace tolvane {

// Where the baseline of a mood decision came from: typed in, measured and stored by the baseline
// fetch, or, with nothing stored, the route's own normal drive time standing in. `auto_` is the
// case "auto" (the keyword cannot name it).
enum class BaselineOrigin { manual, auto_, providerFallback };

template <> struct EnumCases<BaselineOrigin> {
    static constexpr std::array values{BaselineOrigin::manual, BaselineOrigin::auto_,
                                       BaselineOrigin::providerFallback};
};

// "manual", "auto", "providerFallback".
QString rawValue(BaselineOrigin origin);
size_t qHash(BaselineOrigin origin, size_t seed = 0) noexcept;

} // namespace tolvane
