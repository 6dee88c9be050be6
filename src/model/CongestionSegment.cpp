/*
 * Builds congestion segments from a bare level and converts them to and from JSON, where the level
 * is required and the numeric value is optional.
 */
#include "model/CongestionSegment.h"

namespace tolvane {

namespace {
const QLatin1String kLevelKey("level");
const QLatin1String kNumericKey("numeric");
} // namespace

CongestionSegment CongestionSegment::fromLevel(CongestionLevel level)
{
    switch (level) {
    case CongestionLevel::low: return {level, 20};
    case CongestionLevel::moderate: return {level, 50};
    case CongestionLevel::heavy: return {level, 70};
    case CongestionLevel::severe: return {level, 90};
    // Leaves the switch, so that an unknown level gets no number instead of a misleading 0.
    case CongestionLevel::unknown: break;
    }
    return {level, std::nullopt};
}

QJsonObject CongestionSegment::toJson() const
{
    QJsonObject object{{kLevelKey, rawValue(level)}};
    // Testing the optional and not its value means that a measured 0 is still written.
    if (numeric)
        object.insert(kNumericKey, *numeric);
    return object;
}

Decoded<CongestionSegment> CongestionSegment::fromJson(const QJsonObject &object)
{
    const Decoded<CongestionLevel> level = json::readEnum<CongestionLevel>(object, kLevelKey);
    if (!level)
        return std::unexpected(level.error());
    const Decoded<std::optional<int>> numeric = json::readOptionalInt(object, kNumericKey);
    if (!numeric)
        return std::unexpected(numeric.error());
    return CongestionSegment{*level, *numeric};
}

} // namespace tolvane
