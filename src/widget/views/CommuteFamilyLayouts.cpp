/*
 * Arranges the widget's small views into the small, medium and large layouts, and draws the chart
 * slot, the card of routes and incidents and the section on the last commute. CommuteBodyView
 * picks the layout by family. Each layout measures its parts, has stackHeights share out the box's
 * height, turns the heights into boxes with column and paints each part into its own box.
 * Measuring and painting are separate passes over the same record, so the items have to be listed
 * in the same order in both. The layouts and the last section paint through withOpacity, using the
 * canvas it hands them.
 */
#include "widget/views/CommuteFamilyLayouts.h"

#include "model/DurationFormat.h"
#include "ui/kit/Painting.h"
#include "ui/kit/SymbolCatalogue.h"
#include "widget/CommuteRecordExtensions.h"
#include "widget/views/CommuteBuildingBlocks.h"
#include "widget/views/CommuteChartView.h"
#include "widget/views/WidgetColors.h"

#include <QPainter>

#include <algorithm>
#include <limits>

namespace tolvane {

namespace {

// Stands for "no upper limit" where a maximum height is asked for; std::min with it leaves the
// other value unchanged.
constexpr double kUnlimited = std::numeric_limits<double>::infinity();

constexpr double kSmallSpacing = 4;
constexpr double kSmallSpacerMinimum = 2;
constexpr double kSmallHeroScale = 0.72;
constexpr double kMediumSpacing = 6;
constexpr double kMediumBottomGap = 6;
constexpr double kLargeSpacing = 8;
constexpr double kLargeChartHeight = 200;

constexpr double kCardPadding = 10;
constexpr double kCardSpacing = 6;
constexpr double kCardRadius = 6;
constexpr double kRowTextPoints = 12;
constexpr double kRouteTimePoints = 14;
constexpr double kRouteMinimumGap = 4;
constexpr double kIncidentIconPoints = 10;
constexpr double kIncidentIconFrame = 12;
constexpr double kIncidentSpacing = 6;

constexpr double kLastOpacity = 0.65;
constexpr double kLastSpacing = 4;
constexpr double kLastChartHeight = 62;
constexpr double kLastMinutesPoints = 19.8;
constexpr double kLastDelayPoints = 11;
constexpr double kLastRowSpacing = 6;

// Lays `heights` out from `top` with `spacing`, returning each item's box across `box`'s width.
QList<QRectF> column(const QRectF &box, double top, const QList<double> &heights, double spacing)
{
    // Nothing is cut to the box: if the heights add up to more than there is, the last boxes run
    // past its bottom edge.
    QList<QRectF> boxes;
    double y = top;
    for (const double height : heights) {
        boxes.append(QRectF(box.left(), y, box.width(), height));
        // The spacing added after the last item only moves y, which is not used again.
        y += height + spacing;
    }
    return boxes;
}

double total(const QList<double> &heights, double spacing)
{
    double sum = 0;
    for (const double height : heights)
        sum += height;
    // Spacing lies between items only: three of 10 with spacing 4 make 30 + 8 = 38. The size is
    // signed, so an empty list gives -1, which the maximum turns into no spacing.
    return sum + spacing * std::max<qsizetype>(0, heights.size() - 1);
}

} // namespace

// Chart slot

void CommuteChartSlot::paint(const WidgetCanvas &canvas, const QRectF &box) const
{
    // The set height is an upper limit, not a demand; without one the view fills the slot.
    const double shown = height ? std::min(*height, box.height()) : box.height();
    // Centres what is shown: 200 points in a slot of 240 start 20 below its top.
    const QRectF frame(box.left(), box.center().y() - shown / 2, box.width(), shown);
    if (showsSkeleton())
        CommuteChartSkeleton{}.paint(canvas, frame);
    else
        CommuteChartView{record, false}.paint(canvas, frame);
}

// Rows card

bool CommuteRowsCard::isShown(const CommuteWindowRecord &record)
{
    return !record.alternates.isEmpty() || !record.incidents.isEmpty();
}

bool CommuteRowsCard::showsDivider(const CommuteWindowRecord &record)
{
    // The line separates two groups, so it needs both of them; isShown is content with either.
    return !record.alternates.isEmpty() && !record.incidents.isEmpty();
}

QString CommuteRowsCard::routeTimeText(const RouteSummary &route)
{
    return DurationFormat::format(wholeMinutes(route.travelTime), QStringLiteral(" min"),
                                  QStringLiteral(" "));
}

QString CommuteRowsCard::incidentText(const IncidentSummary &incident)
{
    // The detail wins when there is one; the label is the fallback.
    return incident.detail.isEmpty() ? incident.label : incident.detail;
}

namespace {

WidgetText rowText(const WidgetCanvas &canvas, const QString &text)
{
    return {text, kRowTextPoints, QFont::Medium, canvas.environment().resolve(WidgetColors::rowText())};
}

WidgetText routeTime(const WidgetCanvas &canvas, const RouteSummary &route)
{
    return {CommuteRowsCard::routeTimeText(route), kRouteTimePoints, QFont::DemiBold,
            canvas.environment().resolve(WidgetColors::faint())};
}

// Row heights of the card in order: routes, the divider if any, incidents.
QList<double> cardRows(const WidgetCanvas &canvas, const CommuteWindowRecord &record)
{
    // paint walks this list with a running index, so a change to the order or the conditions here
    // has to be made there as well.
    QList<double> rows;
    const double iconSide = widgetSymbolSide(kIncidentIconPoints);
    for (const RouteSummary &route : record.alternates) {
        // Name and time differ in type size, so the taller one sets the row's height and paint
        // centres both in it.
        rows.append(std::max(rowText(canvas, route.name).lineHeight(canvas),
                             routeTime(canvas, route).lineHeight(canvas)));
    }
    // The divider counts as a row 1 point high, which gives it the card's spacing above and below.
    if (CommuteRowsCard::showsDivider(record))
        rows.append(1);
    for (const IncidentSummary &incident : record.incidents) {
        rows.append(
            std::max(iconSide, rowText(canvas, CommuteRowsCard::incidentText(incident)).lineHeight(canvas)));
    }
    return rows;
}

} // namespace

// Two routes of 17, the divider and an incident of 15 make 50, three spacings add 18 and the
// padding 20, 88 in all. A record without rows still measures 20 for the padding, so the layout
// asks isShown first.
double CommuteRowsCard::height(const WidgetCanvas &canvas) const
{
    return 2 * kCardPadding + total(cardRows(canvas, record), kCardSpacing);
}

void CommuteRowsCard::paint(const WidgetCanvas &canvas, const QRectF &box) const
{
    const WidgetEnvironment &environment = canvas.environment();
    QPainter &painter = canvas.painter();
    // The restore comes right after the background, so antialiasing switched on for the rounded
    // corners does not carry over to the rows.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Painting::continuousRoundedRect(box, kCardRadius),
                     environment.resolve(WidgetColors::cardFill()));
    Painting::strokeInsideRoundedRect(painter, box, kCardRadius,
                                      environment.resolve(WidgetColors::cardBorder()), 1);
    painter.restore();

    const QRectF inner = box.adjusted(kCardPadding, kCardPadding, -kCardPadding, -kCardPadding);
    const QList<QRectF> rows = column(inner, inner.top(), cardRows(canvas, record), kCardSpacing);
    // Counts through the boxes across all three groups; each drawn row has to advance it exactly
    // once.
    qsizetype row = 0;
    for (const RouteSummary &route : record.alternates) {
        const QRectF line = rows[row++];
        const WidgetText time = routeTime(canvas, route);
        // The time takes its width first and the name gets the rest: in a line of 280 with a time
        // of 45, the name has 280 - 45 - 4 = 231 points.
        const double timeWidth = std::min(time.naturalWidth(canvas), line.width());
        const WidgetText name = rowText(canvas, route.name);
        // A route reads as one line: its name, then its time.
        canvas.asOnePart(QAccessible::StaticText, name.text + QStringLiteral(", ") + time.text, [&] {
            name.drawLine(canvas, QRectF(line.left(), line.center().y() - name.lineHeight(canvas) / 2,
                                         std::max(0.0, line.width() - timeWidth - kRouteMinimumGap), 0));
            time.drawLine(canvas, QRectF(line.right() - timeWidth,
                                         line.center().y() - time.lineHeight(canvas) / 2, timeWidth, 0));
        });
    }
    // Has to be the same test as in cardRows; otherwise the incidents would be drawn one box off.
    if (showsDivider(record)) {
        const QRectF line = rows[row++];
        painter.fillRect(QRectF(line.left(), line.top(), line.width(), 1),
                         environment.resolve(WidgetColors::divider()));
    }
    const double iconSide = widgetSymbolSide(kIncidentIconPoints);
    for (const IncidentSummary &incident : record.incidents) {
        const QRectF line = rows[row++];
        // The icon is centred in a frame 12 points wide whatever its own side is, so incident
        // texts start at the same place, 12 + 6 = 18 points in.
        const double frameCentre = line.left() + kIncidentIconFrame / 2;
        SymbolCatalogue::paint(
            painter, QRectF(frameCentre - iconSide / 2, line.center().y() - iconSide / 2, iconSide, iconSide),
            incident.icon, WidgetColors::incident(incident.severity));
        const WidgetText text = rowText(canvas, incidentText(incident));
        const double textLeft = line.left() + kIncidentIconFrame + kIncidentSpacing;
        text.drawLine(canvas, QRectF(textLeft, line.center().y() - text.lineHeight(canvas) / 2,
                                     line.right() - textLeft, 0));
    }
}

// Last commute section

QString LastCommuteSection::minutes(const CommuteWindowRecord &record)
{
    const std::optional<CommuteSample> last = lastSample(record);
    // A record without samples shows a dash here, while delay has no text at all, so the dash
    // stands alone.
    if (!last)
        return QStringLiteral("\u2014");
    const DurationFormat::HeroText hero = DurationFormat::hero(wholeMinutes(last->travelTime));
    return hero.value + u' ' + hero.unit;
}

std::optional<QString> LastCommuteSection::delay(const CommuteWindowRecord &record)
{
    const std::optional<CommuteSample> last = lastSample(record);
    if (!last)
        return std::nullopt;
    return CommuteMoodCapsule::delayText(*last);
}

QString LastCommuteSection::title(const CommuteWindowRecord &record, const QLocale &locale,
                                  const QTimeZone &timeZone)
{
    // Only the label is turned to upper case, by the rules of the given locale; the words around
    // it appear as the text or its translation has them.
    return localizedWidgetText("LAST \u00b7 %1").arg(locale.toUpper(shortLabel(record, locale, timeZone)));
}

namespace {

WidgetText lastTitle(const WidgetCanvas &canvas, const CommuteWindowRecord &record)
{
    const WidgetEnvironment &environment = canvas.environment();
    return captionText(canvas, LastCommuteSection::title(record, environment.locale, environment.timeZone));
}

WidgetText lastMinutes(const WidgetCanvas &canvas, const CommuteWindowRecord &record)
{
    return {LastCommuteSection::minutes(record),
            kLastMinutesPoints,
            QFont::DemiBold,
            canvas.environment().resolve(WidgetColors::emphasised()),
            0,
            0.7};
}

std::optional<WidgetText> lastDelay(const WidgetCanvas &canvas, const CommuteWindowRecord &record)
{
    const std::optional<QString> text = LastCommuteSection::delay(record);
    if (!text)
        return std::nullopt;
    return WidgetText{
        *text, kLastDelayPoints, QFont::Normal, canvas.environment().resolve(WidgetColors::faint()), 0, 0.7};
}

// The small family's line: minutes and delay on one baseline.
double lastLineHeight(const WidgetCanvas &canvas, const CommuteWindowRecord &record)
{
    const WidgetText minutes = lastMinutes(canvas, record);
    double ascent = minutes.ascent(canvas);
    // The part of the line below the baseline, needed because the two texts are aligned by
    // baseline and not by their tops.
    double descent = minutes.lineHeight(canvas) - ascent;
    if (const std::optional<WidgetText> delay = lastDelay(canvas, record)) {
        // Ascent and descent are maximised apart. With 19 above and 4 below for the minutes, 11
        // and 6 for the delay, the line is 19 + 6 = 25 high, more than either text's own 23 or 17.
        ascent = std::max(ascent, delay->ascent(canvas));
        descent = std::max(descent, delay->lineHeight(canvas) - delay->ascent(canvas));
    }
    return ascent + descent;
}

} // namespace

// The title and the gap below it are the least for each family. Small adds its line of text, which
// cannot shrink; the chart of the other two may shrink to nothing.
double LastCommuteSection::minimumHeight(const WidgetCanvas &canvas) const
{
    const double title = lastTitle(canvas, record).lineHeight(canvas) + kLastSpacing;
    return title + (family == WidgetFamily::systemSmall ? lastLineHeight(canvas, record) : 0);
}

double LastCommuteSection::maximumHeight(const WidgetCanvas &canvas) const
{
    // The limits match those in paint: 62 points of chart for medium, none for large. The return
    // after the switch covers a value outside the three families.
    switch (family) {
    case WidgetFamily::systemSmall:
        return minimumHeight(canvas);
    case WidgetFamily::systemMedium:
        return minimumHeight(canvas) + kLastChartHeight;
    case WidgetFamily::systemLarge:
        return kUnlimited;
    }
    return minimumHeight(canvas);
}

void LastCommuteSection::paint(const WidgetCanvas &canvas, const QRectF &box) const
{
    canvas.withOpacity(kLastOpacity, box, [&](const WidgetCanvas &layer) {
        const WidgetText heading = lastTitle(layer, record);
        heading.drawLine(layer, QRectF(box.left(), box.top(), box.width(), 0));
        const double top = box.top() + heading.lineHeight(layer) + kLastSpacing;
        if (family != WidgetFamily::systemSmall) {
            const double limit = family == WidgetFamily::systemLarge ? kUnlimited : kLastChartHeight;
            // A box too short for the title leaves a negative rest, which becomes zero; the chart
            // then paints no marks.
            const double height = std::min(limit, std::max(0.0, box.bottom() - top));
            CommuteChartView{record, true}.paint(layer, QRectF(box.left(), top, box.width(), height));
            // Leaves only the lambda; the text line below belongs to the small family.
            return;
        }
        const WidgetText minutesText = lastMinutes(layer, record);
        const std::optional<WidgetText> delayText = lastDelay(layer, record);
        // The larger ascent puts the shared baseline low enough that neither text rises above
        // `top`.
        double baseline = minutesText.ascent(layer);
        if (delayText)
            baseline = std::max(baseline, delayText->ascent(layer));
        baseline += top;
        // The minutes take the width first; the delay gets what remains.
        const double minutesWidth = std::min(minutesText.naturalWidth(layer), box.width());
        minutesText.drawLine(layer,
                             QRectF(box.left(), baseline - minutesText.ascent(layer), minutesWidth, 0));
        if (delayText) {
            // Minutes too wide for the box are drawn in a scaled font, so the delay has to start
            // after the width really shown, not the natural one.
            const double minutesShown =
                layer.metrics(minutesText.font(layer, minutesText.fittingScale(layer, minutesWidth)))
                    .horizontalAdvance(minutesText.text);
            // Capped at the width the minutes were given, in case the text is still wider at its
            // final scale. In a box of 140 with minutes of 50, the delay starts at 56 and has 84
            // points.
            const double left = box.left() + std::min(minutesShown, minutesWidth) + kLastRowSpacing;
            delayText->drawLine(layer, QRectF(left, baseline - delayText->ascent(layer),
                                              std::max(0.0, box.right() - left), 0));
        }
    });
}

// Family layouts

void SmallCommuteView::paint(const WidgetCanvas &canvas, const QRectF &box) const
{
    // The undimmed case takes the same path with opacity 1, so both states share one layout.
    canvas.withOpacity(isDimmed ? CommuteBodyView::kDimmedOpacity : 1, box, [&](const WidgetCanvas &layer) {
        const std::optional<CommuteSample> sample = lastSample(record);
        const CommuteDirectionLabel direction{record};
        const CommuteHeroTime hero{sample, kSmallHeroScale};
        const CommuteMoodCapsule capsule{record, true};
        const CommuteFooterLabel footer{sample};
        // The positions matter: the boxes are picked by index below, 0 for the direction, 2 for
        // the hero time, 3 for the capsule and 5 for the footer. Boxes 1 and 4 are spacers and
        // stay empty.
        QList<StackItem> items{{direction.size(layer).height()},
                               StackItem::spacer(kSmallSpacerMinimum),
                               {hero.size(layer).height()},
                               {capsule.size(layer).height()},
                               StackItem::spacer(kSmallSpacerMinimum)};
        // Without a sample the footer is left out altogether, since even an item of no height
        // would cost one more spacing.
        if (sample)
            items.append(StackItem{footer.size(layer).height()});
        const QList<double> heights = stackHeights(items, kSmallSpacing, box.height());
        // Centres the group when it is shorter than the box; a taller one starts at the top and
        // runs over at the bottom only.
        const double top = box.top() + std::max(0.0, (box.height() - total(heights, kSmallSpacing)) / 2);
        const QList<QRectF> boxes = column(box, top, heights, kSmallSpacing);
        direction.paint(layer, boxes[0]);
        hero.paint(layer, boxes[2]);
        capsule.paint(layer, boxes[3]);
        if (sample)
            footer.paint(layer, boxes[5]);
    });
}

void MediumCommuteView::paint(const WidgetCanvas &canvas, const QRectF &box) const
{
    canvas.withOpacity(isDimmed ? CommuteBodyView::kDimmedOpacity : 1, box, [&](const WidgetCanvas &layer) {
        const std::optional<CommuteSample> sample = lastSample(record);
        const CommuteHeaderRow header{record};
        const CommuteMoodCapsule capsule{record, true};
        const CommuteFooterLabel footer{sample};
        const QSizeF capsuleSize = capsule.size(layer);
        const QSizeF footerSize = footer.size(layer);
        // Header and bottom row keep their measured heights; the chart between them may shrink to
        // zero and has no upper limit. The bottom row is as high as the taller of capsule and
        // footer.
        const QList<double> heights = stackHeights({{header.size(layer).height()},
                                                    StackItem::flexibleUpTo(0, kUnlimited),
                                                    {std::max(capsuleSize.height(), footerSize.height())}},
                                                   kMediumSpacing, box.height());
        const QList<QRectF> boxes = column(box, box.top(), heights, kMediumSpacing);
        header.paint(layer, boxes[0]);
        // No height limit, so the chart fills all of its box.
        CommuteChartSlot{record, isAwaiting, std::nullopt}.paint(layer, boxes[1]);
        const QRectF bottom = boxes[2];
        // The footer is served first and the capsule gets what is left: in a row of 300 with a
        // footer of 90, the capsule has 300 - 90 - 6 = 204. The clamps keep both widths from going
        // negative in a narrow row.
        const double footerWidth =
            std::min(footerSize.width(), std::max(0.0, bottom.width() - kMediumBottomGap));
        capsule.paint(layer, QRectF(bottom.left(), bottom.center().y() - capsuleSize.height() / 2,
                                    std::max(0.0, bottom.width() - footerWidth - kMediumBottomGap),
                                    capsuleSize.height()));
        footer.paint(layer,
                     QRectF(bottom.right() - footerWidth, bottom.center().y() - footerSize.height() / 2,
                            footerWidth, footerSize.height()),
                     Qt::AlignRight);
    });
}

void LargeCommuteView::paint(const WidgetCanvas &canvas, const QRectF &box) const
{
    canvas.withOpacity(isDimmed ? CommuteBodyView::kDimmedOpacity : 1, box, [&](const WidgetCanvas &layer) {
        const std::optional<CommuteSample> sample = lastSample(record);
        const CommuteHeaderRow header{record};
        const CommuteMoodCapsule capsule{record, false};
        const CommuteRowsCard card{record};
        const CommuteFooterLabel footer{sample};
        const bool showsCard = CommuteRowsCard::isShown(record);
        // The first three items are present in each case, so their boxes have fixed indices; card
        // and footer depend on the record and follow.
        QList<StackItem> items{{header.size(layer).height()},
                               {capsule.size(layer).height()},
                               StackItem::flexibleUpTo(0, kLargeChartHeight)};
        if (showsCard)
            items.append(StackItem{card.height(layer)});
        if (sample)
            items.append(StackItem{footer.size(layer).height()});
        const QList<double> heights = stackHeights(items, kLargeSpacing, box.height());
        const QList<QRectF> boxes = column(box, box.top(), heights, kLargeSpacing);
        header.paint(layer, boxes[0]);
        capsule.paint(layer, boxes[1]);
        // The same 200 that limits the flexible item above, so the chart is not held smaller than
        // the box it was given.
        CommuteChartSlot{record, isAwaiting, kLargeChartHeight}.paint(layer, boxes[2]);
        // Points at the first optional box. The card moves it on only when shown, so the footer
        // finds box 4 with a card and box 3 without; the order must match the appends above.
        qsizetype next = 3;
        if (showsCard)
            card.paint(layer, boxes[next++]);
        if (sample)
            footer.paint(layer, boxes[next], Qt::AlignRight);
    });
}

void CommuteBodyView::paint(const WidgetCanvas &canvas, const QRectF &box) const
{
    switch (family) {
    case WidgetFamily::systemSmall:
        SmallCommuteView{record, isDimmed, isAwaiting}.paint(canvas, box);
        return;
    case WidgetFamily::systemLarge:
        LargeCommuteView{record, isDimmed, isAwaiting}.paint(canvas, box);
        return;
    // Medium breaks out to the call below the switch, which thereby also serves any value outside
    // the three families.
    case WidgetFamily::systemMedium:
        break;
    }
    MediumCommuteView{record, isDimmed, isAwaiting}.paint(canvas, box);
}

} // namespace tolvane
