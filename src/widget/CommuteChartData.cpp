#include "widget/CommuteChartData.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tolvane::CommuteChartData {

namespace {

constexpr double kStaleIntervals = 3;     // a sample this many polling intervals old is stale
constexpr double kBreakIntervals = 3;     // a longer pause between samples breaks the curve
constexpr double kMinimumTimeSpan = 2700; // seconds on the horizontal axis at least
constexpr double kSpanStretch = 1.25;     // room after the sampled span for what is to come
constexpr double kMarginBelow = 0.06;     // of the value span
constexpr double kMarginAbove = 0.14;     // of the value span, room for the dot and labels
constexpr double kMinimumMinutesSpan = 6; // minutes on the vertical axis at least
constexpr double kEmptyMinutesUpper = 6;  // the vertical axis without any value: 0 ... 6
constexpr double kTickInset = 0.1;        // of the domain span, kept free of ticks at each end
constexpr std::array kMinuteSteps{1.0, 2.0, 5.0, 10.0, 15.0, 20.0, 30.0, 60.0};
// However wide a damaged file makes the vertical axis, the ticks stay few enough to draw.
constexpr int kMaximumMinuteTicks = 100;
// Instants beyond this many milliseconds from another are out of any calendar's reach.
constexpr double kMaximumOffsetMs = 1e15;

// `instant` moved by `seconds`; none when the offset is not a reachable time (a damaged interval).
std::optional<QDateTime> offsetBy(const QDateTime &instant, double seconds)
{
    const double ms = seconds * 1000;
    if (!std::isfinite(ms) || std::abs(ms) > kMaximumOffsetMs)
        return std::nullopt;
    const QDateTime result = instant.addMSecs(std::llround(ms));
    if (!result.isValid())
        return std::nullopt;
    return result;
}

double secondsBetween(const QDateTime &from, const QDateTime &to)
{
    return double(from.msecsTo(to)) / 1000;
}

bool isStale(const CommuteWindowRecord &record, const QDateTime &now)
{
    return secondsBetween(record.samples.last().at, now) > kStaleIntervals * record.pollingInterval;
}

CommuteDirection directionOf(CommuteWindowSlot slot)
{
    return slot == CommuteWindowSlot::morning ? CommuteDirection::toWork : CommuteDirection::toHome;
}

} // namespace

CommuteWidgetState state(const CommuteHistorySnapshot &snapshot, const QDateTime &now)
{
    QList<const CommuteWindowRecord *> withSamples;
    for (const auto *candidate : {&snapshot.activeRecord, &snapshot.lastCompletedRecord}) {
        if (*candidate && !(*candidate)->samples.isEmpty())
            withSamples.append(&**candidate);
    }
    // A snapshot marked not configured still shows its history.
    if (withSamples.isEmpty() && !snapshot.isConfigured)
        return CommuteWidgetState::notConfigured();

    if (const auto &active = snapshot.activeRecord; active && now <= active->window.end) {
        if (active->samples.isEmpty())
            return CommuteWidgetState::awaitingFirstSample(*active);
        return CommuteWidgetState::live(*active, isStale(*active, now));
    }

    const std::optional<CommuteWindow> &next = snapshot.nextWindow;
    if (next && next->start <= now && now <= next->end) {
        CommuteWindowRecord fresh;
        fresh.window = *next;
        fresh.direction = directionOf(next->slot);
        fresh.pollingInterval = snapshot.pollingInterval;
        return CommuteWidgetState::awaitingFirstSample(std::move(fresh));
    }

    // The latest window start wins; on a tie the earlier candidate, the active record.
    const CommuteWindowRecord *last = nullptr;
    for (const CommuteWindowRecord *candidate : withSamples) {
        if (!last || candidate->window.start > last->window.start)
            last = candidate;
    }
    return CommuteWidgetState::offWindow(next && next->start > now ? next : std::nullopt,
                                         last ? std::optional(*last) : std::nullopt);
}

QList<QDateTime> timelineDates(const CommuteHistorySnapshot &snapshot, const QDateTime &now)
{
    // Each boundary one second after the instant the state compares against: at a window's end
    // the window is still in force, and a sample exactly three intervals old is not yet stale.
    QList<QDateTime> dates{now};
    const auto addLater = [&](const std::optional<QDateTime> &instant) {
        if (instant && *instant > now)
            dates.append(*instant);
    };
    if (const auto &active = snapshot.activeRecord) {
        if (!active->samples.isEmpty())
            addLater(offsetBy(active->samples.last().at, kStaleIntervals * active->pollingInterval + 1));
        addLater(offsetBy(active->window.end, 1));
    }
    if (const auto &next = snapshot.nextWindow) {
        addLater(offsetBy(next->start, 1));
        addLater(offsetBy(next->end, 1));
    }
    std::sort(dates.begin(), dates.end());
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
    return dates;
}

DateRange timeDomain(const CommuteWindowRecord &record)
{
    // File instants lie within four-digit years, so these offsets always stay in range.
    const auto later = [](const QDateTime &instant, double seconds) {
        return instant.addMSecs(std::llround(seconds * 1000));
    };
    const auto minimumFrom = [&](const QDateTime &lower) {
        return DateRange{lower, later(lower, kMinimumTimeSpan)};
    };
    if (record.samples.isEmpty())
        return minimumFrom(record.window.start);
    const QDateTime &first = record.samples.first().at;
    const double span = secondsBetween(first, record.samples.last().at);
    QDateTime upper = later(first, std::max(kMinimumTimeSpan, kSpanStretch * span));
    if (record.window.end < upper)
        upper = record.window.end;
    // A window that ended before its first sample still gets an axis.
    if (!(first < upper))
        return minimumFrom(first);
    return {first, upper};
}

QList<QDateTime> timeTicks(const CommuteWindowRecord &record, int count)
{
    const DateRange domain = timeDomain(record);
    if (count < 2)
        return {domain.lower};
    const double stepMs = double(domain.lower.msecsTo(domain.upper)) / count;
    QList<QDateTime> ticks;
    ticks.reserve(count);
    for (int i = 0; i < count; ++i)
        ticks.append(domain.lower.addMSecs(std::llround(i * stepMs)));
    return ticks;
}

QList<QList<CommuteSample>> segments(const QList<CommuteSample> &samples, double pollingInterval)
{
    QList<QList<CommuteSample>> runs;
    QList<CommuteSample> run;
    for (const CommuteSample &sample : samples) {
        if (!run.isEmpty() && secondsBetween(run.last().at, sample.at) > kBreakIntervals * pollingInterval) {
            runs.append(std::move(run));
            run = {};
        }
        run.append(sample);
    }
    if (!run.isEmpty())
        runs.append(std::move(run));
    return runs;
}

QList<Gap> gaps(const QList<CommuteSample> &samples, double pollingInterval)
{
    const QList<QList<CommuteSample>> runs = segments(samples, pollingInterval);
    QList<Gap> result;
    for (qsizetype i = 1; i < runs.size(); ++i)
        result.append({runs[i - 1].last().at, runs[i].first().at});
    return result;
}

MinutesRange minutesDomain(const QList<CommuteSample> &samples, std::optional<double> baselineMinutes)
{
    QList<double> values;
    for (const CommuteSample &sample : samples)
        values.append(sample.travelTime / 60);
    if (baselineMinutes)
        values.append(*baselineMinutes);
    if (values.isEmpty())
        return {0, kEmptyMinutesUpper};

    const auto [lo, hi] = std::minmax_element(values.cbegin(), values.cend());
    const double span = *hi - *lo;
    double lower = *lo - kMarginBelow * span;
    double upper = *hi + kMarginAbove * span;
    // A flat or narrow range keeps its values in the lower third, clear of the labels above.
    if (const double shortfall = kMinimumMinutesSpan - (upper - lower); shortfall > 0) {
        lower -= shortfall / 3;
        upper += 2 * shortfall / 3;
    }
    return {std::max(0.0, lower), upper};
}

QList<double> minutesTicks(const MinutesRange &domain, int count)
{
    const double span = domain.upper - domain.lower;
    if (!(span > 0) || count <= 0)
        return {};
    const double raw = span / (double(count) + 1);
    const auto fitting =
        std::find_if(kMinuteSteps.begin(), kMinuteSteps.end(), [&](double s) { return s >= raw; });
    const double step = fitting == kMinuteSteps.end() ? kMinuteSteps.back() : *fitting;

    const double a = domain.lower + kTickInset * span;
    const double b = domain.upper - kTickInset * span;
    QList<double> ticks;
    if (!(b > a))
        return ticks;
    const double first = std::ceil(a / step) * step;
    for (int i = 0; i < kMaximumMinuteTicks; ++i) {
        const double t = first + i * step;
        if (!(t <= b))
            break;
        ticks.append(t);
    }
    return ticks;
}

QList<CurvePiece> smoothCurve(const QList<QPointF> &points)
{
    // Monotone cubic Hermite interpolation after Steffen (1990): a tangent is at most twice the
    // smaller slope on either side and zero where the slopes change sign, which keeps both Bézier
    // control points, and so the whole piece, between the values of its two ends. The ends take
    // the slope of their one neighbour. Points at one instant give a slope of zero.
    const qsizetype n = points.size();
    if (n < 2)
        return {};
    QList<double> widths(n - 1);
    QList<double> slopes(n - 1);
    for (qsizetype i = 0; i + 1 < n; ++i) {
        widths[i] = points[i + 1].x() - points[i].x();
        slopes[i] = widths[i] > 0 ? (points[i + 1].y() - points[i].y()) / widths[i] : 0;
    }
    const auto sign = [](double v) { return double((v > 0) - (v < 0)); };
    QList<double> tangents(n);
    tangents[0] = slopes[0];
    tangents[n - 1] = slopes[n - 2];
    for (qsizetype i = 1; i + 1 < n; ++i) {
        const double before = slopes[i - 1];
        const double after = slopes[i];
        const double widthSum = widths[i - 1] + widths[i];
        const double parabola = widthSum > 0 ? (before * widths[i] + after * widths[i - 1]) / widthSum : 0;
        tangents[i] = (sign(before) + sign(after)) *
                      std::min({std::abs(before), std::abs(after), 0.5 * std::abs(parabola)});
    }
    QList<CurvePiece> pieces;
    pieces.reserve(n - 1);
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const double third = widths[i] / 3;
        const QPointF &from = points[i];
        const QPointF &to = points[i + 1];
        pieces.append({from,
                       {from.x() + third, from.y() + tangents[i] * third},
                       {to.x() - third, to.y() - tangents[i + 1] * third},
                       to});
    }
    return pieces;
}

} // namespace tolvane::CommuteChartData
