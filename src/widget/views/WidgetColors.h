#pragma once

// The widget's colour roles, each a dark and a light value taken from the kit's palette.

#include "model/CommuteWindowRecord.h"
#include "model/IncidentSeverity.h"
#include "ui/kit/ColorScheme.h"

#include <QColor>

namespace tolvane::WidgetColors {

// Small upper-case captions: direction, "ARRIVE BY", "NEXT COMMUTE", the last-commute title.
AdaptiveColor caption();
// Quiet secondary lines: footer, delay, pause notice, subtitle, route times, a missing time.
AdaptiveColor faint();
// Times that matter but are not the hero: the arrive-by time, the last commute's minutes.
AdaptiveColor emphasised();
// The hero drive time, its unit, and the dash shown without a sample.
AdaptiveColor heroValue();
AdaptiveColor heroUnit();
AdaptiveColor placeholder();
// Route names and incident texts in the rows card, the card itself and its divider.
AdaptiveColor rowText();
AdaptiveColor cardFill();
AdaptiveColor cardBorder();
AdaptiveColor divider();
// The full-size notice.
AdaptiveColor messageIcon();
AdaptiveColor messageTitle();
AdaptiveColor messageBody();

// The mood of a record: its last sample's, unknown without samples.
TrafficMood currentMood(const CommuteWindowRecord &record);
// The record's accent (direction icon, capsule dot, fill and border) in both schemes.
QColor moodAccent(const CommuteWindowRecord &record);
// The capsule's text: the accent on dark, the mood's deeper text tone on light.
AdaptiveColor moodText(const CommuteWindowRecord &record);

// Incident icons, the same in both schemes.
QColor incident(IncidentSeverity severity);

// The drive-time chart: one accent for area, line and dot (grey for an earlier window), and its
// furniture.
AdaptiveColor chartAccent(const CommuteWindowRecord &record, bool isHistorical);
AdaptiveColor chartGap();
AdaptiveColor chartUsualRule();
AdaptiveColor chartHairline();
AdaptiveColor chartGrid();
AdaptiveColor chartLabel();
AdaptiveColor skeletonLine();

} // namespace tolvane::WidgetColors
