#pragma once

#include "model/CommuteDirection.h"
#include "model/DurationFormat.h"
#include "model/MoodExplanation.h"
#include "model/Route.h"
#include "model/TrafficMood.h"
#include "ui/kit/ColorScheme.h"
#include "ui/parts/RouteMood.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tolvane {

// What the traffic-map window's summary card is drawn from.
struct MapSummaryCardInput {
    QList<Route> routes; // of the current result, in the provider's order
    std::optional<Route> shownRoute;
    CommuteDirection direction = CommuteDirection::toWork;
    TrafficMood mood = TrafficMood::unknown; // the engine's, for the first route
    std::optional<MoodExplanation> moodExplanation;
    QString moodPhrase;
    int consecutiveFailures = 0;
    std::optional<QDateTime> lastUpdated;
    std::optional<QString> lastErrorKind;
    bool showsMapboxAttribution = false;
    MoodThresholds thresholds;
    // Both ends of the commute have a coordinate in effect.
    bool addressesKnown = true;
};

// The large drive time with the delay and the arrival beside it.
struct SummaryHeroModel {
    DurationFormat::HeroText text;
    QColor valueColor;
    QColor unitColor;
    QString delay;
    QColor delayColor;
    QString eta;
    QColor etaColor;
    friend bool operator==(const SummaryHeroModel &, const SummaryHeroModel &) = default;
};

// The last line: the age of the data, or from three failures on the failure with the data's age.
struct SummaryFooterModel {
    bool isFailing = false;
    QString symbol; // failing only
    QString label;  // the age ("Updated 4m ago"), or the short failure label
    QString detail; // failing with earlier data: "· from 4m ago"
    QColor labelColor;
    QColor detailColor;
    QString help; // failing only
    friend bool operator==(const SummaryFooterModel &, const SummaryFooterModel &) = default;
};

// The rows about the route on show.
struct SummaryBodyModel {
    QString directionSymbol;
    QString directionText; // upper case
    QColor directionColor;
    QString routeName;
    QColor nameColor;
    SummaryHeroModel hero;
    std::optional<QString> moodPhrase; // only while the first route is on show
    QColor phraseColor;
    std::optional<SummaryFooterModel> footer;
    friend bool operator==(const SummaryBodyModel &, const SummaryBodyModel &) = default;
};

// One pill of the route selector.
struct SummaryPillModel {
    QString routeID;
    QString label;    // "Fastest", "Alt", "+5m"
    QString duration; // "43m", "1h15m"
    bool isSelected = false;
    QColor textColor;     // the label
    QColor durationColor; // a step quieter than the label where it can be and still read
    QColor fill;
    QString help; // the route's name
    friend bool operator==(const SummaryPillModel &, const SummaryPillModel &) = default;
};

struct MapSummaryCardModel {
    // None while there is no route on show: the card then only waits.
    std::optional<SummaryBodyModel> body;
    QString waitingText;
    QColor waitingColor;
    // Empty with fewer than two routes: no divider and no selector.
    QList<SummaryPillModel> pills;
    double bodyBottomPadding = 11;
    bool showsAttribution = false;
    QColor dividerColor;
    friend bool operator==(const MapSummaryCardModel &, const MapSummaryCardModel &) = default;
};

namespace MapSummaryCardMetrics {
inline constexpr double cornerRadius = 13;
inline constexpr double maxWidth = 300;
inline constexpr double bodyPaddingX = 12;
inline constexpr double bodyPaddingTop = 11;
inline constexpr double bodyPaddingBottom = 11;
inline constexpr double bodyPaddingBottomWithSelector = 9;
inline constexpr double bodySpacing = 6;
inline constexpr double waitingPoints = 13;
inline constexpr double directionSymbolPoints = 9;
inline constexpr double directionTextPoints = 9;
inline constexpr double directionTracking = 0.6;
inline constexpr double directionSpacing = 5;
inline constexpr double namePoints = 13;
inline constexpr double heroValuePoints = 30;
inline constexpr double heroUnitPoints = 13;
inline constexpr double heroValueUnitSpacing = 2;
inline constexpr double heroSpacing = 8;
inline constexpr double heroDetailPoints = 11;
inline constexpr double heroDetailSpacing = 1;
inline constexpr double phrasePoints = 11;
inline constexpr int phraseMaxLines = 2;
inline constexpr double footerSymbolPoints = 9;
inline constexpr double footerTextPoints = 10;
inline constexpr double footerSpacing = 5;
inline constexpr int footerTimelineSeconds = 60;
inline constexpr double selectorPaddingX = 9;
inline constexpr double selectorPaddingY = 7;
inline constexpr double pillSpacing = 4;
inline constexpr double pillPaddingX = 10;
inline constexpr double pillPaddingY = 5;
inline constexpr double pillPoints = 11;
inline constexpr double pillInnerSpacing = 5;
inline constexpr double attributionLogoHeight = 11;
inline constexpr double attributionPaddingX = 12;
inline constexpr double attributionPaddingY = 6;
} // namespace MapSummaryCardMetrics

// The card's rules for any route of the result, each also used on its own.
namespace MapSummary {

// Failed refreshes in a row from which the footer tells the failure.
inline constexpr int failingFrom = 3;

// True without a route on show; otherwise whether the route on show is the first.
bool isShowingFastest(const QList<Route> &routes, const std::optional<Route> &shown);
// The first route takes the engine's mood unless that is unknown; any other route (and the first
// then) is judged against its own usual time.
TrafficMood moodForRoute(const Route &route, const QList<Route> &routes, TrafficMood engineMood,
                         const MoodThresholds &thresholds);
// Whole minutes over the usual time, never negative; the first route takes the engine's own
// judgement when there is one.
int delayMinutes(const Route &route, const QList<Route> &routes,
                 const std::optional<MoodExplanation> &explanation);
// "Fastest" for the first route; for the others the extra whole minutes ("+5m"), or "Alt" when
// they are not slower.
QString routeLabel(int index, const QList<Route> &routes);

} // namespace MapSummary

// `timelineNow` is the footer timeline's latest date (the real clock); `now` is the current time
// after the pinned clock, for the arrival and the failure footer's age.
MapSummaryCardModel presentMapSummaryCard(const MapSummaryCardInput &input, const QDateTime &timelineNow,
                                          const QDateTime &now, ColorScheme scheme);

} // namespace tolvane
