#pragma once

#include <QString>

#include <optional>

namespace tolvane {

// Which rule decided the commute direction.
enum class DirectionResolutionBranch { manualOverride, proximity, schedule, hourFallback };

// "manual_override", "proximity", "schedule", "hour_fallback".
QString rawValue(DirectionResolutionBranch branch);
std::optional<DirectionResolutionBranch> directionResolutionBranchFromRawValue(QStringView text);

} // namespace tolvane
