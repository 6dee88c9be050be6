/*
 * Pins down the text that DurationFormat produces and the rules of the small model types around
 * it: direction and slot raw values, window equality, window JSON and the overridable DevClock.
 * Formatting and refusal cases are tables whose rows Qt passes one at a time to the slot of the
 * same name. The JSON tests write a window and read it back, or feed altered JSON to `fromJson`
 * and check which key is blamed. Two tests change process-wide state, the default locale and the
 * clock override, and put it back so that later tests start from the usual values.
 */
#include "model/CommuteDirection.h"
#include "model/CommuteWindow.h"
#include "model/CommuteWindowSlot.h"
#include "model/DevClock.h"
#include "model/DurationFormat.h"

#include <QJsonDocument>
#include <QtTest>

#include <limits>

using namespace tolvane;

class DurationFormatTest : public QObject {
    Q_OBJECT
private slots:
    void formats_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("compact");
        QTest::addColumn<QString>("readable");
        QTest::addColumn<QString>("heroValue");
        QTest::addColumn<QString>("heroUnit");
        QTest::newRow("zero") << 0 << "0m" << "0 min" << "0" << "min";
        QTest::newRow("one") << 1 << "1m" << "1 min" << "1" << "min";
        QTest::newRow("45") << 45 << "45m" << "45 min" << "45" << "min";
        QTest::newRow("59") << 59 << "59m" << "59 min" << "59" << "min";
        // From 60 minutes on the text splits into hours and minutes. The compact and readable
        // forms drop a zero remainder, while the hero value keeps it as two digits: 60 gives "1h"
        // but "1:00".
        QTest::newRow("60") << 60 << "1h" << "1h" << "1:00" << "hr";
        QTest::newRow("61") << 61 << "1h1m" << "1h 1m" << "1:01" << "hr";
        // Only the hero value pads the minutes: 65 is "1h5m" in compact form and "1:05" as hero.
        QTest::newRow("65") << 65 << "1h5m" << "1h 5m" << "1:05" << "hr";
        QTest::newRow("75") << 75 << "1h15m" << "1h 15m" << "1:15" << "hr";
        QTest::newRow("95") << 95 << "1h35m" << "1h 35m" << "1:35" << "hr";
        QTest::newRow("119") << 119 << "1h59m" << "1h 59m" << "1:59" << "hr";
        QTest::newRow("120") << 120 << "2h" << "2h" << "2:00" << "hr";
        QTest::newRow("125") << 125 << "2h5m" << "2h 5m" << "2:05" << "hr";
        QTest::newRow("600") << 600 << "10h" << "10h" << "10:00" << "hr";
        QTest::newRow("605") << 605 << "10h5m" << "10h 5m" << "10:05" << "hr";
        // Hours don't roll over into days: 1500 / 60 is 25.
        QTest::newRow("1500") << 1500 << "25h" << "25h" << "25:00" << "hr";
        // Negative values stay in plain minutes however large they are, so -125 isn't split into
        // hours.
        QTest::newRow("minus 3") << -3 << "-3m" << "-3 min" << "-3" << "min";
        QTest::newRow("minus 60") << -60 << "-60m" << "-60 min" << "-60" << "min";
        QTest::newRow("minus 125") << -125 << "-125m" << "-125 min" << "-125" << "min";
        // 35791394 * 60 is 2147483640, which leaves 7 minutes. The hour count is neither shortened
        // nor grouped with separators.
        QTest::newRow("int max") << std::numeric_limits<int>::max() << "35791394h7m" << "35791394h 7m"
                                 << "35791394:07" << "hr";
        // This value has no positive counterpart in int, so formatting that first negated it would
        // overflow.
        QTest::newRow("int min") << std::numeric_limits<int>::min() << "-2147483648m" << "-2147483648 min"
                                 << "-2147483648" << "min";
    }
    void formats()
    {
        QFETCH(int, minutes);
        QFETCH(QString, compact);
        QFETCH(QString, readable);
        QFETCH(QString, heroValue);
        QFETCH(QString, heroUnit);
        QCOMPARE(DurationFormat::compact(minutes), compact);
        QCOMPARE(DurationFormat::readable(minutes), readable);
        const DurationFormat::HeroText hero = DurationFormat::hero(minutes);
        QCOMPARE(hero.value, heroValue);
        QCOMPARE(hero.unit, heroUnit);
    }

    void customUnits()
    {
        // The first string is the unit used below an hour, and the second joins hours to minutes.
        // At 90 minutes the custom unit no longer appears, and at 180 there is no remainder, so
        // the separator is left out too.
        QCOMPARE(DurationFormat::format(42, QStringLiteral(" minutes"), QStringLiteral(", ")), "42 minutes");
        QCOMPARE(DurationFormat::format(90, QStringLiteral(" minutes"), QStringLiteral(", ")), "1h, 30m");
        QCOMPARE(DurationFormat::format(180, QStringLiteral(" minutes"), QStringLiteral(", ")), "3h");
    }

    void clock_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("text");
        // Hour 0 is shown as 12 AM and hour 12 as 12 PM; from 13 on, 12 is subtracted. Minutes are
        // padded to two digits but hours are not, so 13:07 becomes "1:07 PM".
        QTest::newRow("midnight") << 0 << 5 << "12:05 AM";
        QTest::newRow("midnight sharp") << 0 << 0 << "12:00 AM";
        QTest::newRow("morning") << 9 << 30 << "9:30 AM";
        QTest::newRow("before noon") << 11 << 59 << "11:59 AM";
        QTest::newRow("noon") << 12 << 0 << "12:00 PM";
        QTest::newRow("afternoon") << 13 << 7 << "1:07 PM";
        QTest::newRow("evening") << 23 << 59 << "11:59 PM";
    }
    void clock()
    {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(QString, text);
        QCOMPARE(DurationFormat::clock(hour, minute), text);
    }

    void clockIgnoresLocale()
    {
        // A default-constructed QLocale picks up the current default, which makes it the value to
        // restore.
        const QLocale previous;
        // This locale writes numbers with its own digits, so any locale-aware number or AM/PM text
        // would change the result.
        QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
        const QString text = DurationFormat::clock(21, 5) + DurationFormat::readable(1234);
        // The default is restored before the comparison because a failing QCOMPARE returns at once
        // and would leave the locale changed for the following tests.
        QLocale::setDefault(previous);
        // The two texts are joined without a space; 1234 minutes are 20 * 60 + 34.
        QCOMPARE(text, "9:05 PM20h 34m");
    }

    void roundedMinutes_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("minutes");
        QTest::newRow("zero") << 0.0 << 0;
        // 89.9 / 60 is just under 1.5 and rounds down to 1, while 90 / 60 is exactly 1.5 and gives
        // 2.
        QTest::newRow("below half") << 89.9 << 1;
        QTest::newRow("half rounds up") << 90.0 << 2;
        QTest::newRow("95 s") << 95.0 << 2;
        QTest::newRow("29 s") << 29.0 << 0;
        QTest::newRow("30 s") << 30.0 << 1;
        // -1.5 becomes -2, mirroring the positive half rather than rounding up to -1.
        QTest::newRow("negative half away from zero") << -90.0 << -2;
        QTest::newRow("5400 s") << 5400.0 << 90;
        // Converting NaN or an infinity straight to int is undefined in C++, so these need defined
        // results: NaN gives 0 and the infinities give the ends of the int range.
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 0;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << std::numeric_limits<int>::max();
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << std::numeric_limits<int>::min();
    }
    void roundedMinutes()
    {
        QFETCH(double, seconds);
        QFETCH(int, minutes);
        QCOMPARE(DurationFormat::roundedMinutes(seconds), minutes);
    }

    void directionsAndSlots()
    {
        QCOMPARE(rawValue(CommuteDirection::toWork), "toWork");
        QCOMPARE(rawValue(CommuteDirection::toHome), "toHome");
        QCOMPARE(allCases<CommuteDirection>().front(), CommuteDirection::toWork);
        QCOMPARE(fromRawValue<CommuteDirection>(u"toHome"), CommuteDirection::toHome);
        // Raw values are matched with exact case, so a stored value in other capitals gives no
        // result rather than a near match.
        QVERIFY(!fromRawValue<CommuteDirection>(u"tohome"));
        QCOMPARE(rawValue(CommuteWindowSlot::morning), "morning");
        QCOMPARE(rawValue(CommuteWindowSlot::evening), "evening");
        QVERIFY(!fromRawValue<CommuteWindowSlot>(u"Morning"));
        // The hash follows the raw text: with the same seed it equals the hash of that string.
        QCOMPARE(qHash(CommuteDirection::toWork, 7), qHash(QStringLiteral("toWork"), 7));
    }

    void windowEquality()
    {
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1741503600, Qt::UTC);
        const CommuteWindow window{CommuteWindowSlot::morning, start, start.addSecs(7200)};
        CommuteWindow other = window;
        QVERIFY(other == window);
        // A difference of one second in a single field is enough. `other` is reset from `window`
        // before each later change, so every check varies one field alone.
        other.end = start.addSecs(7201);
        QVERIFY(other != window);
        other = window;
        other.slot = CommuteWindowSlot::evening;
        QVERIFY(other != window);
        // The same instant seen in another zone is the same window.
        other = window;
        other.start = start.toTimeZone(QTimeZone("Europe/Helsinki"));
        QVERIFY(other == window);
    }

    void windowJsonRoundTrip()
    {
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1741503600, Qt::UTC);
        const CommuteWindow window{CommuteWindowSlot::evening, start, start.addSecs(5400)};
        // Times are written in UTC with a "Z" and no fraction: 5400 seconds after 07:00 is 08:30.
        const QJsonObject object = window.toJson();
        QCOMPARE(object.value("slot").toString(), QStringLiteral("evening"));
        QCOMPARE(object.value("start").toString(), QStringLiteral("2025-03-09T07:00:00Z"));
        QCOMPARE(object.value("end").toString(), QStringLiteral("2025-03-09T08:30:00Z"));
        QCOMPARE(CommuteWindow::fromJson(object), window);
    }

    void windowWrittenInWholeSeconds()
    {
        // The extra 250 ms are lost on writing, so the reread start is the whole second and the
        // window no longer equals the one written. Code that compares a stored window with one in
        // memory needs whole seconds for them to match.
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(1741503600250, Qt::UTC);
        const CommuteWindow window{CommuteWindowSlot::morning, start, start.addSecs(60)};
        const Decoded<CommuteWindow> reread = CommuteWindow::fromJson(window.toJson());
        QVERIFY(reread.has_value());
        QCOMPARE(reread->start, QDateTime::fromSecsSinceEpoch(1741503600, Qt::UTC));
        QVERIFY(*reread != window);
    }

    void windowRefusals_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("key");
        // An empty key marks a row that must decode. The unknown "extra" member is ignored, not
        // refused.
        QTest::newRow("valid")
            << R"({"slot":"morning","start":"2025-03-09T07:00:00Z","end":"2025-03-09T09:00:00Z","extra":1})" << "";
        QTest::newRow("slot in other case")
            << R"({"slot":"Morning","start":"2025-03-09T07:00:00Z","end":"2025-03-09T09:00:00Z"})" << "slot";
        QTest::newRow("unknown slot")
            << R"({"slot":"noon","start":"2025-03-09T07:00:00Z","end":"2025-03-09T09:00:00Z"})" << "slot";
        // A missing slot and an unknown one are blamed on the same key.
        QTest::newRow("missing slot") << R"({"start":"2025-03-09T07:00:00Z","end":"2025-03-09T09:00:00Z"})"
                                      << "slot";
        QTest::newRow("missing start") << R"({"slot":"morning","end":"2025-03-09T09:00:00Z"})" << "start";
        QTest::newRow("missing end") << R"({"slot":"morning","start":"2025-03-09T07:00:00Z"})" << "end";
        QTest::newRow("null end")
            << R"({"slot":"morning","start":"2025-03-09T07:00:00Z","end":null})" << "end";
        // A fraction is refused on reading, although writing a window with one succeeds by
        // dropping it.
        QTest::newRow("fractional start")
            << R"({"slot":"morning","start":"2025-03-09T07:00:00.5Z","end":"2025-03-09T09:00:00Z"})" << "start";
        // Only the "Z" form is accepted, even though an offset would name an exact instant.
        QTest::newRow("offset end")
            << R"({"slot":"morning","start":"2025-03-09T07:00:00Z","end":"2025-03-09T09:00:00+01:00"})" << "end";
        QTest::newRow("start as number")
            << R"({"slot":"morning","start":1741503600,"end":"2025-03-09T09:00:00Z"})" << "start";
    }
    void windowRefusals()
    {
        QFETCH(QString, json);
        QFETCH(QString, key);
        const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
        // A slip in a row's JSON would parse to an empty object, which could then be refused for
        // the wrong reason.
        QVERIFY(!object.isEmpty());
        const Decoded<CommuteWindow> window = CommuteWindow::fromJson(object);
        if (key.isEmpty()) {
            QVERIFY(window.has_value());
            return;
        }
        QVERIFY(!window.has_value());
        QCOMPARE(window.error().key, key);
    }

    void devClock()
    {
        const QDateTime real = QDateTime::fromSecsSinceEpoch(1741503600, Qt::UTC);
        QVERIFY(!DevClock::override());
        QCOMPARE(DevClock::now(real), real);
        // The pinned time is an hour before the real one, so the two results can't be confused.
        const QDateTime pinned = real.addSecs(-3600);
        DevClock::setOverride(pinned);
        QCOMPARE(DevClock::override(), pinned);
        QCOMPARE(DevClock::now(real), pinned);
        // The override is held statically and outlasts this test, so it is cleared here. Without
        // one, `now` returns the time it was given.
        DevClock::setOverride(std::nullopt);
        QCOMPARE(DevClock::now(real), real);
    }
};

QTEST_GUILESS_MAIN(DurationFormatTest)
#include "tst_durationformat.moc"
