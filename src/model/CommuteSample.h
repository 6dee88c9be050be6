#pragma once

#include "model/TrafficMood.h"

#include <QDateTime>
#include <QString>

namespace tolvane {

// One successful refresh inside a commute window.
struct CommuteSample {
    QDateTime at;
    double travelTime = 0; // seconds, the fastest route
    double baseline = 0;   // seconds, what the mood was judged against
    TrafficMood mood = TrafficMood::unknown;
    QString routeName;

    friend bool operator==(const CommuteSample &, const CommuteSample &) = default;
};

} // namespace tolvane
