#pragma once

#include "model/CommuteWindowRecord.h"
#include "widget/views/WidgetCanvas.h"

#include <QList>
#include <QRectF>
#include <QString>

namespace tolvane {

// How the drive time moved through one window: every run of samples as a smoothed line over a
// fading area, the polling pauses shaded, the usual drive time as a dashed rule and the newest
// sample as a dot, with clock times below and minutes on the trailing side. Fills the box it is
// given. A live chart takes the colour of the newest mood; an earlier window is drawn in grey.
struct CommuteChartView {
    CommuteWindowRecord record;
    bool isHistorical = false;

    // The vertical axis labels: the value as a whole number, cut toward zero, without a unit.
    static QString minutesLabel(double minutes);

    // What a screen reader reads for the chart: the drive times it spans and when, "Drive time chart:
    // 29 min to 41 min, 4:00 PM to 4:30 PM".
    static QString accessibleName(const CommuteWindowRecord &record, const QTimeZone &timeZone);

    // Where the marks go inside `box` once the axis labels have their room.
    QRectF plotRect(const WidgetCanvas &canvas, const QRectF &box) const;

    void paint(const WidgetCanvas &canvas, const QRectF &box) const;

private:
    void paintMarks(const WidgetCanvas &canvas, const QRectF &box) const;
};

// Three faint lines where a chart will be once there is data.
struct CommuteChartSkeleton {
    // The top edges of the three 1-point lines in a box `height` high: a quarter of the height
    // between neighbours, the group centred.
    static QList<double> lineTops(double height);

    void paint(const WidgetCanvas &canvas, const QRectF &box) const;
};

} // namespace tolvane
