#include "widget/views/CommuteBuildingBlocks.h"

#include "model/DurationFormat.h"
#include "ui/kit/Painting.h"
#include "ui/kit/SymbolCatalogue.h"
#include "widget/views/WidgetColors.h"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

constexpr double kCaptionPoints = 11;
constexpr double kCaptionTracking = 1.2;
constexpr double kDirectionSymbolPoints = 10;
constexpr double kDirectionSpacing = 5;
constexpr double kHeroValuePoints = 48;
constexpr double kHeroUnitPoints = 20;
constexpr double kHeroPlaceholderFactor = 0.7;
constexpr double kHeroSpacing = 4;
constexpr double kCapsuleDot = 6;
constexpr double kCapsuleSpacing = 5;
constexpr double kHeaderColumnSpacing = 4;
constexpr double kHeaderMinimumGap = 8;
constexpr double kArriveTopPadding = 1;
constexpr double kArriveSpacing = 2;
constexpr double kArriveTimePoints = 17.6;
constexpr double kHeaderHeroScale = 0.6;
constexpr double kFooterPoints = 11;
constexpr double kMessageIconPoints = 20;
constexpr double kMessageTitlePoints = 16;
constexpr double kMessageBodyPoints = 11;
constexpr double kMessageSpacing = 6;

const QString kMissingClock = QStringLiteral("\u2014:\u2014\u2014");
const QString kDash = QStringLiteral("\u2014");

} // namespace

QString localizedWidgetText(const char *key)
{
    return QCoreApplication::translate("TolvaneWidget", key);
}

WidgetText captionText(const WidgetCanvas &canvas, const QString &text, double minimumScale)
{
    return {text,
            kCaptionPoints,
            QFont::DemiBold,
            canvas.environment().resolve(WidgetColors::caption()),
            kCaptionTracking,
            minimumScale};
}

int wholeMinutes(double seconds)
{
    return DurationFormat::roundedMinutes(seconds);
}

QString widgetClockText(const QDateTime &instant, const QTimeZone &timeZone)
{
    const QTime wall = toZone(instant, timeZone).time();
    return DurationFormat::clock(wall.hour(), wall.minute());
}

std::optional<CommuteSample> lastSample(const CommuteWindowRecord &record)
{
    if (record.samples.isEmpty())
        return std::nullopt;
    return record.samples.last();
}

double widgetSymbolSide(double points)
{
    return SymbolCatalogue::boxSize(points);
}

// Direction label

QString CommuteDirectionLabel::text(CommuteDirection direction)
{
    return direction == CommuteDirection::toWork ? localizedWidgetText("TO WORK")
                                                 : localizedWidgetText("TO HOME");
}

QString CommuteDirectionLabel::symbol(CommuteDirection direction)
{
    return direction == CommuteDirection::toWork ? QStringLiteral("building.2") : QStringLiteral("house");
}

QSizeF CommuteDirectionLabel::size(const WidgetCanvas &canvas) const
{
    const WidgetText label = captionText(canvas, text(record.direction), 0.8);
    const double side = widgetSymbolSide(kDirectionSymbolPoints);
    return {side + kDirectionSpacing + label.naturalWidth(canvas), std::max(side, label.lineHeight(canvas))};
}

void CommuteDirectionLabel::paint(const WidgetCanvas &canvas, const QRectF &box) const
{
    const WidgetText label = captionText(canvas, text(record.direction), 0.8);
    const double side = widgetSymbolSide(kDirectionSymbolPoints);
    const double middle = box.top() + size(canvas).height() / 2;
    SymbolCatalogue::paint(canvas.painter(), QRectF(box.left(), middle - side / 2, side, side),
                           symbol(record.direction), WidgetColors::moodAccent(record), QFont::DemiBold);
    const double textLeft = box.left() + side + kDirectionSpacing;
    label.drawLine(canvas, QRectF(textLeft, middle - label.lineHeight(canvas) / 2, box.right() - textLeft,
                                  label.lineHeight(canvas)));
}

// Hero time

CommuteHeroTime::Texts CommuteHeroTime::texts(const std::optional<CommuteSample> &sample)
{
    if (!sample)
        return {kDash, localizedWidgetText("min"), true};
    const DurationFormat::HeroText hero = DurationFormat::hero(wholeMinutes(sample->travelTime));
    return {hero.value, hero.unit, false};
}

WidgetText CommuteHeroTime::valueText(const WidgetCanvas &canvas) const
{
    const Texts shown = texts(sample);
    const WidgetEnvironment &environment = canvas.environment();
    if (shown.isPlaceholder) {
        return {shown.value, kHeroValuePoints * scale * kHeroPlaceholderFactor, QFont::Light,
                environment.resolve(WidgetColors::placeholder())};
    }
    return {shown.value, kHeroValuePoints * scale,
            QFont::Bold, environment.resolve(WidgetColors::heroValue()),
            0,           0.6};
}

WidgetText CommuteHeroTime::unitText(const WidgetCanvas &canvas) const
{
    return {texts(sample).unit, kHeroUnitPoints * scale, QFont::Medium,
            canvas.environment().resolve(WidgetColors::heroUnit())};
}

double CommuteHeroTime::baseline(const WidgetCanvas &canvas) const
{
    return std::max(valueText(canvas).ascent(canvas), unitText(canvas).ascent(canvas));
}

QSizeF CommuteHeroTime::size(const WidgetCanvas &canvas) const
{
    const WidgetText value = valueText(canvas);
    const WidgetText unit = unitText(canvas);
    const double descent = std::max(value.lineHeight(canvas) - value.ascent(canvas),
                                    unit.lineHeight(canvas) - unit.ascent(canvas));
    return {value.naturalWidth(canvas) + kHeroSpacing + unit.naturalWidth(canvas),
            baseline(canvas) + descent};
}

void CommuteHeroTime::paint(const WidgetCanvas &canvas, const QRectF &box) const
{
    const WidgetText value = valueText(canvas);
    const WidgetText unit = unitText(canvas);
    const double line = box.top() + baseline(canvas);
    const double unitWidth = unit.naturalWidth(canvas);
    const double valueRoom = std::max(0.0, box.width() - kHeroSpacing - unitWidth);
    const double valueScale = value.fittingScale(canvas, valueRoom);
    const double valueWidth =
        std::min(valueRoom, canvas.metrics(value.font(canvas, valueScale)).horizontalAdvance(value.text));
    // Both texts share the baseline, whatever size the value had to take; they read as one.
    canvas.asOnePart(QAccessible::StaticText, value.text + u' ' + unit.text, [&] {
        value.drawLine(canvas, QRectF(box.left(), line - value.ascent(canvas), valueRoom, 0));
        const double unitLeft = box.left() + valueWidth + kHeroSpacing;
        unit.drawLine(canvas, QRectF(unitLeft, line - unit.ascent(canvas), box.right() - unitLeft, 0));
    });
}

// Mood capsule

QString CommuteMoodCapsule::delayText(const CommuteSample &sample)
{
    static const QString unit = QStringLiteral(" min");
    static const QString hourGap = QStringLiteral(" ");
    const int delay = wholeMinutes(sample.travelTime - sample.baseline);
    if (delay >= 1)
        return u'+' + DurationFormat::format(delay, unit, hourGap) + QStringLiteral(" vs usual");
    if (delay >= -2)
        return QStringLiteral("right on usual");
    return DurationFormat::format(-delay, unit, hourGap) + QStringLiteral(" ahead");
}

QString CommuteMoodCapsule::text(const CommuteWindowRecord &record)
{
    const std::optional<CommuteSample> last = lastSample(record);
    return last ? delayText(*last) : QStringLiteral("waiting");
}

WidgetText CommuteMoodCapsule::label(const WidgetCanvas &canvas) const
{
    return {text(record), compact ? 10.2 : 12.0, QFont::Medium,
            canvas.environment().resolve(WidgetColors::moodText(record))};
}

QSizeF CommuteMoodCapsule::size(const WidgetCanvas &canvas) const
{
    const WidgetText shown = label(canvas);
    const double horizontal = compact ? 8 : 10;
    const double vertical = compact ? 3 : 4;
    return {2 * horizontal + kCapsuleDot + kCapsuleSpacing + shown.naturalWidth(canvas),
            2 * vertical + std::max(kCapsuleDot, shown.lineHeight(canvas))};
}

void CommuteMoodCapsule::paint(const WidgetCanvas &canvas, const QRectF &box) const
{
    const WidgetText shown = label(canvas);
    const double horizontal = compact ? 8 : 10;
    const QSizeF natural = size(canvas);
    const QRectF shape(box.left(), box.top(), std::min(natural.width(), box.width()), natural.height());
    const QColor accent = WidgetColors::moodAccent(record);
    QPainter &painter = canvas.painter();
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(AdaptiveColor::withAlpha(accent, 0.08));
    painter.drawPath(Painting::capsule(shape));
    Painting::strokeInsideCapsule(painter, shape, AdaptiveColor::withAlpha(accent, 0.15), 1);
    const double middle = shape.center().y();
    painter.setBrush(accent);
    painter.drawEllipse(
        QRectF(shape.left() + horizontal, middle - kCapsuleDot / 2, kCapsuleDot, kCapsuleDot));
    painter.restore();
    const double textLeft = shape.left() + horizontal + kCapsuleDot + kCapsuleSpacing;
    shown.drawLine(canvas, QRectF(textLeft, middle - shown.lineHeight(canvas) / 2,
                                  shape.right() - horizontal - textLeft, shown.lineHeight(canvas)));
}

// Header row

std::optional<QDateTime> CommuteHeaderRow::arriveBy(const CommuteWindowRecord &record)
{
    const std::optional<CommuteSample> last = lastSample(record);
    if (!last)
        return std::nullopt;
    return last->at.addMSecs(qint64(std::llround(last->travelTime * 1000)));
}

QString CommuteHeaderRow::arriveByText(const CommuteWindowRecord &record, const QTimeZone &timeZone)
{
    const std::optional<QDateTime> arrival = arriveBy(record);
    return arrival ? widgetClockText(*arrival, timeZone) : kMissingClock;
}

WidgetText CommuteHeaderRow::arriveCaption(const WidgetCanvas &canvas) const
{
    return captionText(canvas, localizedWidgetText("ARRIVE BY"));
}

WidgetText CommuteHeaderRow::arriveTime(const WidgetCanvas &canvas) const
{
    const bool known = arriveBy(record).has_value();
    return {arriveByText(record, canvas.environment().timeZone), kArriveTimePoints, QFont::DemiBold,
            canvas.environment().resolve(known ? WidgetColors::emphasised() : WidgetColors::faint())};
}

QSizeF CommuteHeaderRow::size(const WidgetCanvas &canvas) const
{
    const QSizeF direction = CommuteDirectionLabel{record}.size(canvas);
    const QSizeF hero = CommuteHeroTime{lastSample(record), kHeaderHeroScale}.size(canvas);
    const WidgetText arriveLabel = arriveCaption(canvas);
    const WidgetText time = arriveTime(canvas);
    const double left = direction.height() + kHeaderColumnSpacing + hero.height();
    const double right =
        kArriveTopPadding + arriveLabel.lineHeight(canvas) + kArriveSpacing + time.lineHeight(canvas);
    const double rightWidth = std::max(arriveLabel.naturalWidth(canvas), time.naturalWidth(canvas));
    return {std::max(direction.width(), hero.width()) + kHeaderMinimumGap + rightWidth,
            std::max(left, right)};
}

void CommuteHeaderRow::paint(const WidgetCanvas &canvas, const QRectF &box) const
{
    const WidgetText arriveLabel = arriveCaption(canvas);
    const WidgetText time = arriveTime(canvas);
    const double rightWidth =
        std::min(std::max(arriveLabel.naturalWidth(canvas), time.naturalWidth(canvas)), box.width() / 2);
    const double leftWidth = std::max(0.0, box.width() - rightWidth - kHeaderMinimumGap);

    const CommuteDirectionLabel direction{record};
    const double directionHeight = direction.size(canvas).height();
    direction.paint(canvas, QRectF(box.left(), box.top(), leftWidth, directionHeight));
    const CommuteHeroTime hero{lastSample(record), kHeaderHeroScale};
    hero.paint(canvas, QRectF(box.left(), box.top() + directionHeight + kHeaderColumnSpacing, leftWidth,
                              hero.size(canvas).height()));

    const QRectF right(box.right() - rightWidth, box.top() + kArriveTopPadding, rightWidth, box.height());
    canvas.asOnePart(QAccessible::StaticText, arriveLabel.text + u' ' + time.text, [&] {
        arriveLabel.drawLine(canvas, QRectF(right.left(), right.top(), right.width(), 0), Qt::AlignRight);
        time.drawLine(canvas,
                      QRectF(right.left(), right.top() + arriveLabel.lineHeight(canvas) + kArriveSpacing,
                             right.width(), 0),
                      Qt::AlignRight);
    });
}

// Footer label

std::optional<QString> CommuteFooterLabel::text(const std::optional<CommuteSample> &sample,
                                                const QTimeZone &timeZone)
{
    if (!sample)
        return std::nullopt;
    return localizedWidgetText("Updated %1").arg(widgetClockText(sample->at, timeZone));
}

std::optional<WidgetText> CommuteFooterLabel::label(const WidgetCanvas &canvas) const
{
    const std::optional<QString> shown = text(sample, canvas.environment().timeZone);
    if (!shown)
        return std::nullopt;
    return WidgetText{*shown, kFooterPoints, QFont::Normal,
                      canvas.environment().resolve(WidgetColors::faint())};
}

QSizeF CommuteFooterLabel::size(const WidgetCanvas &canvas) const
{
    const std::optional<WidgetText> shown = label(canvas);
    if (!shown)
        return {0, 0};
    return {shown->naturalWidth(canvas), shown->lineHeight(canvas)};
}

void CommuteFooterLabel::paint(const WidgetCanvas &canvas, const QRectF &box, Qt::Alignment alignment) const
{
    if (const std::optional<WidgetText> shown = label(canvas))
        shown->drawLine(canvas, box, alignment);
}

// Message view

CommuteMessageView CommuteMessageView::notConfigured()
{
    return {QStringLiteral("mappin.and.ellipse"), QStringLiteral("Open Tolvane"),
            QStringLiteral("Set your addresses to start tracking the commute.")};
}

CommuteMessageView CommuteMessageView::noCommuteScheduled()
{
    return {QStringLiteral("calendar"), QStringLiteral("No commute scheduled"),
            QStringLiteral("Pick your commute days in Tolvane to see the next window.")};
}

void CommuteMessageView::paint(const WidgetCanvas &canvas, const QRectF &box) const
{
    const WidgetEnvironment &environment = canvas.environment();
    const double side = widgetSymbolSide(kMessageIconPoints);
    const WidgetText heading{
        title, kMessageTitlePoints, QFont::Medium, environment.resolve(WidgetColors::messageTitle()), 0, 1,
        0};
    const WidgetText body{
        message, kMessageBodyPoints, QFont::Normal, environment.resolve(WidgetColors::messageBody()), 0, 1,
        0};
    const double headingHeight = heading.wrappedHeight(canvas, box.width());
    const double bodyHeight = body.wrappedHeight(canvas, box.width());
    const double height = side + kMessageSpacing + headingHeight + kMessageSpacing + bodyHeight;
    double y = box.top() + std::max(0.0, (box.height() - height) / 2);
    SymbolCatalogue::paint(canvas.painter(), QRectF(box.left(), y, side, side), icon,
                           environment.resolve(WidgetColors::messageIcon()));
    y += side + kMessageSpacing;
    heading.drawWrapped(canvas, QRectF(box.left(), y, box.width(), headingHeight));
    y += headingHeight + kMessageSpacing;
    body.drawWrapped(canvas, QRectF(box.left(), y, box.width(), bodyHeight));
}

} // namespace tolvane
