#include "widget/CommuteWidgetPreviewData.h"

#include <array>

namespace tolvane::CommuteWidgetPreviewData {

namespace {

constexpr qint64 kWindowStartSeconds = 1755100800;
constexpr qint64 kWindowLengthSeconds = 10800;
constexpr double kPollingInterval = 180;
constexpr double kBaselineSeconds = 1680;
constexpr std::array kMinutes{29, 30, 32, 31, 34, 36, 39, 41, 40, 38, 37};

TrafficMood moodFor(int minutes)
{
    if (minutes > 38)
        return TrafficMood::heavy;
    if (minutes > 32)
        return TrafficMood::moderate;
    return TrafficMood::clear;
}

} // namespace

const QDateTime &windowStart()
{
    static const QDateTime start = QDateTime::fromSecsSinceEpoch(kWindowStartSeconds, Qt::UTC);
    return start;
}

CommuteWindowRecord record()
{
    CommuteWindowRecord record;
    record.window = {CommuteWindowSlot::evening, windowStart(), windowStart().addSecs(kWindowLengthSeconds)};
    record.direction = CommuteDirection::toHome;
    record.pollingInterval = kPollingInterval;
    for (qsizetype i = 0; i < qsizetype(kMinutes.size()); ++i) {
        record.samples.append({windowStart().addSecs(qint64(kPollingInterval) * i), kMinutes[i] * 60.0,
                               kBaselineSeconds, moodFor(kMinutes[i]), QStringLiteral("via Millbrook Ave")});
    }
    record.alternates = {{QStringLiteral("via Cedar Pkwy"), 2460, 540},
                         {QStringLiteral("via Riverside Dr"), 2760, 840}};
    record.incidents = {{QStringLiteral("ACCIDENT"), QStringLiteral("Collision near Exit 14"),
                         IncidentSeverity::major, QStringLiteral("bolt.trianglebadge.exclamationmark")},
                        {QStringLiteral("CONSTRUCTION"), QStringLiteral("Right lane closed"),
                         IncidentSeverity::minor, QStringLiteral("wrench.and.screwdriver")}};
    return record;
}

} // namespace tolvane::CommuteWidgetPreviewData
