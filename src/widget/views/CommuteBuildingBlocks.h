#pragma once

// The small views the widget's layouts are made of. Each is a value built for one drawing: it
// measures itself on a canvas and paints into the box its layout gives it.

#include "model/CommuteWindowRecord.h"
#include "widget/views/WidgetCanvas.h"

#include <QDateTime>
#include <QSizeF>
#include <QString>

#include <optional>

namespace tolvane {

// Whole minutes of a time in seconds, halves away from zero.
int wholeMinutes(double seconds);

// "7:05 AM": the hour and minute of `instant` on the wall clock of `timeZone`.
QString widgetClockText(const QDateTime &instant, const QTimeZone &timeZone);

// A fixed text of the widget, which a translation may replace; without one it shows as written.
QString localizedWidgetText(const char *key);

// The small upper-case caption style: 11 points, semibold, tracked by 1.2 points.
WidgetText captionText(const WidgetCanvas &canvas, const QString &text, double minimumScale = 1);

// The last sample of a record, none without samples.
std::optional<CommuteSample> lastSample(const CommuteWindowRecord &record);

// Which way the commute goes: a house or an office in the record's accent, then "TO WORK" or
// "TO HOME".
struct CommuteDirectionLabel {
    CommuteWindowRecord record;

    static QString text(CommuteDirection direction);
    static QString symbol(CommuteDirection direction);

    QSizeF size(const WidgetCanvas &canvas) const;
    void paint(const WidgetCanvas &canvas, const QRectF &box) const;
};

// The drive time in large type, or a dash without a sample.
struct CommuteHeroTime {
    std::optional<CommuteSample> sample;
    double scale = 1;

    struct Texts {
        QString value;
        QString unit;
        bool isPlaceholder = false;
        friend bool operator==(const Texts &, const Texts &) = default;
    };
    static Texts texts(const std::optional<CommuteSample> &sample);

    QSizeF size(const WidgetCanvas &canvas) const;
    // Distance from the top of the box to the common baseline.
    double baseline(const WidgetCanvas &canvas) const;
    void paint(const WidgetCanvas &canvas, const QRectF &box) const;

private:
    WidgetText valueText(const WidgetCanvas &canvas) const;
    WidgetText unitText(const WidgetCanvas &canvas) const;
};

// How the drive compares with the usual: "+6 min vs usual", "right on usual", "3 min ahead",
// "waiting", on a faint capsule of the mood's accent.
struct CommuteMoodCapsule {
    CommuteWindowRecord record;
    bool compact = false;

    static QString text(const CommuteWindowRecord &record);
    // The same wording for one sample.
    static QString delayText(const CommuteSample &sample);

    QSizeF size(const WidgetCanvas &canvas) const;
    void paint(const WidgetCanvas &canvas, const QRectF &box) const;

private:
    WidgetText label(const WidgetCanvas &canvas) const;
};

// Direction and hero time on the left, when one would get there on the right.
struct CommuteHeaderRow {
    CommuteWindowRecord record;

    // The last sample's time plus its drive time; none without samples.
    static std::optional<QDateTime> arriveBy(const CommuteWindowRecord &record);
    // Its clock text, or "—:——" without one.
    static QString arriveByText(const CommuteWindowRecord &record, const QTimeZone &timeZone);

    QSizeF size(const WidgetCanvas &canvas) const;
    void paint(const WidgetCanvas &canvas, const QRectF &box) const;

private:
    WidgetText arriveCaption(const WidgetCanvas &canvas) const;
    WidgetText arriveTime(const WidgetCanvas &canvas) const;
};

// "Updated 7:42 AM"; nothing and no room without a sample.
struct CommuteFooterLabel {
    std::optional<CommuteSample> sample;

    static std::optional<QString> text(const std::optional<CommuteSample> &sample, const QTimeZone &timeZone);

    QSizeF size(const WidgetCanvas &canvas) const;
    void paint(const WidgetCanvas &canvas, const QRectF &box, Qt::Alignment alignment = Qt::AlignLeft) const;

private:
    std::optional<WidgetText> label(const WidgetCanvas &canvas) const;
};

// A notice filling the widget: an icon, a title and a wrapped message, vertically centred.
struct CommuteMessageView {
    QString icon;
    QString title;
    QString message;

    // The two notices: nothing set up yet, and no commute days chosen.
    static CommuteMessageView notConfigured();
    static CommuteMessageView noCommuteScheduled();

    void paint(const WidgetCanvas &canvas, const QRectF &box) const;

    friend bool operator==(const CommuteMessageView &, const CommuteMessageView &) = default;
};

// A symbol of the kit's catalogue drawn next to text of `points`: the square it takes.
double widgetSymbolSide(double points);

} // namespace tolvane
