#pragma once

#include "model/CongestionLevel.h"
#include "model/JsonFields.h"

#include <QJsonObject>

#include <optional>

namespace tolvane {

// The congestion of one stretch of a route's line: entry k covers the points k to k + 1.
struct CongestionSegment {
    CongestionLevel level = CongestionLevel::unknown;
    // The service's own value, 0 to 100 (higher is more congested); absent when it gave none.
    std::optional<int> numeric;

    friend bool operator==(const CongestionSegment &, const CongestionSegment &) = default;

    // A segment known only by its level, with the level's typical value: low 20, moderate 50,
    // heavy 70, severe 90, unknown none.
    static CongestionSegment fromLevel(CongestionLevel level);

    // "numeric" is written only when present.
    QJsonObject toJson() const;
    static Decoded<CongestionSegment> fromJson(const QJsonObject &object);
};

} // namespace tolvane
