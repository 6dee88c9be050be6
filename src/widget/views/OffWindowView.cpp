/*
 * Draws the widget between commute windows: a header announcing the next window and, at the foot,
 * either the last commute's section or a note that checks are paused, with a chart skeleton above
 * it outside the small family. The header texts are built first because their measured height is
 * the first entry in the item list given to `stackHeights`. The heights that come back place the
 * lower parts, while the header is drawn by stepping through the same sizes and gaps that
 * `Header::height` added up. The two have to change together, or the header runs into what is
 * below it.
 */
#include "widget/views/OffWindowView.h"

#include "ui/kit/SymbolCatalogue.h"
#include "widget/views/CommuteBuildingBlocks.h"
#include "widget/views/CommuteChartView.h"
#include "widget/views/CommuteFamilyLayouts.h"
#include "widget/views/WidgetColors.h"

#include <algorithm>
#include <limits>

namespace tolvane {

namespace {

constexpr double kUnlimited = std::numeric_limits<double>::infinity();
constexpr double kSpacing = 4;
// With the regular spacing on both sides, the header and the foot stay at least 4 + 2 + 4 = 10
// apart.
constexpr double kSpacerMinimum = 2;
constexpr double kGlyphPoints = 10;
constexpr double kRowSpacing = 5;
// Cap on the skeleton's growth in families other than the large one, which passes `kUnlimited`
// instead.
constexpr double kSkeletonHeight = 62;

// The header's parts, measured once for both the layout and the drawing.
struct Header {
    WidgetText caption;
    // `start` and `subtitle` are set as a pair, with `notScheduled` as the alternative; `height`
    // and `paint` test only `start` before dereferencing both.
    std::optional<WidgetText> start;
    std::optional<WidgetText> subtitle;
    std::optional<WidgetText> notScheduled;

    double height(const WidgetCanvas &canvas, double width) const
    {
        // The symbol and caption share a row, so the taller one counts. With a row of 14, a start
        // line of 26 and a subtitle of 13, the header is 14 + 4 + 26 + 4 + 13 = 61 high.
        double result = std::max(widgetSymbolSide(kGlyphPoints), caption.lineHeight(canvas));
        if (start)
            result += kSpacing + start->lineHeight(canvas) + kSpacing + subtitle->lineHeight(canvas);
        if (notScheduled)
            result += kSpacing + notScheduled->wrappedHeight(canvas, width);
        return result;
    }
};

} // namespace

QString OffWindowView::glyph(const std::optional<CommuteWindow> &next)
{
    return next && next->slot == CommuteWindowSlot::evening ? QStringLiteral("house")
                                                            : QStringLiteral("building.2");
}

QString OffWindowView::startText(const CommuteWindow &window, const QTimeZone &timeZone)
{
    return widgetClockText(window.start, timeZone);
}

QString OffWindowView::dayPhrase(const QDateTime &instant, const QLocale &locale,
                                 const QTimeZone &timeZone) const
{
    // Both instants are moved to the zone before their dates are taken, so midnight there decides.
    // From Monday 23:30, a window at 7:30 on Tuesday is eight hours off but one date later, hence
    // "tomorrow".
    const QDate today = toZone(now, timeZone).date();
    const QDate day = toZone(instant, timeZone).date();
    const qint64 days = today.daysTo(day);
    if (days == 0)
        return QStringLiteral("today");
    if (days == 1)
        return QStringLiteral("tomorrow");
    return locale.dayName(day.dayOfWeek(), QLocale::LongFormat);
}

QString OffWindowView::subtitle(const CommuteWindow &window, const QLocale &locale,
                                const QTimeZone &timeZone) const
{
    const QString direction =
        window.slot == CommuteWindowSlot::morning ? QStringLiteral("to work") : QStringLiteral("to home");
    return dayPhrase(window.start, locale, timeZone) + QStringLiteral(", ") + direction;
}

void OffWindowView::paint(const WidgetCanvas &canvas, const QRectF &box) const
{
    // Past this return at least one of `next` and `last` is set. "Not scheduled" can therefore
    // appear only above a last commute, and the pause note only below a next window.
    if (showsMessage()) {
        CommuteMessageView::noCommuteScheduled().paint(canvas, box);
        return;
    }
    const WidgetEnvironment &environment = canvas.environment();
    const QColor faint = environment.resolve(WidgetColors::faint());
    const QColor captionColor = environment.resolve(WidgetColors::caption());
    Header header{captionText(canvas, localizedWidgetText("NEXT COMMUTE"), 0.8), {}, {}, {}};
    if (next) {
        const double points = family == WidgetFamily::systemSmall ? 19.2 : 22.08;
        header.start = WidgetText{startText(*next, environment.timeZone),         points, QFont::Bold,
                                  environment.resolve(WidgetColors::heroValue()), 0,      0.6};
        header.subtitle = WidgetText{
            subtitle(*next, environment.locale, environment.timeZone), 11, QFont::Normal, faint, 0, 0.8};
    } else {
        header.notScheduled =
            WidgetText{localizedWidgetText("Not scheduled"), 19.8, QFont::DemiBold, faint, 0, 1, 0};
    }

    const bool small = family == WidgetFamily::systemSmall;
    const LastCommuteSection section{last.value_or(CommuteWindowRecord{}), family};
    const WidgetText pause{
        localizedWidgetText("Traffic checks pause between windows."), 11, QFont::Normal, faint, 0, 0.8, 2};
    // The order of the items is relied on below: 0 is the header, 1 the spacer and 2 the first
    // item at the foot.
    QList<StackItem> items{{header.height(canvas, box.width())}, StackItem::spacer(kSpacerMinimum)};
    if (last) {
        const double minimum = section.minimumHeight(canvas);
        const double maximum = section.maximumHeight(canvas);
        items.append(StackItem::flexibleUpTo(minimum, maximum));
    } else {
        if (!small)
            items.append(StackItem::flexibleUpTo(0, family == WidgetFamily::systemLarge ? kUnlimited
                                                                                        : kSkeletonHeight));
        items.append(StackItem{pause.wrappedHeight(canvas, box.width())});
    }
    const QList<double> heights = stackHeights(items, kSpacing, box.height());

    // Header
    double y = box.top();
    // Has to equal the first term of `Header::height`, as the lines below are placed from it. The
    // lower of symbol and caption is centred: a symbol of 12 in a row of 14 starts 1 down.
    const double rowHeight = std::max(widgetSymbolSide(kGlyphPoints), header.caption.lineHeight(canvas));
    const double side = widgetSymbolSide(kGlyphPoints);
    SymbolCatalogue::paint(canvas.painter(), QRectF(box.left(), y + (rowHeight - side) / 2, side, side),
                           glyph(next), captionColor, QFont::DemiBold);
    const double captionLeft = box.left() + side + kRowSpacing;
    header.caption.drawLine(canvas,
                            QRectF(captionLeft, y + (rowHeight - header.caption.lineHeight(canvas)) / 2,
                                   box.right() - captionLeft, 0));
    y += rowHeight + kSpacing;
    if (header.start) {
        header.start->drawLine(canvas, QRectF(box.left(), y, box.width(), 0));
        y += header.start->lineHeight(canvas) + kSpacing;
        header.subtitle->drawLine(canvas, QRectF(box.left(), y, box.width(), 0));
    } else {
        header.notScheduled->drawWrapped(
            canvas,
            QRectF(box.left(), y, box.width(), header.notScheduled->wrappedHeight(canvas, box.width())));
    }

    // Bottom: after the header, the flexible spacer and then the items that sit at the foot.
    y = box.top() + heights[0] + kSpacing + heights[1] + kSpacing;
    if (last) {
        section.paint(canvas, QRectF(box.left(), y, box.width(), heights[2]));
        return;
    }
    // The small family has no skeleton item, so its note is item 2; otherwise the skeleton is 2
    // and the note 3.
    qsizetype index = 2;
    if (!small) {
        CommuteChartSkeleton{}.paint(canvas, QRectF(box.left(), y, box.width(), heights[index]));
        y += heights[index++] + kSpacing;
    }
    pause.drawWrapped(canvas, QRectF(box.left(), y, box.width(), heights[index]));
}

} // namespace tolvane
