/*
 * Turns the commute's direction, status and mood, with a colour scheme and a font scale, into one
 * finished PopoverHeaderModel. It works from its arguments alone and touches no widget, so equal
 * inputs give equal models. The status kind picks between a status row and the large drive-time
 * figure, then the same status decides whether the arrival line gets a clock time or the
 * placeholder.
 */
#include "ui/popover/PopoverHeaderPresenter.h"

#include "ui/kit/Design.h"
#include "ui/parts/TrafficStatusFormat.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PopoverColors.h"

namespace tolvane {

namespace {

const QString kToWork = QStringLiteral("TO WORK");
const QString kToHome = QStringLiteral("TO HOME");
const QString kSwitching = QStringLiteral("switching\u2026");
const QString kArriveBy = QStringLiteral("ARRIVE BY");
const QString kPlaceholder = QStringLiteral("\u2014:\u2014\u2014");
const QString kRetry = QStringLiteral("Will retry automatically");
const QString kEmptyTitle = QStringLiteral("Where to?");
const QString kEmptySubtitle = QStringLiteral("Set up your addresses in Settings to get started.");

} // namespace

PopoverHeaderModel presentPopoverHeader(CommuteDirection direction, bool isSwitching,
                                        const PopoverHeaderStatus &status, TrafficMood mood,
                                        ColorScheme scheme, double fontScale)
{
    namespace M = PopoverHeaderMetrics;
    const bool toWork = direction == CommuteDirection::toWork;
    const QColor caption = PopoverColors::faint(0.45).resolved(scheme);
    const QColor muted = PopoverColors::faint(0.4).resolved(scheme);

    PopoverHeaderModel model;
    model.directionSymbol = toWork ? QStringLiteral("building.2") : QStringLiteral("house");
    // The accent depends on the mood alone; unlike the other colours in the model it is not
    // resolved against the scheme.
    model.directionSymbolColor = Palette::moodAccent(mood);
    model.directionText = toWork ? kToWork : kToHome;
    model.directionTextColor = caption;
    // Sizes are scaled without rounding: at a font scale of 1.5, 11 points become 16.5.
    model.directionTextPoints = M::directionTextPoints * fontScale;
    model.showsSwitching = isSwitching;
    // Text and colour are filled in even when no switch is pending, so a reader of the model must
    // go by showsSwitching.
    model.switchingText = kSwitching;
    model.switchingColor = PopoverColors::faint(0.35, 0.7).resolved(scheme);

    // Shared by the four row cases so that title tone, subtitle tone and subtitle size stay the
    // same. Without a subtitle its colour and size are still set, and the empty optional is what
    // marks it absent.
    const auto row = [&](QString symbol, QColor symbolColor, QString title, std::optional<QString> subtitle) {
        return HeaderStatusRow{std::move(symbol),
                               symbolColor,
                               std::move(title),
                               PopoverColors::strong().resolved(scheme),
                               std::move(subtitle),
                               PopoverColors::faint(0.3, 0.6).resolved(scheme),
                               M::statusSubtitlePoints * fontScale};
    };
    // Each case must fill exactly one of statusRow and hero. There is no default branch, so a new
    // kind without a case here would leave both empty.
    switch (status.kind) {
    case PopoverHeaderStatus::Kind::loading:
        model.statusRow = row(QStringLiteral("binoculars"), muted, status.phrase, std::nullopt);
        break;
    case PopoverHeaderStatus::Kind::error:
        model.statusRow =
            row(QStringLiteral("cloud.bolt"), Palette::orange().resolved(scheme), status.title, kRetry);
        break;
    case PopoverHeaderStatus::Kind::empty:
        model.statusRow = row(QStringLiteral("car.side"), muted, kEmptyTitle, kEmptySubtitle);
        break;
    case PopoverHeaderStatus::Kind::addressNotFound: {
        // Not "set up your addresses": they are set up. What happened, and where to check them.
        const std::optional<QString> kind = TrafficStatusFormat::geocodingFailedKind;
        // Icon, title and help text are looked up with the same kind, which keeps the three about
        // one failure.
        model.statusRow = row(TrafficStatusFormat::errorIcon(kind), Palette::orange().resolved(scheme),
                              TrafficStatusFormat::errorLabel(kind), TrafficStatusFormat::errorHelp(kind));
        break;
    }
    case PopoverHeaderStatus::Kind::route:
        model.hero = HeaderHero{DurationFormat::hero(status.minutes),
                                AdaptiveColor{Palette::white(), Design::darkText()}.resolved(scheme),
                                M::heroValuePoints * fontScale, PopoverColors::faint(0.5).resolved(scheme),
                                M::heroUnitPoints * fontScale};
        break;
    }

    model.arriveByCaption = kArriveBy;
    model.arriveByCaptionColor = caption;
    model.arriveByCaptionPoints = M::captionPoints * fontScale;
    model.arriveByPoints = M::arriveByPoints * fontScale;
    // A route with an invalid arrival time still shows its drive time above, but gets the
    // placeholder here.
    if (status.kind == PopoverHeaderStatus::Kind::route && status.eta.isValid()) {
        const QTime local = status.eta.toLocalTime().time();
        // Seconds are dropped, not rounded: a local time of 09:40:59 is passed on as 9 and 40.
        model.arriveByText = DurationFormat::clock(local.hour(), local.minute());
        model.arriveByColor = PopoverColors::strong(0.8).resolved(scheme);
    } else {
        model.arriveByText = kPlaceholder;
        // A missing time, in the secondary tone so it reads as text and not as a control.
        model.arriveByColor = Palette::secondaryLabel().resolved(scheme);
    }
    return model;
}

} // namespace tolvane
