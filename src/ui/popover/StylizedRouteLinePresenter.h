#pragma once

#include "model/CongestionSegment.h"
#include "model/Route.h"
#include "model/TrafficMood.h"
#include "ui/kit/ColorScheme.h"

#include <QColor>
#include <QList>
#include <QRectF>

namespace tolvane {

// What the schematic route line draws: start dot, straight line, end dot, coloured by the route's
// congestion (a gradient through its segments) or, without congestion, by one mood.
struct StylizedRouteLineModel {
    double dotDiameter = 7; // also the height of the line area
    double lineThickness = 2;
    bool glow = false;
    QColor originDotColor;      // dot opacity applied
    QColor destinationDotColor; // dot opacity applied
    double originShadowOpacity = 0;
    double destinationShadowOpacity = 0;
    double shadowRadius = 0;
    double viewOpacity = 0.5;
    int revealDelayMs = 150;
    // One colour per congestion segment (at least two: a gradient through them), else the single
    // colour of a solid bar.
    QList<QColor> barColors;
    bool showsIncidentDiamond = false;

    friend bool operator==(const StylizedRouteLineModel &, const StylizedRouteLineModel &) = default;
};

namespace StylizedRouteLine {

inline constexpr double barCornerRadius = 2;
inline constexpr double glowHeight = 9;
inline constexpr double glowOpacity = 0.08;
inline constexpr double glowBlurRadius = 2;
inline constexpr double lineOverlap = 2; // the line reaches this far under each dot
inline constexpr double diamondSide = 8;
inline constexpr double diamondPosition = 0.45; // share of the line area's width
inline constexpr double diamondShadowOpacity = 0.5;
inline constexpr double diamondShadowRadius = 3;
inline constexpr double revealSeconds = 0.5;

// A segment's mood: its number when it has one (under 40 clear, under 60 moderate, else heavy),
// else its level.
TrafficMood segmentMood(const CongestionSegment &segment);
// Whether the segment says anything: a number, or a level other than unknown.
bool isInformative(const CongestionSegment &segment);

// The accent on dark surfaces, the deeper tone on light ones.
QColor moodColor(TrafficMood mood, ColorScheme scheme);

// One stretch of the bar, filled with a left-to-right gradient.
struct BarSlice {
    QRectF rect;
    QColor from;
    QColor to;
    friend bool operator==(const BarSlice &, const BarSlice &) = default;
};

// Equal slices of `rect`, one per colour, each running to the next slice's colour (the last one
// solid) and overlapping its neighbour by half a point so that no seam shows. One colour gives one
// solid slice.
QList<BarSlice> barSlices(const QList<QColor> &colors, const QRectF &rect);

} // namespace StylizedRouteLine

// `isFastest` selects the emphasised form (the single card, the active row of the list).
StylizedRouteLineModel presentStylizedRouteLine(const Route &route, bool isFastest, TrafficMood mood,
                                                ColorScheme scheme);

} // namespace tolvane
