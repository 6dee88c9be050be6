// The Schedule pane: slot labels, interval tables, the weekday chips and their last-day rule, the
// request estimate with its colour bands, and the pane's writes into the settings.

#include "platform/storage/UserDefaults.h"
#include "settings/SettingsStore.h"
#include "support/FakeClock.h"
#include "ui/forms/FormLabel.h"
#include "ui/forms/SettingsSection.h"
#include "ui/preferences/SchedulePane.h"
#include "ui/preferences/SchedulePresenter.h"
#include "ui/preferences/WeekdayPicker.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;

// Lets the test tables carry a UsageTone through addColumn and QFETCH. The macro specialises a Qt
// template, so it has to stand at global scope with the type's full name.
Q_DECLARE_METATYPE(tolvane::UsageTone)

namespace {

// Gives a test its own settings, backed by a file in a temporary directory. Member order matters:
// defaults needs the path from dir, and settings needs defaults and clock. Destruction runs in
// reverse, so the directory goes last.
struct Store {
    QTemporaryDir dir;
    test::FakeClock clock;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.plist"))};
    SettingsStore settings{defaults, clock};
};

// A fixed locale keeps the expected strings independent of the machine: it supplies the comma in
// "3,832" and a week that starts on Sunday.
const QLocale kUS(QLocale::English, QLocale::UnitedStates);

} // namespace

// Qt Test runs the private slots as tests and calls a slot once per row of the table built by its
// _data namesake. A new table must keep that naming to be picked up.
class SchedulePaneTest : public QObject {
    Q_OBJECT

private slots:
    void slotLabels_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("label");
        QTest::newRow("midnight") << 0 << 0 << "12:00 AM";
        QTest::newRow("half past midnight") << 0 << 30 << "12:30 AM";
        QTest::newRow("one") << 1 << 0 << "1:00 AM";
        QTest::newRow("before noon") << 11 << 30 << "11:30 AM";
        QTest::newRow("noon") << 12 << 0 << "12:00 PM";
        QTest::newRow("afternoon") << 13 << 30 << "1:30 PM";
        QTest::newRow("last") << 23 << 30 << "11:30 PM";
    }

    // Looks up the slot for a time, then reads it back from the full list, so index, label and
    // value must agree. For 13:30 the index is 27, the label "1:30 PM" and the value 810 minutes
    // since midnight.
    void slotLabels()
    {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(QString, label);
        const QList<TimeSlot> all = SchedulePresenter::timeSlots();
        QCOMPARE(all.size(), 48);
        const std::optional<int> index = SchedulePresenter::slotIndex(hour, minute);
        // Must precede the dereferences below; on failure QVERIFY leaves the function.
        QVERIFY(index);
        QCOMPARE(all[*index].label, label);
        QCOMPARE(all[*index].value(), hour * 60 + minute);
    }

    void offGridTimesAndValuesMatchNothing()
    {
        QCOMPARE(SchedulePresenter::slotIndex(7, 15), std::nullopt);
        // Half-hour slots end at index 47, which is 23:30. 24:00 would come out as 48, so it has
        // to be refused rather than wrapped to midnight.
        QCOMPARE(SchedulePresenter::slotIndex(24, 0), std::nullopt);
        // Interval values are in seconds: 180 is the 3-minute entry. A value missing from the
        // table, such as 240 below, gives no index instead of the nearest one.
        QCOMPARE(SchedulePresenter::optionIndex(SchedulePresenter::commuteIntervals(), 180),
                 std::optional(1));
        QCOMPARE(SchedulePresenter::optionIndex(SchedulePresenter::offPeakIntervals(), 900),
                 std::optional(2));
        QCOMPARE(SchedulePresenter::optionIndex(SchedulePresenter::commuteIntervals(), 240), std::nullopt);
        QCOMPARE(SchedulePresenter::optionIndex(SchedulePresenter::offPeakIntervals(), 60), std::nullopt);
    }

    void estimate_data()
    {
        QTest::addColumn<qint64>("requests");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<UsageTone>("tone");
        // The qint64 cast is needed because Qt Test checks the streamed type against the column
        // type, and a plain int would not match.
        QTest::newRow("defaults") << qint64(3832) << "3,832 of 100,000 free" << 0.03832 << UsageTone::green;
        QTest::newRow("just under half")
            << qint64(49999) << "49,999 of 100,000 free" << 0.49999 << UsageTone::green;
        // Exactly half already belongs to the orange band, while 49,999 is still green. Likewise
        // 80,000 is already red.
        QTest::newRow("half") << qint64(50000) << "50,000 of 100,000 free" << 0.5 << UsageTone::orange;
        QTest::newRow("eighty") << qint64(80000) << "80,000 of 100,000 free" << 0.8 << UsageTone::red;
        // The text keeps the real count, but the fraction is capped at 1.0 instead of reaching
        // 1.2.
        QTest::newRow("over") << qint64(120000) << "120,000 of 100,000 free" << 1.0 << UsageTone::red;
        QTest::newRow("none") << qint64(0) << "0 of 100,000 free" << 0.0 << UsageTone::green;
    }

    void estimate()
    {
        QFETCH(qint64, requests);
        QFETCH(QString, text);
        QFETCH(double, fraction);
        QFETCH(UsageTone, tone);
        const UsageEstimate estimate = SchedulePresenter::usageEstimate(requests, kUS);
        QCOMPARE(estimate.text, text);
        QCOMPARE(estimate.fraction, fraction);
        QCOMPARE(estimate.tone, tone);
    }

    void estimateAndFooterFollowTheKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("inEffect");
        QTest::newRow("no key") << ""
                                << "none" << false;
        QTest::newRow("key with source none") << "pk.abc"
                                              << "none" << false;
        QTest::newRow("source without key") << ""
                                            << "byok" << false;
        // An estimate needs both a key and the byok source; a key whose source is none does not
        // count.
        QTest::newRow("own key") << "pk.abc"
                                 << "byok" << true;
    }

    // Builds the model from a fresh store in which just the key and its source are set, so the
    // schedule values checked here are the defaults.
    void estimateAndFooterFollowTheKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, source);
        QFETCH(bool, inEffect);
        Store store;
        store.settings.setMapboxAPIKey(key);
        store.settings.setMapboxKeySource(source);
        const ScheduleModel model = SchedulePresenter::present(store.settings, kUS);
        QCOMPARE(model.estimate.has_value(), inEffect);
        QCOMPARE(model.howOftenFooter,
                 inEffect ? ScheduleText::footerWithKey : ScheduleText::footerWithoutKey);
        if (inEffect) {
            // The default schedule: weekdays, 7:00-9:30 and 16:00-19:00, every 3 and every 15 minutes.
            QCOMPARE(model.estimate->text, QStringLiteral("3,832 of 100,000 free"));
            QCOMPARE(model.estimate->tone, UsageTone::green);
        }
        // These hold for every row, as the key has no bearing on the pickers. Index 14 is 14 * 30
        // = 420 minutes, or 7:00; 19 is 9:30, 32 is 16:00 and 38 is 19:00.
        QCOMPARE(model.morningStart, std::optional(14));
        QCOMPARE(model.morningEnd, std::optional(19));
        QCOMPARE(model.eveningStart, std::optional(32));
        QCOMPARE(model.eveningEnd, std::optional(38));
        QCOMPARE(model.commuteInterval, std::optional(1));
        QCOMPARE(model.offPeakInterval, std::optional(2));
    }

    void chipsFollowTheFirstWeekday_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QList<int>>("order");
        QTest::addColumn<QString>("firstName");
        // Weekdays are numbered from Sunday as 1 to Saturday as 7. The locale rotates the order of
        // the chips but leaves the numbers alone, so Sunday is still 1 when it comes last.
        QTest::newRow("Sunday start") << kUS << QList<int>{1, 2, 3, 4, 5, 6, 7} << "Sunday";
        QTest::newRow("Monday start") << QLocale(QLocale::English, QLocale::UnitedKingdom)
                                      << QList<int>{2, 3, 4, 5, 6, 7, 1} << "Monday";
    }

    void chipsFollowTheFirstWeekday()
    {
        QFETCH(QLocale, locale);
        QFETCH(QList<int>, order);
        QFETCH(QString, firstName);
        const QList<WeekdayChip> chips = SchedulePresenter::weekdayChips({2, 3}, locale);
        QList<int> weekdays;
        for (const WeekdayChip &chip : chips)
            weekdays << chip.weekday;
        QCOMPARE(weekdays, order);
        QCOMPARE(chips.first().name, firstName);
        QCOMPARE(chips.first().symbol, firstName.left(1));
        for (const WeekdayChip &chip : chips)
            QCOMPARE(chip.selected, chip.weekday == 2 || chip.weekday == 3);
    }

    void toggling_data()
    {
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<int>("pressed");
        QTest::addColumn<QList<int>>("after");
        QTest::newRow("add") << QList<int>{2} << 4 << QList<int>{2, 4};
        QTest::newRow("remove") << QList<int>{2, 3} << 2 << QList<int>{3};
        // Pressing the sole selected day returns the set unchanged, so a schedule is not left
        // without days.
        QTest::newRow("last day stays") << QList<int>{5} << 5 << QList<int>{5};
    }

    void toggling()
    {
        QFETCH(QList<int>, before);
        QFETCH(int, pressed);
        QFETCH(QList<int>, after);
        const QSet<int> result =
            SchedulePresenter::toggledDays(QSet<int>(before.begin(), before.end()), pressed);
        // Compared as sets because QSet iteration order is unspecified.
        QCOMPARE(result, QSet<int>(after.begin(), after.end()));
    }

    // The pane writes through the store and shows what the store holds.
    void paneWritesIntoTheSettings()
    {
        Store store;
        SchedulePane pane(store.settings);
        pane.resize(520, 700);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));

        // An evening window past midnight is taken as it comes.
        pane.eveningStart()->setCurrentIndex(44);
        // setCurrentIndex does not emit activated, which QComboBox reserves for a user's choice,
        // so the test emits it by hand.
        emit pane.eveningStart()->activated(44);
        pane.eveningEnd()->setCurrentIndex(2);
        emit pane.eveningEnd()->activated(2);
        // Slot 44 is 1320 minutes, or 22:00, and slot 2 is 1:00. The end is stored as picked
        // although it is earlier than the start.
        QCOMPARE(store.settings.eveningStartHour(), 22);
        QCOMPARE(store.settings.eveningStartMinute(), 0);
        QCOMPARE(store.settings.eveningEndHour(), 1);
        QCOMPARE(store.settings.eveningEndMinute(), 0);

        // A time off the grid selects nothing; a slot then replaces hour and minute.
        store.settings.setMorningStartMinute(15);
        // The store was changed directly, to 7:15, so the pane is flushed before its widgets are
        // read.
        pane.flush();
        QCOMPARE(pane.morningStart()->currentIndex(), -1);
        // Only the signal is sent, with the combo still at -1. Index 13 must therefore be set by
        // the pane itself, and 6:30 must overwrite both the hour 7 and the minute 15.
        emit pane.morningStart()->activated(13);
        QCOMPARE(store.settings.morningStartHour(), 6);
        QCOMPARE(store.settings.morningStartMinute(), 30);
        QCOMPARE(pane.morningStart()->currentIndex(), 13);

        pane.commuteInterval()->setCurrentIndex(3);
        emit pane.commuteInterval()->activated(3);
        QCOMPARE(store.settings.commutePollingInterval(), 600.0);

        // Deselecting days one by one stops at the last one.
        store.settings.setCommuteDays({2, 3});
        pane.flush();
        QTest::mouseClick(pane.weekdayPicker()->chip(2), Qt::LeftButton);
        pane.flush();
        QCOMPARE(store.settings.commuteDays(), QSet<int>{3});
        QTest::mouseClick(pane.weekdayPicker()->chip(3), Qt::LeftButton);
        pane.flush();
        QCOMPARE(store.settings.commuteDays(), QSet<int>{3});
        // The store alone is not enough here: a click can flip a button's own checked state, so
        // the chip must also be seen to match the day that was kept.
        QVERIFY(pane.weekdayPicker()->chip(3)->isChecked());
        QVERIFY(!pane.weekdayPicker()->chip(2)->isChecked());
        // Qt numbers days from Monday as 1, one behind the chips, so chip 3 is Qt's day 2,
        // Tuesday.
        QCOMPARE(pane.weekdayPicker()->chip(3)->accessibleName(), QLocale().dayName(2, QLocale::LongFormat));

        // The estimate row comes and goes with the key.
        QVERIFY(pane.estimateRow()->isHidden());
        store.settings.setMapboxKey(QStringLiteral("pk.abc"), QStringLiteral("byok"));
        pane.flush();
        QVERIFY(!pane.estimateRow()->isHidden());
        QCOMPARE(pane.howOftenSection()->footer(), std::optional(ScheduleText::footerWithKey));
        // Compared with the pane's model instead of a literal, since the steps above have altered
        // the schedule.
        QCOMPARE(pane.estimateText()->text(), pane.model().estimate->text);
        store.settings.clearMapboxKey();
        pane.flush();
        QVERIFY(pane.estimateRow()->isHidden());
        QCOMPARE(pane.howOftenSection()->footer(), std::optional(ScheduleText::footerWithoutKey));
    }
};

// Supplies a main with the QApplication that widgets require. The moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(SchedulePaneTest)
#include "tst_schedulepane.moc"
