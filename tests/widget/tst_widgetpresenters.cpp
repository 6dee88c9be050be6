// The widget views' wording and colours, without drawing: capsule, hero, arrive-by and footer
// texts, the off-window day phrases, route and incident rows, the last-commute section and the
// chart's colours.

#include "ui/kit/Palette.h"
#include "widget/CommuteWidgetPreviewData.h"
#include "widget/views/CommuteBuildingBlocks.h"
#include "widget/views/CommuteChartView.h"
#include "widget/views/CommuteFamilyLayouts.h"
#include "widget/views/OffWindowView.h"
#include "widget/views/WidgetColors.h"

#include <QtTest>

#include <cmath>

using namespace tolvane;

// QTest columns and QFETCH carry values through Qt's meta-type system, so these types are
// registered for the data tables below; QList<StackItem> columns build on the first one.
Q_DECLARE_METATYPE(tolvane::StackItem)
Q_DECLARE_METATYPE(tolvane::TrafficMood)
Q_DECLARE_METATYPE(tolvane::IncidentSeverity)

namespace {

// The odd 50 seconds matter. 1700 s added to 07:42:50 gives 08:11:10, whereas dropping the seconds
// first would give 08:10:20, a minute early on the clock. They also show that the footer cuts down
// to 7:42 rather than rounding up to 7:43.
const QDateTime kAt(QDate(2025, 3, 4), QTime(7, 42, 50), Qt::UTC);
const QTimeZone kUtc(QByteArrayLiteral("UTC"));
// A fixed locale keeps the weekday names in the expected texts independent of the machine that
// runs the tests.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// Times are in seconds: the default baseline of 1680 is 28 minutes. Tests about delay vary the
// travel time against it, and tests about clocks pass their own `at`.
CommuteSample sample(double travelTime, double baseline = 1680, TrafficMood mood = TrafficMood::clear,
                     const QDateTime &at = kAt)
{
    return {at, travelTime, baseline, mood, QStringLiteral("via Main St")};
}

// Samples are kept in the order given, and the views treat the last one as the newest. The window
// stays at 07:12:50 to 09:42:50 on 4 March even when a test passes samples from another time, so
// its expectations must not rest on the window.
CommuteWindowRecord recordWith(QList<CommuteSample> samples)
{
    CommuteWindowRecord record;
    record.window = {CommuteWindowSlot::morning, kAt.addSecs(-1800), kAt.addSecs(7200)};
    record.pollingInterval = 180;
    record.samples = std::move(samples);
    return record;
}

// The tolerance is just above half an 8-bit colour step (1/510, about 0.00196), so a channel
// rounded to 8 bits still matches its decimal value. The colour must also be opaque, or the
// comparison fails even when red, green and blue agree.
bool sameRgb(const QColor &color, double red, double green, double blue)
{
    return std::abs(color.redF() - red) < 0.002 && std::abs(color.greenF() - green) < 0.002 &&
           std::abs(color.blueF() - blue) < 0.002 && color.alphaF() > 0.999;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot named with the suffix _data first
// fills the table for the slot of the same name. The test then runs once per row, and QFETCH looks
// columns up by name and type, so both must agree with addColumn.
class WidgetPresentersTest : public QObject {
    Q_OBJECT
private slots:
    // The delay is rounded to whole minutes, halves away from zero, before the wording is chosen.
    // Late starts at one rounded minute: 30 s is 0.5 and becomes 1. Ahead starts only at three:
    // -149 s is -2.48 and becomes -2, still on usual, while -150 s is -2.5 and becomes -3. From 60
    // minutes on, hours are split off and zero minutes are left out.
    void capsuleText_data()
    {
        QTest::addColumn<double>("delaySeconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("+30 s rounds up to a minute") << 30.0 << "+1 min vs usual";
        QTest::newRow("+29 s is on usual") << 29.0 << "right on usual";
        QTest::newRow("on the baseline") << 0.0 << "right on usual";
        QTest::newRow("-149 s is still on usual") << -149.0 << "right on usual";
        QTest::newRow("-150 s rounds away to three ahead") << -150.0 << "3 min ahead";
        QTest::newRow("+6 min") << 360.0 << "+6 min vs usual";
        QTest::newRow("exactly an hour late") << 3600.0 << "+1h vs usual";
        QTest::newRow("75 min late") << 4500.0 << "+1h 15m vs usual";
        QTest::newRow("two hours late") << 7200.0 << "+2h vs usual";
        QTest::newRow("65 min ahead") << -3900.0 << "1h 5m ahead";
    }
    void capsuleText()
    {
        QFETCH(double, delaySeconds);
        QFETCH(QString, expected);
        // The first sample is a decoy: 600 s against 1680 s would read as 18 min ahead, which no
        // row expects. Only the newest sample may decide the text.
        const CommuteWindowRecord record = recordWith({sample(600), sample(1680 + delaySeconds)});
        QCOMPARE(CommuteMoodCapsule::text(record), expected);
        QCOMPARE(LastCommuteSection::delay(record), expected);
    }

    // With no samples each presenter has its own fallback: placeholder text where the layout keeps
    // a place for it, and no value at all for the arrival time, the footer and the last commute's
    // delay. Note that the capsule says "waiting" here, although it shares its wording with the
    // delay once there is a sample.
    void recordWithoutSamples()
    {
        const CommuteWindowRecord record = recordWith({});
        QCOMPARE(CommuteMoodCapsule::text(record), QStringLiteral("waiting"));
        // The last member is true only for this placeholder; heroAndLastMinutes expects false for
        // real samples.
        QCOMPARE(CommuteHeroTime::texts(std::nullopt), (CommuteHeroTime::Texts{"\u2014", "min", true}));
        QCOMPARE(CommuteHeaderRow::arriveBy(record), std::nullopt);
        QCOMPARE(CommuteHeaderRow::arriveByText(record, kUtc), QStringLiteral("\u2014:\u2014\u2014"));
        QCOMPARE(CommuteFooterLabel::text(std::nullopt, kUtc), std::nullopt);
        QCOMPARE(LastCommuteSection::minutes(record), QStringLiteral("\u2014"));
        QCOMPARE(LastCommuteSection::delay(record), std::nullopt);
        // The unknown mood colours the capsule and the direction icon.
        QCOMPARE(WidgetColors::moodAccent(record), Palette::moodAccent(TrafficMood::unknown));
        QCOMPARE(WidgetColors::chartAccent(record, false), Palette::moodMark(TrafficMood::unknown));
    }

    // Minutes are rounded before the unit is picked. 3570 s is 59.5 minutes, becomes 60 and so
    // switches to hours; choosing the unit first would give "60 min". 3569 s is 59.48 and stays at
    // 59. In the hour form the minutes have two digits, as in 1:05.
    void heroAndLastMinutes_data()
    {
        QTest::addColumn<double>("travelTime");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("lastMinutes");
        QTest::newRow("59.5 min rounds to an hour") << 3570.0 << "1:00"
                                                    << "hr"
                                                    << "1:00 hr";
        QTest::newRow("just under") << 3569.0 << "59"
                                    << "min"
                                    << "59 min";
        QTest::newRow("34 min") << 2040.0 << "34"
                                << "min"
                                << "34 min";
        QTest::newRow("65 min") << 3900.0 << "1:05"
                                << "hr"
                                << "1:05 hr";
    }
    void heroAndLastMinutes()
    {
        QFETCH(double, travelTime);
        QFETCH(QString, value);
        QFETCH(QString, unit);
        QFETCH(QString, lastMinutes);
        QCOMPARE(CommuteHeroTime::texts(sample(travelTime)), (CommuteHeroTime::Texts{value, unit, false}));
        // The last-commute section shows the same value and unit as the hero, joined by a space,
        // so a change to the rounding of one has to be made in both.
        QCOMPARE(LastCommuteSection::minutes(recordWith({sample(travelTime)})), lastMinutes);
    }

    // The arrival time is the sample's time plus its travel time, shown in the given zone; the
    // footer shows the sample's time alone. The rows cover the 12-hour clock's special cases,
    // where the hours 0 and 12 both print as 12, and zones whose offset differs from UTC or
    // changes on the way.
    void arriveByAndFooter_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<double>("travelTime");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("arriveBy");
        QTest::addColumn<QString>("footer");
        QTest::newRow("07:42:50 + 1700 s arrives 08:11:10") << kAt << 1700.0 << "UTC"
                                                            << "8:11 AM"
                                                            << "Updated 7:42 AM";
        QTest::newRow("arriving five past midnight")
            << QDateTime(QDate(2025, 3, 4), QTime(23, 40), Qt::UTC) << 1500.0 << "UTC"
            << "12:05 AM"
            << "Updated 11:40 PM";
        QTest::newRow("arriving at noon")
            << QDateTime(QDate(2025, 3, 4), QTime(11, 30), Qt::UTC) << 1800.0 << "UTC"
            << "12:00 PM"
            << "Updated 11:30 AM";
        // Chicago is six hours behind UTC on this date, so the same instants as in the first row,
        // 07:42:50 and 08:11:10, read 1:42 and 2:11.
        QTest::newRow("the wall clock of the zone") << kAt << 1700.0 << "America/Chicago"
                                                    << "2:11 AM"
                                                    << "Updated 1:42 AM";
        // 00:50 UTC on the spring change is 01:50 CET; 40 minutes later the clocks show 03:30 CEST.
        QTest::newRow("across the spring change")
            << QDateTime(QDate(2025, 3, 30), QTime(0, 50), Qt::UTC) << 2400.0 << "Europe/Berlin"
            << "3:30 AM"
            << "Updated 1:50 AM";
    }
    void arriveByAndFooter()
    {
        QFETCH(QDateTime, at);
        QFETCH(double, travelTime);
        QFETCH(QString, zone);
        QFETCH(QString, arriveBy);
        QFETCH(QString, footer);
        // The named zones come from the time zone data available to Qt. Without an entry for the
        // name the zone is invalid and the row cannot give its expected clock time.
        const QTimeZone timeZone(zone.toUtf8());
        const CommuteWindowRecord record = recordWith({sample(travelTime, 1680, TrafficMood::clear, at)});
        QCOMPARE(CommuteHeaderRow::arriveByText(record, timeZone), arriveBy);
        QCOMPARE(CommuteFooterLabel::text(record.samples.last(), timeZone), footer);
    }

    // The day phrase depends on the number of calendar days between `now` and the start, both
    // taken in the given zone: 0 is today, 1 is tomorrow and the other differences tested give the
    // weekday. The slot picks the direction and the glyph: morning goes to work, evening goes
    // home.
    void offWindowTexts_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<CommuteWindowSlot>("slot");
        QTest::addColumn<QString>("startText");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("glyph");

        // Covers March 2025 only; the autumn row builds its October times itself.
        const auto utc = [](int day, int hour, int minute) {
            return QDateTime(QDate(2025, 3, day), QTime(hour, minute), Qt::UTC);
        };
        QTest::newRow("later today, to work")
            << "UTC" << utc(4, 5, 0) << utc(4, 7, 30) << CommuteWindowSlot::morning << "7:30 AM"
            << "today, to work"
            << "building.2";
        // Only 20 minutes pass, but the date changes, so counting elapsed hours would wrongly give
        // today.
        QTest::newRow("twenty minutes later, across midnight")
            << "UTC" << utc(4, 23, 50) << utc(5, 0, 10) << CommuteWindowSlot::morning << "12:10 AM"
            << "tomorrow, to work"
            << "building.2";
        QTest::newRow("an evening on the next day")
            << "UTC" << utc(4, 18, 0) << utc(5, 17, 0) << CommuteWindowSlot::evening << "5:00 PM"
            << "tomorrow, to home"
            << "house";
        QTest::newRow("three days ahead: the weekday")
            << "UTC" << utc(3, 9, 0) << utc(6, 7, 0) << CommuteWindowSlot::morning << "7:00 AM"
            << "Thursday, to work"
            << "building.2";
        // The gap is 36 h 5 min, which is one whole day of 24 hours but two calendar days.
        // Dividing elapsed time would say tomorrow; comparing dates gives Thursday.
        QTest::newRow("five past midnight")
            << "UTC" << utc(4, 12, 0) << utc(6, 0, 5) << CommuteWindowSlot::morning << "12:05 AM"
            << "Thursday, to work"
            << "building.2";
        // Berlin: midnight of 30 Mar (CET) to midnight of 31 Mar (CEST) is 23 hours, one calendar day.
        QTest::newRow("the short spring day: 23 hours to the next midnight is tomorrow")
            << "Europe/Berlin" << utc(29, 23, 0) << utc(30, 22, 0) << CommuteWindowSlot::morning << "12:00 AM"
            << "tomorrow, to work"
            << "building.2";
        // 26 Oct 00:10 CEST to 23:50 CET the same day is more than 24 hours but still today.
        QTest::newRow("the long autumn day: over 24 hours is still today")
            << "Europe/Berlin" << QDateTime(QDate(2025, 10, 25), QTime(22, 10), Qt::UTC)
            << QDateTime(QDate(2025, 10, 26), QTime(22, 50), Qt::UTC) << CommuteWindowSlot::evening
            << "11:50 PM"
            << "today, to home"
            << "house";
        // In Chicago `now` is 21:00 on 3 March and the start 07:00 on 4 March. In UTC both fall on
        // 4 March, so comparing UTC dates would say today.
        QTest::newRow("the zone decides the day")
            << "America/Chicago" << utc(4, 3, 0) << utc(4, 13, 0) << CommuteWindowSlot::morning << "7:00 AM"
            << "tomorrow, to work"
            << "building.2";
        // The difference is -1 day, which must not be folded into today or tomorrow.
        QTest::newRow("a start before now reads as a weekday")
            << "UTC" << utc(4, 12, 0) << utc(3, 7, 0) << CommuteWindowSlot::morning << "7:00 AM"
            << "Monday, to work"
            << "building.2";
    }
    void offWindowTexts()
    {
        QFETCH(QString, zone);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, start);
        QFETCH(CommuteWindowSlot, slot);
        QFETCH(QString, startText);
        QFETCH(QString, subtitle);
        QFETCH(QString, glyph);
        const QTimeZone timeZone(zone.toUtf8());
        const CommuteWindow window{slot, start, start.addSecs(3600)};
        // Unlike the start text and the glyph, which need only the window, the subtitle is asked
        // of a view because it compares the start with the view's `now`.
        const OffWindowView view{window, std::nullopt, now, WidgetFamily::systemMedium};
        QCOMPARE(OffWindowView::startText(window, timeZone), startText);
        QCOMPARE(view.subtitle(window, kEnglish, timeZone), subtitle);
        QCOMPARE(OffWindowView::glyph(window), glyph);
    }

    // Without a next window the glyph falls back to the morning one. The message appears when
    // there is also no last commute; a last record is enough to suppress it, even one without
    // samples.
    void offWindowWithoutNext()
    {
        QCOMPARE(OffWindowView::glyph(std::nullopt), QStringLiteral("building.2"));
        // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so
        // the commas inside would split the macro's argument.
        QVERIFY((OffWindowView{std::nullopt, std::nullopt, kAt, WidgetFamily::systemSmall}.showsMessage()));
        QVERIFY(
            !(OffWindowView{std::nullopt, recordWith({}), kAt, WidgetFamily::systemSmall}.showsMessage()));
        QCOMPARE(CommuteMessageView::noCommuteScheduled(),
                 (CommuteMessageView{"calendar", "No commute scheduled",
                                     "Pick your commute days in Tolvane to see the next window."}));
        QCOMPARE(CommuteMessageView::notConfigured(),
                 (CommuteMessageView{"mappin.and.ellipse", "Open Tolvane",
                                     "Set your addresses to start tracking the commute."}));
    }

    // Route rows round halves up, so 89 s is 1 min and 90 s is 2 min, and they write hours as "1h
    // 5m", not in the hero's "1:05" form.
    void routeTexts_data()
    {
        QTest::addColumn<double>("travelTime");
        QTest::addColumn<QString>("expected");
        QTest::newRow("65 min") << 3900.0 << "1h 5m";
        QTest::newRow("120 min") << 7200.0 << "2h";
        QTest::newRow("59 min") << 3540.0 << "59 min";
        QTest::newRow("89 s") << 89.0 << "1 min";
        QTest::newRow("90 s") << 90.0 << "2 min";
    }
    void routeTexts()
    {
        QFETCH(double, travelTime);
        QFETCH(QString, expected);
        // 999 s would read as 17 min, which no row expects, so a mix-up of the two numbers would
        // fail.
        QCOMPARE(CommuteRowsCard::routeTimeText({QStringLiteral("via Elm"), travelTime, 999}), expected);
    }

    // An incident shows its detail and falls back to its heading when the detail is empty. The
    // record then passes through four states: nothing, alternates only, both, incidents only. The
    // card needs at least one of the two lists, and the divider needs both, since it separates
    // them.
    void rowsCard()
    {
        const IncidentSummary withDetail{"ACCIDENT", "Collision near Exit 14", IncidentSeverity::major,
                                         "car.side"};
        const IncidentSummary bare{"ROAD CLOSED", "", IncidentSeverity::severe, "xmark.circle"};
        QCOMPARE(CommuteRowsCard::incidentText(withDetail), QStringLiteral("Collision near Exit 14"));
        QCOMPARE(CommuteRowsCard::incidentText(bare), QStringLiteral("ROAD CLOSED"));

        CommuteWindowRecord record = recordWith({sample(1800)});
        QVERIFY(!CommuteRowsCard::isShown(record));
        record.alternates = {{QStringLiteral("via Elm"), 2000, 100}};
        QVERIFY(CommuteRowsCard::isShown(record));
        QVERIFY(!CommuteRowsCard::showsDivider(record));
        record.incidents = {bare};
        QVERIFY(CommuteRowsCard::showsDivider(record));
        record.alternates.clear();
        QVERIFY(CommuteRowsCard::isShown(record));
        QVERIFY(!CommuteRowsCard::showsDivider(record));
    }

    void incidentColours_data()
    {
        QTest::addColumn<IncidentSeverity>("severity");
        QTest::addColumn<double>("red");
        QTest::addColumn<double>("green");
        QTest::addColumn<double>("blue");
        QTest::newRow("minor") << IncidentSeverity::minor << 0.96 << 0.62 << 0.04;
        QTest::newRow("major") << IncidentSeverity::major << 0.96 << 0.44 << 0.10;
        QTest::newRow("severe") << IncidentSeverity::severe << 0.90 << 0.25 << 0.20;
    }
    void incidentColours()
    {
        QFETCH(IncidentSeverity, severity);
        QFETCH(double, red);
        QFETCH(double, green);
        QFETCH(double, blue);
        // Incident colours are single opaque colours, not dark and light pairs like the chart
        // accent.
        QVERIFY(sameRgb(WidgetColors::incident(severity), red, green, blue));
    }

    // A live chart takes its colour from the mood, with separate values for dark and light
    // schemes. A historical one ignores the mood and uses the secondary label colour at reduced
    // opacity, 0.75 in dark and 0.65 in light.
    void chartAccent_data()
    {
        QTest::addColumn<TrafficMood>("mood");
        QTest::addColumn<bool>("historical");
        QTest::addColumn<QColor>("dark");
        QTest::addColumn<QColor>("light");
        const AdaptiveColor secondary = Palette::secondaryLabel();
        const auto rgb = [](double r, double g, double b) {
            return QColor::fromRgbF(float(r), float(g), float(b));
        };
        QTest::newRow("live moderate")
            << TrafficMood::moderate << false << rgb(0.98, 0.75, 0.14) << rgb(0.85, 0.47, 0.02);
        QTest::newRow("live clear") << TrafficMood::clear << false << rgb(0.29, 0.68, 0.5)
                                    << rgb(0.09, 0.64, 0.29);
        QTest::newRow("live heavy") << TrafficMood::heavy << false << rgb(0.97, 0.44, 0.44)
                                    << rgb(0.86, 0.15, 0.15);
        QTest::newRow("an earlier heavy window is grey")
            << TrafficMood::heavy << true << AdaptiveColor::withAlpha(secondary.dark, 0.75)
            << AdaptiveColor::withAlpha(secondary.light, 0.65);
    }
    void chartAccent()
    {
        QFETCH(TrafficMood, mood);
        QFETCH(bool, historical);
        QFETCH(QColor, dark);
        QFETCH(QColor, light);
        // Earlier samples' moods do not matter: the newest decides.
        const CommuteWindowRecord record =
            recordWith({sample(1700, 1680, TrafficMood::clear), sample(2400, 1680, mood, kAt.addSecs(180))});
        const AdaptiveColor accent = WidgetColors::chartAccent(record, historical);
        // Comparing the packed 8-bit values hides differences in how the decimals were stored, yet
        // still includes alpha, which the grey row depends on.
        QCOMPARE(accent.dark.rgba(), dark.rgba());
        QCOMPARE(accent.light.rgba(), light.rgba());
    }

    // The capsule has one accent for both schemes: heavy is the 0.97, 0.44, 0.44 that the chart
    // uses only in dark, where its light value is 0.86, 0.15, 0.15.
    void capsuleKeepsTheAccentInBothSchemes()
    {
        const CommuteWindowRecord record = recordWith({sample(2400, 1680, TrafficMood::heavy)});
        QVERIFY(sameRgb(WidgetColors::moodAccent(record), 0.97, 0.44, 0.44));
        QCOMPARE(WidgetColors::moodText(record), Palette::moodText(TrafficMood::heavy));
    }

    void lastCommuteTitle()
    {
        const CommuteWindowRecord preview = CommuteWidgetPreviewData::record();
        QCOMPARE(LastCommuteSection::title(preview, kEnglish, kUtc), QStringLiteral("LAST \u00b7 WED PM"));
        // Only the weekday follows the zone. Tokyo is nine hours ahead, so a UTC Wednesday that is
        // already Thursday there lies between 00:00 and 08:59 on its clock. The PM therefore
        // cannot come from the local hour.
        QCOMPARE(LastCommuteSection::title(preview, kEnglish, QTimeZone(QByteArrayLiteral("Asia/Tokyo"))),
                 QStringLiteral("LAST \u00b7 THU PM"));
    }

    // Chart labels cut off the fraction, so 25.9 gives 25, unlike the rounded minutes elsewhere. A
    // value that is not a number gives an empty label.
    void chartLabelsAndSkeleton()
    {
        QCOMPARE(CommuteChartView::minutesLabel(25.9), QStringLiteral("25"));
        QCOMPARE(CommuteChartView::minutesLabel(40), QStringLiteral("40"));
        QCOMPARE(CommuteChartView::minutesLabel(std::nan("")), QString());
        // 62 points: 15.5 points between neighbouring lines, the group centred.
        const QList<double> tops = CommuteChartSkeleton::lineTops(62);
        // QCOMPARE leaves the test on failure, so this check must stay ahead of the indexing
        // below.
        QCOMPARE(tops.size(), 3);
        // Each line is 1 point high, hence the + 1 to reach its lower edge. Three lines and two
        // gaps take 3 + 31 = 34 points, leaving 14 above and below: the tops are 14, 30.5 and 47.
        QCOMPARE(tops[1] - (tops[0] + 1), 15.5);
        QCOMPARE(tops[2] - (tops[1] + 1), 15.5);
        QCOMPARE(tops[0], 62 - (tops[2] + 1));
    }

    // A StackItem holds its minimum height, whether it is flexible and its upper limit. Fixed
    // heights and the 4-point gaps are taken off first and flexible items share the rest. In the
    // first row, 100 - 3 * 4 - 30 leaves 58, so each spacer gets 29.
    void stackHeights_data()
    {
        QTest::addColumn<QList<StackItem>>("items");
        QTest::addColumn<double>("available");
        QTest::addColumn<QList<double>>("expected");
        const double unlimited = std::numeric_limits<double>::infinity();
        QTest::newRow("two spacers share the rest")
            << QList<StackItem>{{10}, {2, true, unlimited}, {20}, {2, true, unlimited}} << 100.0
            << QList<double>{10, 29, 20, 29};
        // Two gaps and the fixed 10 leave 82. An even share would be 41, but the second item stops
        // at 20, and its unused part goes to the third: 82 - 20 = 62.
        QTest::newRow("a capped item leaves the rest to the others")
            << QList<StackItem>{{10}, {0, true, 20}, {2, true, unlimited}} << 100.0
            << QList<double>{10, 20, 62};
        // The fixed items and gaps already need 118 of the 100 points. Nothing shrinks below its
        // minimum, so the result overflows at 120 with gaps.
        QTest::newRow("short of room: flexible items keep their minimum")
            << QList<StackItem>{{80}, {2, true, unlimited}, {30}} << 100.0 << QList<double>{80, 2, 30};
        // StackItem::spacer ranks behind other flexible items, whatever their order in the list.
        // Of the 82 free points the chart takes its limit of 20 first and the spacer gets 62; in
        // the next row the chart has no limit, so the spacer keeps only its minimum of 2.
        QTest::newRow("a spacer takes what the chart leaves")
            << QList<StackItem>{{10}, StackItem::spacer(2), StackItem::flexibleUpTo(0, 20)} << 100.0
            << QList<double>{10, 62, 20};
        QTest::newRow("a spacer yields to an unlimited chart")
            << QList<StackItem>{{10}, StackItem::spacer(2), StackItem::flexibleUpTo(0, unlimited)} << 100.0
            << QList<double>{10, 2, 80};
        // Nothing can absorb the surplus: 10 + 4 + 50 uses 64 of the 200 points, and the heights
        // are not stretched to fill it.
        QTest::newRow("only capped items: the stack ends early")
            << QList<StackItem>{{10}, {0, true, 50}} << 200.0 << QList<double>{10, 50};
    }
    void stackHeights()
    {
        QFETCH(QList<StackItem>, items);
        QFETCH(double, available);
        QFETCH(QList<double>, expected);
        // The namespace is required, because inside this class the plain name finds the test slot
        // instead of the function. The returned heights leave out the spacing of 4.
        QCOMPARE(tolvane::stackHeights(items, 4, available), expected);
    }
};

// Supplies main() with the application object and runs the slots. The .moc include after it is
// needed because a class with Q_OBJECT is defined in this source file rather than in a header.
QTEST_MAIN(WidgetPresentersTest)
#include "tst_widgetpresenters.moc"
