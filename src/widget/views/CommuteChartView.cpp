/*
 * Draws the drive-time chart of one commute window, and the three faint lines that can stand in
 * its place. Painting first takes the room of the axis labels off the box, then builds one set of
 * scales from the record's time and minutes ranges, and passes it to small helpers that draw from
 * back to front. Ranges, ticks, gaps, runs and curve pieces come from CommuteChartData; the code
 * here turns them into points and strokes. The helpers share one painter and overwrite its pen and
 * brush, so paintMarks saves and restores its state around the whole sequence.
 */
#include "widget/views/CommuteChartView.h"

#include "model/DurationFormat.h"
#include "widget/CommuteChartData.h"
#include "widget/CommuteRecordExtensions.h"
#include "widget/views/CommuteBuildingBlocks.h"
#include "widget/views/WidgetColors.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <limits>
#include <numbers>

namespace tolvane {

namespace {

constexpr double kLabelPoints = 8;
constexpr double kTrailingLabelGap = 4;
constexpr double kBottomLabelGap = 3;
constexpr double kGridWidth = 0.5;
constexpr double kHairline = 1;
constexpr double kLineWidth = 2;
constexpr double kRuleDash = 3;
// A point mark's symbol size is its area in square points.
constexpr double kDotArea = 28;
constexpr int kTimeTickCount = 4;
constexpr int kMinutesTickCount = 3;
constexpr double kSkeletonGapFactor = 0.25;

// plotRect measures with this same style that the label helpers draw with, so the room set aside
// fits the text.
WidgetText axisLabel(const WidgetCanvas &canvas, const QString &text)
{
    return {text, kLabelPoints, QFont::Normal, canvas.environment().resolve(WidgetColors::chartLabel())};
}

// Chart values to points in the plot.
struct Scales {
    CommuteChartData::DateRange time;
    CommuteChartData::MinutesRange minutes;
    QRectF plot;

    // Linear in milliseconds and not clamped: an instant outside the range lands outside the plot.
    // With a range of 4:00 to 5:00 and a plot from 10 to 210, 4:15 gives 10 + 0.25 * 200 = 60.
    double x(const QDateTime &instant) const
    {
        const double span = double(time.lower.msecsTo(time.upper));
        // A range without length would divide by zero; its instants all fall on the left edge
        // instead.
        if (span <= 0)
            return plot.left();
        return plot.left() + double(time.lower.msecsTo(instant)) / span * plot.width();
    }
    // Painter coordinates grow downward, so the value's share of the height is taken off the
    // bottom. With a range of 20 to 40 minutes and a plot from 0 to 100, 35 minutes gives 100 -
    // 0.75 * 100 = 25.
    double y(double value) const
    {
        const double span = minutes.upper - minutes.lower;
        if (span <= 0)
            return plot.bottom();
        return plot.bottom() - (value - minutes.lower) / span * plot.height();
    }
};

// The smoothed curve through a run of samples, as one open path.
QPainterPath curve(const QList<QPointF> &points)
{
    // Needs at least one point, as first() is invalid on an empty list; paintMarks lets only runs
    // of two or more samples through.
    QPainterPath path(points.first());
    // Each cubicTo starts where the path stands, so the pieces must come in the order of the
    // points.
    for (const CommuteChartData::CurvePiece &piece : CommuteChartData::smoothCurve(points))
        path.cubicTo(piece.control1, piece.control2, piece.end);
    return path;
}

// Both plotRect and paintMarks take their ticks from here, and the range is worked out from the
// same samples and baseline as the scales, so ticks, label room and marks agree.
QList<double> minutesTicks(const CommuteWindowRecord &record)
{
    return CommuteChartData::minutesTicks(
        CommuteChartData::minutesDomain(record.samples, baselineMinutes(record)), kMinutesTickCount);
}

void drawGrid(QPainter &painter, const Scales &scales, const QList<QDateTime> &timeTicks,
              const QList<double> &valueTicks, const QColor &grid)
{
    const QRectF &plot = scales.plot;
    painter.setPen(QPen(grid, kGridWidth));
    for (const QDateTime &tick : timeTicks)
        painter.drawLine(QPointF(scales.x(tick), plot.top()), QPointF(scales.x(tick), plot.bottom()));
    for (const double tick : valueTicks)
        painter.drawLine(QPointF(plot.left(), scales.y(tick)), QPointF(plot.right(), scales.y(tick)));
}

// Labels that would run into the one before or out of the chart are left out.
void drawTimeLabels(const WidgetCanvas &canvas, const Scales &scales, const QList<QDateTime> &timeTicks,
                    const QRectF &box)
{
    const QRectF &plot = scales.plot;
    // Minus infinity lets the first label pass the overlap test wherever it starts.
    double freeFrom = -std::numeric_limits<double>::infinity();
    for (qsizetype i = 0; i < timeTicks.size(); ++i) {
        const WidgetText label =
            axisLabel(canvas, widgetClockText(timeTicks[i], canvas.environment().timeZone));
        const double width = label.naturalWidth(canvas);
        const double x = scales.x(timeTicks[i]);
        // The first label hangs right from the leading edge; the others centre on their ticks.
        const double left = i == 0 ? x : x - width / 2;
        // A skipped label leaves freeFrom alone, so the next tick gets its own chance. With labels
        // 30 wide and the first at 0, freeFrom is 34: a tick at 45 would start at 30 and is
        // dropped, one at 50 starts at 35 and is drawn.
        if (left < freeFrom || left + width > box.right())
            continue;
        label.drawLine(canvas, QRectF(left, plot.bottom() + kBottomLabelGap, width, 0));
        freeFrom = left + width + kTrailingLabelGap;
    }
}

void drawMinutesLabels(const WidgetCanvas &canvas, const Scales &scales, const QList<double> &valueTicks,
                       const QRectF &box)
{
    const QRectF &plot = scales.plot;
    // Works upward from the lowest label, so it relies on ascending ticks; in descending order
    // each label would lie below the one before and be dropped.
    double freeAbove = std::numeric_limits<double>::infinity();
    for (const double tick : valueTicks) {
        const WidgetText label = axisLabel(canvas, CommuteChartView::minutesLabel(tick));
        const double top = scales.y(tick) - label.lineHeight(canvas) / 2;
        // With a line height of 10, a tick at y 100 puts freeAbove at 95; a next tick at 92 would
        // reach down to 97 and is skipped, while one at 88 ends at 93 and fits.
        if (top + label.lineHeight(canvas) > freeAbove)
            continue;
        label.drawLine(canvas, QRectF(plot.right() + kTrailingLabelGap, top,
                                      box.right() - plot.right() - kTrailingLabelGap, 0));
        freeAbove = top;
    }
}

void shadeGaps(QPainter &painter, const Scales &scales, const CommuteWindowRecord &record,
               const QColor &shade)
{
    const QRectF &plot = scales.plot;
    painter.save();
    // The scales do not clamp, so a gap reaching past the time range would otherwise be shaded
    // outside the plot. The restore below lifts the clip again before the rule and the curves are
    // drawn.
    painter.setClipRect(plot);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    for (const CommuteChartData::Gap &gap : CommuteChartData::gaps(record.samples, record.pollingInterval))
        painter.drawRect(
            QRectF(QPointF(scales.x(gap.start), plot.top()), QPointF(scales.x(gap.end), plot.bottom())));
    painter.restore();
}

void drawUsualRule(QPainter &painter, const Scales &scales, double usual, const QColor &color)
{
    const QRectF &plot = scales.plot;
    QPen rule(color, 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Qt counts dash lengths in pen widths; at width 1 this is 3 points on and 3 off. Flat caps
    // keep the dashes from growing into the spaces.
    rule.setDashPattern({kRuleDash, kRuleDash});
    rule.setMiterLimit(10);
    painter.setPen(rule);
    painter.drawLine(QPointF(plot.left(), scales.y(usual)), QPointF(plot.right(), scales.y(usual)));
}

// A run of two or more samples: the smoothed line over an area that fades toward the bottom.
void drawSegment(QPainter &painter, const Scales &scales, const QList<CommuteSample> &segment,
                 const QColor &accent)
{
    const QRectF &plot = scales.plot;
    QList<QPointF> points;
    // Travel times are in seconds, the vertical scale in minutes.
    for (const CommuteSample &sample : segment)
        points.append({scales.x(sample.at), scales.y(sample.travelTime / 60)});
    const QPainterPath line = curve(points);
    // The area starts as a copy of the line, so the top of the fill follows the stroke exactly;
    // two corners on the plot's bottom edge close it.
    QPainterPath area = line;
    area.lineTo(points.last().x(), plot.bottom());
    area.lineTo(points.first().x(), plot.bottom());
    area.closeSubpath();
    // The fade spans the area's own bounds, not the plot, so a low run also starts at the full
    // 0.28 opacity at its highest point.
    const QRectF bounds = area.boundingRect();
    QLinearGradient fill(bounds.topLeft(), bounds.bottomLeft());
    fill.setColorAt(0, AdaptiveColor::withAlpha(accent, 0.28));
    fill.setColorAt(1, AdaptiveColor::withAlpha(accent, 0.02));
    painter.save();
    // Only the fill is clipped. The line is stroked after the restore, so its 2-point width is not
    // cut in half along the plot's edges.
    painter.setClipRect(plot);
    painter.setPen(Qt::NoPen);
    painter.fillPath(area, fill);
    painter.restore();
    // drawPath also fills with the current brush, even an open path, so the brush has to be off
    // here.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(accent, kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(line);
}

void drawNewestDot(QPainter &painter, const Scales &scales, const CommuteSample &last, const QColor &accent)
{
    // The radius of a circle of the given area: sqrt(28 / pi) is about 3 points.
    const double radius = std::sqrt(kDotArea / std::numbers::pi);
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawEllipse(QPointF(scales.x(last.at), scales.y(last.travelTime / 60)), radius, radius);
}

} // namespace

QString CommuteChartView::minutesLabel(double minutes)
{
    // Converting NaN or infinity to an integer is undefined, so these give an empty label.
    if (!std::isfinite(minutes))
        return {};
    return QString::number(qint64(std::trunc(minutes)));
}

QString CommuteChartView::accessibleName(const CommuteWindowRecord &record, const QTimeZone &timeZone)
{
    if (record.samples.isEmpty())
        return localizedWidgetText("Drive time chart");
    // The first sample replaces both start values; the check above guarantees there is one.
    int lowest = std::numeric_limits<int>::max();
    int highest = std::numeric_limits<int>::min();
    for (const CommuteSample &sample : record.samples) {
        lowest = std::min(lowest, wholeMinutes(sample.travelTime));
        highest = std::max(highest, wholeMinutes(sample.travelTime));
    }
    const auto minutes = [](int value) {
        return DurationFormat::format(value, QStringLiteral(" min"), QStringLiteral(" "));
    };
    // Takes the first and last samples as the ends of the span, so they have to be in time order.
    const QString from = widgetClockText(record.samples.first().at, timeZone);
    const QString to = widgetClockText(record.samples.last().at, timeZone);
    // Compared after rounding: 1752 and 1764 seconds both become 29 minutes and are read once, not
    // as "29 min to 29 min".
    const QString times = lowest == highest
                              ? minutes(lowest)
                              : localizedWidgetText("%1 to %2").arg(minutes(lowest), minutes(highest));
    // The texts are compared, not the instants, so samples within one clock minute read "at 4:00
    // PM".
    const QString span =
        from == to ? localizedWidgetText("at %1").arg(from) : localizedWidgetText("%1 to %2").arg(from, to);
    return localizedWidgetText("Drive time chart: %1, %2").arg(times, span);
}

QRectF CommuteChartView::plotRect(const WidgetCanvas &canvas, const QRectF &box) const
{
    double labelWidth = 0;
    for (const double tick : minutesTicks(record))
        labelWidth = std::max(labelWidth, axisLabel(canvas, minutesLabel(tick)).naturalWidth(canvas));
    // Without ticks there are no labels and the gap goes too. With a box 150 wide and a widest
    // label of 9, the plot is 150 - 13 = 137 wide.
    const double trailing = labelWidth > 0 ? labelWidth + kTrailingLabelGap : 0;
    const double bottom = axisLabel(canvas, QStringLiteral("0")).lineHeight(canvas) + kBottomLabelGap;
    // Clamped at zero for boxes smaller than their labels; paintMarks then draws nothing.
    return QRectF(box.left(), box.top(), std::max(0.0, box.width() - trailing),
                  std::max(0.0, box.height() - bottom));
}

void CommuteChartView::paint(const WidgetCanvas &canvas, const QRectF &box) const
{
    // One picture for screen readers, named by what it shows; its scales are not read one by one.
    canvas.asOnePart(
        QAccessible::Graphic, accessibleName(record, canvas.environment().timeZone),
        [&] { paintMarks(canvas, box); }, box);
}

void CommuteChartView::paintMarks(const WidgetCanvas &canvas, const QRectF &box) const
{
    const WidgetEnvironment &environment = canvas.environment();
    const std::optional<double> usual = baselineMinutes(record);
    // One Scales value serves the grid, the labels and the marks, which keeps them aligned.
    const Scales scales{CommuteChartData::timeDomain(record),
                        CommuteChartData::minutesDomain(record.samples, usual), plotRect(canvas, box)};
    const QRectF &plot = scales.plot;
    if (plot.width() <= 0 || plot.height() <= 0)
        return;
    const QColor accent = environment.resolve(WidgetColors::chartAccent(record, isHistorical));
    QPainter &painter = canvas.painter();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // Grid lines and axis labels lie behind the marks.
    const QList<QDateTime> timeTicks = CommuteChartData::timeTicks(record, kTimeTickCount);
    const QList<double> valueTicks = minutesTicks(record);
    drawGrid(painter, scales, timeTicks, valueTicks, environment.resolve(WidgetColors::chartGrid()));
    drawTimeLabels(canvas, scales, timeTicks, box);
    drawMinutesLabels(canvas, scales, valueTicks, box);

    shadeGaps(painter, scales, record, environment.resolve(WidgetColors::chartGap()));
    if (usual)
        drawUsualRule(painter, scales, *usual, environment.resolve(WidgetColors::chartUsualRule()));
    // Runs are drawn apart, so no line bridges a polling pause.
    for (const QList<CommuteSample> &segment :
         CommuteChartData::segments(record.samples, record.pollingInterval)) {
        if (segment.size() < 2)
            continue; // one sample has no extent; its dot, if it is the newest, comes below
        drawSegment(painter, scales, segment, accent);
    }
    if (const std::optional<CommuteSample> last = lastSample(record))
        drawNewestDot(painter, scales, *last, accent);

    // Hairlines along the bottom and the trailing edge, over everything.
    const QColor hairline = environment.resolve(WidgetColors::chartHairline());
    // Both hairlines are set one point inward, so they stay inside the plot and clear of the
    // labels.
    painter.fillRect(QRectF(plot.left(), plot.bottom() - kHairline, plot.width(), kHairline), hairline);
    painter.fillRect(QRectF(plot.right() - kHairline, plot.top(), kHairline, plot.height()), hairline);
    painter.restore();
}

// For a height of 100 the gap is 25 and the group 3 + 50 = 53 high, so the tops are 23.5, 49.5 and
// 75.5, with 23.5 left below the last line.
QList<double> CommuteChartSkeleton::lineTops(double height)
{
    const double gap = kSkeletonGapFactor * height;
    const double top = (height - (3 * kHairline + 2 * gap)) / 2;
    return {top, top + kHairline + gap, top + 2 * (kHairline + gap)};
}

void CommuteChartSkeleton::paint(const WidgetCanvas &canvas, const QRectF &box) const
{
    const QColor line = canvas.environment().resolve(WidgetColors::skeletonLine());
    for (const double top : lineTops(box.height()))
        canvas.painter().fillRect(QRectF(box.left(), box.top() + top, box.width(), kHairline), line);
}

} // namespace tolvane
