#pragma once

#include "model/CommuteHistorySnapshot.h"
#include "widget/CommuteWidgetState.h"

#include <QDateTime>
#include <QList>
#include <QPointF>

#include <optional>

namespace tolvane {

// The widget's pure arithmetic: which state an entry shows, when that can change, and every number
// the drive-time chart needs. Nothing here reads the clock, the settings or a file.
namespace CommuteChartData {

// The state of the widget at `now`.
CommuteWidgetState state(const CommuteHistorySnapshot &snapshot, const QDateTime &now);

// `now` followed by every later instant at which `state` can answer differently: the newest sample
// turning stale, the end of the window in force, the start and end of the next window, each one
// second after the instant the state compares against. Ascending, without duplicates.
QList<QDateTime> timelineDates(const CommuteHistorySnapshot &snapshot, const QDateTime &now);

// A pause in polling between two runs of samples.
struct Gap {
    QDateTime start; // the last sample before the break
    QDateTime end;   // the first sample after it
    friend bool operator==(const Gap &, const Gap &) = default;
};

// Closed ranges of the two axes.
struct DateRange {
    QDateTime lower;
    QDateTime upper;
    friend bool operator==(const DateRange &, const DateRange &) = default;
};
struct MinutesRange {
    double lower = 0;
    double upper = 0;
    friend bool operator==(const MinutesRange &, const MinutesRange &) = default;
};

// The horizontal axis: from the first sample over at least 45 minutes (or 1.25 times the sampled
// span), cut at the window's end.
DateRange timeDomain(const CommuteWindowRecord &record);

// `count` evenly spaced instants from the domain's start; the upper bound carries no tick.
QList<QDateTime> timeTicks(const CommuteWindowRecord &record, int count);

// The runs of samples drawn as connected pieces: a new run starts where two neighbouring samples
// lie more than three polling intervals apart.
QList<QList<CommuteSample>> segments(const QList<CommuteSample> &samples, double pollingInterval);

// The breaks between the runs of `segments`.
QList<Gap> gaps(const QList<CommuteSample> &samples, double pollingInterval);

// The vertical axis in minutes: the travel times and the baseline with some room above and below,
// at least 6 minutes high, never below 0.
MinutesRange minutesDomain(const QList<CommuteSample> &samples, std::optional<double> baselineMinutes);

// Round minute values inside the domain, clear of its edges; `count` only chooses the step.
QList<double> minutesTicks(const MinutesRange &domain, int count);

// One cubic Bézier piece of a smoothed curve.
struct CurvePiece {
    QPointF start;
    QPointF control1;
    QPointF control2;
    QPointF end;
    friend bool operator==(const CurvePiece &, const CurvePiece &) = default;
};

// A smooth curve through every point (x ascending) that never leaves the value range of the two
// points it joins, so the chart shows no peak or dip the samples do not have. One piece per pair
// of neighbours; no pieces for fewer than two points. Scaling either axis (flipping y included)
// before or after gives the same curve, so points may be given in chart or in pixel coordinates.
QList<CurvePiece> smoothCurve(const QList<QPointF> &points);

} // namespace CommuteChartData

} // namespace tolvane
