#pragma once

#include "model/JsonFields.h"

#include <QJsonObject>

namespace tolvane {

// A point on the earth in degrees: north and east positive.
struct Coordinate {
    double latitude = 0;
    double longitude = 0;

    // Exact comparison of both components; a NaN component never compares equal.
    friend bool operator==(const Coordinate &, const Coordinate &) = default;

    QJsonObject toJson() const;
    static Decoded<Coordinate> fromJson(const QJsonObject &object);
};

} // namespace tolvane
