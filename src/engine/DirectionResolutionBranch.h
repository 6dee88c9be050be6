#pragma once

#include <QString>

namespace tolvane {

// Which rule decided the commute direction.
enum class DirectionResolutionBranch { manualOverride, proximity, schedule, hourFallback };

// "manual_override", "proximity", "schedule", "hour_fallback".
QString rawValue(DirectionResolutionBranch branch);

} // namespace tolvane
