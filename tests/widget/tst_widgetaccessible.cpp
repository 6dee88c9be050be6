// What a screen reader finds in a placed widget: right inside it, each text it shows as a label named
// by that text (the drive time, the mood phrase, the arrival, the update time) and the chart as a
// picture named by the drive times and the hours it spans, each where it is drawn; no unnamed views
// between.

#include "widget/CommuteWidgetPreviewData.h"
#include "widget/views/CommuteBuildingBlocks.h"
#include "widget/views/CommuteChartView.h"
#include "widget/WidgetSurface.h"

#include "ui/kit/AccessibleRoles.h"
#include "ui/kit/ViewEnvironment.h"

#include <QAccessible>
#include <QtTest>

using namespace tolvane;
using State = CommuteWidgetState;

// QtTest hands the cells of a data table to the test by metatype, so the family and the state are
// declared as metatypes to be usable as columns.
Q_DECLARE_METATYPE(tolvane::WidgetFamily)
Q_DECLARE_METATYPE(tolvane::CommuteWidgetState)

namespace {

// One child as it was at the moment of reading. The values are copied out, so the checks below
// hold no accessibility interface while they compare.
struct Read {
    QAccessible::Role role;
    QString name;
    QRect rect;
};

// The children of `widget` as a screen reader reads them.
QList<Read> readChildren(QWidget *widget)
{
    QList<Read> read;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    // No interface gives an empty list. The label check then fails on its first expected text, so
    // a widget without accessibility cannot pass as one with nothing to report.
    if (!accessible)
        return read;
    for (int i = 0; i < accessible->childCount(); ++i) {
        QAccessibleInterface *child = accessible->child(i);
        if (!child)
            continue;
        read.append({child->role(), child->text(QAccessible::Name), child->rect()});
        // `indexOfChild` has to undo `child(i)`. Where it does not, the mismatch is written into
        // the name: a child at 2 that reports 0 reads "37 min (index 0)", matches no expected
        // label and shows its index in the failure text.
        if (accessible->indexOfChild(child) != i)
            read.last().name += QStringLiteral(" (index %1)").arg(accessible->indexOfChild(child));
    }
    return read;
}

// Keeps the order of the children and any duplicates, so a comparison with a one-element list also
// proves that there is exactly one such child.
QStringList namesOf(const QList<Read> &read, QAccessible::Role role)
{
    QStringList names;
    for (const Read &item : read) {
        if (item.role == role)
            names << item.name;
    }
    return names;
}

} // namespace

class WidgetAccessibleTest : public QObject {
    Q_OBJECT

    const QDateTime m_now = CommuteWidgetPreviewData::windowStart().addSecs(1850);

private slots:
    // Runs once before the first test function, so the roles are installed before any surface is
    // built and read.
    void initTestCase() { AccessibleRoles::install(); }

    void textsAreLabels_data()
    {
        QTest::addColumn<WidgetFamily>("family");
        QTest::addColumn<State>("state");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<bool>("chart");
        const CommuteWindowRecord record = CommuteWidgetPreviewData::record();
        const QTimeZone zone = systemTimeZone();
        // The arrival and update texts are worded by the widget's own helpers in the system time
        // zone, so the rows do not depend on the zone of the machine.
        const QString arrival = QStringLiteral("ARRIVE BY ") + CommuteHeaderRow::arriveByText(record, zone);
        const QString updated = *CommuteFooterLabel::text(record.samples.last(), zone);
        QTest::newRow("medium, live") << WidgetFamily::systemMedium << State::live(record, false)
                                      << QStringList{QStringLiteral("TO HOME"), QStringLiteral("37 min"),
                                                     arrival, QStringLiteral("+9 min vs usual"), updated}
                                      << true;
        QTest::newRow("small, stale: no chart")
            << WidgetFamily::systemSmall << State::live(record, true)
            << QStringList{QStringLiteral("TO HOME"), QStringLiteral("37 min"),
                           QStringLiteral("+9 min vs usual"), updated}
            << false;
        QTest::newRow("large: a route is its name and time")
            << WidgetFamily::systemLarge << State::live(record, false)
            << QStringList{QStringLiteral("37 min"), QStringLiteral("via Cedar Pkwy, 41 min"),
                           QStringLiteral("Collision near Exit 14"), updated}
            << true;
        QTest::newRow("not configured: title and message")
            << WidgetFamily::systemMedium << State::notConfigured()
            << QStringList{QStringLiteral("Open Tolvane"),
                           QStringLiteral("Set your addresses to start tracking the commute.")}
            << false;
    }

    void textsAreLabels()
    {
        QFETCH(WidgetFamily, family);
        QFETCH(State, state);
        QFETCH(QStringList, labels);
        QFETCH(bool, chart);
        WidgetSurface surface(family, {m_now, state});
        surface.show();
        // Names and rectangles are read after the window is exposed, because the rectangles are
        // compared with its place on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(&surface));

        const QList<Read> read = readChildren(&surface);
        const QStringList shown = namesOf(read, QAccessible::StaticText);
        // Each listed label must be present, but others may be too. A row can therefore name the
        // texts it cares about and leave the rest out.
        for (const QString &label : std::as_const(labels))
            QVERIFY2(shown.contains(label),
                     qPrintable(label + QStringLiteral(" not in: ") + shown.join(QStringLiteral(" | "))));
        const QStringList pictures = namesOf(read, QAccessible::Graphic);
        if (chart) {
            // Rows with `chart` set must carry a live state, since the record is taken from it
            // without a check.
            const CommuteWindowRecord &record = state.as<State::Live>()->record;
            QCOMPARE(pictures, QStringList{CommuteChartView::accessibleName(record, systemTimeZone())});
        } else {
            QVERIFY2(pictures.isEmpty(), qPrintable(pictures.join(QStringLiteral(" | "))));
        }
        // Nothing else: no views between, every part named and where the widget shows it.
        const QRect widget(surface.mapToGlobal(QPoint(0, 0)), surface.size());
        for (const Read &item : read) {
            QVERIFY2(item.role == QAccessible::StaticText || item.role == QAccessible::Graphic,
                     qPrintable(item.name));
            QVERIFY(!item.name.isEmpty());
            // Child rectangles are in screen coordinates, hence the mapped origin above. One pixel
            // of overhang is accepted on each side; an empty rectangle fails first.
            QVERIFY2(!item.rect.isEmpty() && widget.adjusted(-1, -1, 1, 1).contains(item.rect),
                     qPrintable(item.name));
        }
    }

    // The chart's name tells the drive times and the hours it spans.
    void chartName()
    {
        CommuteWindowRecord record = CommuteWidgetPreviewData::record();
        // A fixed zone lets the expected hours be written out as literals.
        const QTimeZone utc(QByteArrayLiteral("UTC"));
        QCOMPARE(CommuteChartView::accessibleName(record, utc),
                 QStringLiteral("Drive time chart: 29 min to 41 min, 4:00 PM to 4:30 PM"));
        // With a single sample both ranges collapse: one drive time and "at" one hour, instead of
        // "29 min to 29 min".
        record.samples = {record.samples.first()};
        QCOMPARE(CommuteChartView::accessibleName(record, utc),
                 QStringLiteral("Drive time chart: 29 min, at 4:00 PM"));
    }
};

// Creates a widget-capable application, which the surfaces shown above need.
QTEST_MAIN(WidgetAccessibleTest)
#include "tst_widgetaccessible.moc"
