#pragma once

// The widget's three layouts while a commute window is in force, and the pieces only they use.

#include "model/CommuteWindowRecord.h"
#include "widget/views/WidgetCanvas.h"
#include "widget/views/WidgetFamily.h"

#include <QRectF>
#include <QString>

#include <optional>

namespace tolvane {

// The drive-time chart of the record, or the skeleton while the first sample is awaited or when
// there are no samples; as wide as the box and at most `height` high (no limit without one).
struct CommuteChartSlot {
    CommuteWindowRecord record;
    bool isAwaiting = false;
    std::optional<double> height;

    bool showsSkeleton() const { return isAwaiting || record.samples.isEmpty(); }
    void paint(const WidgetCanvas &canvas, const QRectF &box) const;
};

// The large widget's card of alternative routes and incidents.
struct CommuteRowsCard {
    CommuteWindowRecord record;

    // Whether the large layout shows the card at all: some alternate or some incident.
    static bool isShown(const CommuteWindowRecord &record);
    // A divider only between routes and incidents, so only when there are both.
    static bool showsDivider(const CommuteWindowRecord &record);
    // "34 min", "1h 5m", "2h": the route's drive time in whole minutes.
    static QString routeTimeText(const RouteSummary &route);
    // The incident's detail, or its label when there is none.
    static QString incidentText(const IncidentSummary &incident);

    double height(const WidgetCanvas &canvas) const;
    void paint(const WidgetCanvas &canvas, const QRectF &box) const;
};

// Between windows: how the last window with samples went, faded. The small widget shows its last
// drive time and delay; the others its chart in grey.
struct LastCommuteSection {
    CommuteWindowRecord record;
    WidgetFamily family = WidgetFamily::systemMedium;

    // "34 min", "1:05 hr", or "—" without samples.
    static QString minutes(const CommuteWindowRecord &record);
    // The capsule's wording for the last sample; none without samples.
    static std::optional<QString> delay(const CommuteWindowRecord &record);
    // "LAST · TUE PM".
    static QString title(const CommuteWindowRecord &record, const QLocale &locale, const QTimeZone &timeZone);

    // The section's height range: the chart (not in the small family) takes what it is given, up
    // to 62 points in the medium family and without limit in the large one.
    double minimumHeight(const WidgetCanvas &canvas) const;
    double maximumHeight(const WidgetCanvas &canvas) const;
    void paint(const WidgetCanvas &canvas, const QRectF &box) const;
};

// Direction, hero time, capsule and update time in a column; no chart.
struct SmallCommuteView {
    CommuteWindowRecord record;
    bool isDimmed = false;
    bool isAwaiting = false;

    void paint(const WidgetCanvas &canvas, const QRectF &box) const;
};

// Header row, the chart filling what is left, and capsule with update time at the bottom.
struct MediumCommuteView {
    CommuteWindowRecord record;
    bool isDimmed = false;
    bool isAwaiting = false;

    void paint(const WidgetCanvas &canvas, const QRectF &box) const;
};

// Header row, capsule, a chart up to 200 points high, routes and incidents, update time.
struct LargeCommuteView {
    CommuteWindowRecord record;
    bool isDimmed = false;
    bool isAwaiting = false;

    void paint(const WidgetCanvas &canvas, const QRectF &box) const;
};

// The record of the window in force in the layout of `family`; dimmed (stale) layouts are drawn at
// 70 % as a whole.
struct CommuteBodyView {
    CommuteWindowRecord record;
    bool isDimmed = false;
    bool isAwaiting = false;
    WidgetFamily family = WidgetFamily::systemMedium;

    static constexpr double kDimmedOpacity = 0.7;

    void paint(const WidgetCanvas &canvas, const QRectF &box) const;
};

} // namespace tolvane
