/*
 * Checks the fixed record behind the widget preview and the two functions that turn a record into
 * something to show, baselineMinutes and shortLabel. The preview tests fetch the record and either
 * compare its fields or change their own copy. The label test runs once for each row of its data
 * slot, on a record given nothing but a window. No test leaves anything behind for another, so
 * their order does not matter.
 */
#include "model/LocalTime.h"
#include "widget/CommuteRecordExtensions.h"
#include "widget/CommuteWidgetPreviewData.h"

#include <QtTest>

using namespace tolvane;

class WidgetPreviewTest : public QObject {
    Q_OBJECT
private slots:
    void previewRecord()
    {
        const CommuteWindowRecord record = CommuteWidgetPreviewData::record();
        // A second call must give an equal record, so nothing in it may depend on the current
        // time.
        QCOMPARE(CommuteWidgetPreviewData::record(), record);
        QCOMPARE(CommuteWidgetPreviewData::windowStart(),
                 QDateTime(QDate(2025, 8, 13), QTime(16, 0), Qt::UTC));
        QCOMPARE(record.window.end, CommuteWidgetPreviewData::windowStart().addSecs(3 * 3600));

        const QList<TrafficMood> moods{TrafficMood::clear,    TrafficMood::clear,    TrafficMood::clear,
                                       TrafficMood::clear,    TrafficMood::moderate, TrafficMood::moderate,
                                       TrafficMood::heavy,    TrafficMood::heavy,    TrafficMood::heavy,
                                       TrafficMood::moderate, TrafficMood::moderate};
        // Compared first, because a failed QCOMPARE leaves the test before the loop can index past
        // a shorter list.
        QCOMPARE(record.samples.size(), moods.size());
        for (qsizetype i = 0; i < moods.size(); ++i) {
            QCOMPARE(record.samples[i].mood, moods[i]);
            QCOMPARE(record.samples[i].at, CommuteWidgetPreviewData::windowStart().addSecs(180 * i));
        }
        QCOMPARE(baselineMinutes(record), 28.0);
    }

    void baselineMinutesReadsTheLastSampleOnly()
    {
        CommuteWindowRecord record = CommuteWidgetPreviewData::record();
        record.samples.last().baseline = 1500;
        // 1500 s / 60 = 25 minutes, from the one sample changed above.
        QCOMPARE(baselineMinutes(record), 25.0);
        record.samples.clear();
        // Without samples the answer is no value, which a caller can tell apart from a baseline of
        // zero.
        QCOMPARE(baselineMinutes(record), std::nullopt);
    }

    void shortLabel_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<CommuteWindowSlot>("slot");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("expected");

        const QLocale english(QLocale::English, QLocale::UnitedStates);
        const QDateTime preview = CommuteWidgetPreviewData::windowStart();
        QTest::newRow("the preview in UTC")
            << preview << CommuteWindowSlot::evening << "UTC" << english << "Wed PM";
        // 16:00 UTC is 01:00 on Thursday in Tokyo: the zone moves the weekday, while PM comes from
        // the evening slot and not from the local hour.
        QTest::newRow("the preview nine hours east: the next day")
            << preview << CommuteWindowSlot::evening << "Asia/Tokyo" << english << "Thu PM";
        QTest::newRow("a morning starting late in the day is still AM")
            << QDateTime(QDate(2025, 8, 13), QTime(23, 30), Qt::UTC) << CommuteWindowSlot::morning << "UTC"
            << english << "Wed AM";
        // 22:30 UTC on the day clocks went forward is already Monday in summer time.
        QTest::newRow("the day after the spring change, in summer time")
            << QDateTime(QDate(2025, 3, 30), QTime(22, 30), Qt::UTC) << CommuteWindowSlot::morning
            << "Europe/Berlin" << english << "Mon AM";
        QTest::newRow("weekday in the calendar's language")
            << preview << CommuteWindowSlot::evening << "UTC" << QLocale(QLocale::German, QLocale::Germany)
            << "Mi. PM";
    }

    void shortLabel()
    {
        QFETCH(QDateTime, start);
        QFETCH(CommuteWindowSlot, slot);
        QFETCH(QString, zone);
        QFETCH(QLocale, locale);
        QFETCH(QString, expected);
        CommuteWindowRecord record;
        record.window = {slot, start, start.addSecs(3600)};
        // Qualified, because inside the class the slot's own name hides the namespace function.
        QCOMPARE(tolvane::shortLabel(record, locale, QTimeZone(zone.toLatin1())), expected);
    }
};

QTEST_GUILESS_MAIN(WidgetPreviewTest)
#include "tst_widgetpreview.moc"
