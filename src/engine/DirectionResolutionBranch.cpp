/*
 * Maps each direction rule to the fixed text that names it, by a linear search through one small
 * table.
 */
#include "engine/DirectionResolutionBranch.h"

#include <array>
#include <utility>

namespace tolvane {

namespace {
constexpr std::array<std::pair<DirectionResolutionBranch, const char16_t *>, 4> kRawValues{{
    {DirectionResolutionBranch::manualOverride, u"manual_override"},
    {DirectionResolutionBranch::proximity, u"proximity"},
    {DirectionResolutionBranch::schedule, u"schedule"},
    {DirectionResolutionBranch::hourFallback, u"hour_fallback"},
}};
} // namespace

QString rawValue(DirectionResolutionBranch branch)
{
    for (const auto &[value, text] : kRawValues) {
        if (value == branch)
            return QString::fromUtf16(text);
    }
    // Reached just for a value without a row, so a new enumerator needs one above.
    return {};
}

} // namespace tolvane
