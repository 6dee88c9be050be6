/*
 * Checks the conversions between values and text or clock time that must be exact: shortest
 * decimals, ISO dates in UTC, and local wall times around clock changes. Dates are tested in both
 * directions, and valid input must come back as the same text. The local-time tests state their
 * expected instants through formatIsoDate(), so they rely on the writer that the earlier slots
 * check. Input outside the accepted range gives an empty or invalid result, or false from the
 * buffer writer.
 */
#include "model/DecimalText.h"
#include "model/IsoDate.h"
#include "model/LocalTime.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace tolvane;

class TimeTextTest : public QObject {
    Q_OBJECT
private slots:
    void decimal_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 48.0 << "48.0";
        QTest::newRow("negative whole") << -84.0 << "-84.0";
        QTest::newRow("five") << 5.0 << "5.0";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("negative zero") << -0.0 << "-0.0";
        // Small values switch to an exponent between 0.0001 and 0.00001, and large ones somewhere
        // between 123456789 and 1e16. Whole numbers in fixed form keep ".0", while the exponent
        // form goes without it and has at least two exponent digits.
        QTest::newRow("small fixed") << 0.0001 << "0.0001";
        QTest::newRow("small exponent") << 0.00001 << "1e-05";
        QTest::newRow("small mantissa") << 0.000015 << "1.5e-05";
        QTest::newRow("latitude") << 52.52 << "52.52";
        QTest::newRow("longitude") << 13.405 << "13.405";
        // The sum is not the double nearest to 0.3, so it takes 17 digits to tell them apart.
        // Cutting it to 0.3 would read back as another value.
        QTest::newRow("long fraction") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("large fixed") << 123456789.0 << "123456789.0";
        QTest::newRow("large exponent") << 1e16 << "1e+16";
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "nan";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "inf";
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << "-inf";
    }
    void decimal()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(shortestDecimalText(value), text);
        // Infinities and NaN are held to their text alone; finite values must also be readable as
        // the number they came from.
        if (std::isfinite(value))
            QCOMPARE(text.toDouble(), value); // round trip
    }

    void isoRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("epochSeconds");
        QTest::newRow("plain") << "2025-03-09T07:00:00Z" << true << qint64(1741503600);
        QTest::newRow("epoch") << "1970-01-01T00:00:00Z" << true << qint64(0);
        QTest::newRow("leap day") << "2024-02-29T23:59:59Z" << true << qint64(1709251199);
        // The one accepted form is yyyy-MM-ddTHH:mm:ssZ with capital letters. Fractions, offsets
        // and a missing zone are refused even though ISO 8601 allows them. The 0 in refused rows
        // is a filler that isoRead() does not compare.
        QTest::newRow("fraction") << "2025-03-09T07:00:00.5Z" << false << qint64(0);
        QTest::newRow("offset") << "2025-03-09T07:00:00+01:00" << false << qint64(0);
        QTest::newRow("no zone") << "2025-03-09T07:00:00" << false << qint64(0);
        QTest::newRow("lower z") << "2025-03-09T07:00:00z" << false << qint64(0);
        QTest::newRow("lower t") << "2025-03-09t07:00:00Z" << false << qint64(0);
        QTest::newRow("space") << "2025-03-09 07:00:00Z" << false << qint64(0);
        QTest::newRow("month 13") << "2025-13-09T07:00:00Z" << false << qint64(0);
        QTest::newRow("not a leap day") << "2025-02-29T07:00:00Z" << false << qint64(0);
        QTest::newRow("hour 24") << "2025-03-09T24:00:00Z" << false << qint64(0);
        QTest::newRow("second 60") << "2025-03-09T07:00:60Z" << false << qint64(0);
        // U+0661 is a digit by its Unicode category, so a general digit test would let it through.
        // ASCII digits are required.
        QTest::newRow("arabic-indic digit") << QString::fromUtf8("2025-03-09T07:00:0\u0661Z") << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("trailing space") << "2025-03-09T07:00:00Z " << false << qint64(0);
    }
    void isoRead()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, epochSeconds);
        const auto parsed = parseIsoDate(text);
        QCOMPARE(parsed.has_value(), valid);
        if (valid) {
            QCOMPARE(parsed->toSecsSinceEpoch(), epochSeconds);
            QCOMPARE(formatIsoDate(*parsed), text);
        }
    }

    void isoWriteDropsFractionsAndZone()
    {
        // The 999 ms are cut off, not rounded up to the next second. Helsinki is two hours ahead
        // on this date, so its 09:00 is written as 07:00 in UTC.
        const QDateTime withMs = QDateTime::fromMSecsSinceEpoch(1741503600999, QTimeZone("Europe/Helsinki"));
        QCOMPARE(formatIsoDate(withMs), QStringLiteral("2025-03-09T07:00:00Z"));
    }

    // The fixed-width writer against QDateTime's own calendar, over four centuries (leap rules of
    // 1700, 1900, 2000, 2100) and both sides of the epoch, at a second that walks through the day.
    void isoWriterFollowsTheCalendar()
    {
        const qint64 first = QDateTime(QDate(1690, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
        const qint64 last = QDateTime(QDate(2110, 12, 31), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
        // Exactly the length of the text, with no room for a terminating zero. Reading it back
        // therefore needs the length passed along, as fromLatin1() gets it below.
        char text[kIsoDateLength];
        qint64 secondOfDay = 0;
        for (qint64 day = first; day <= last; day += 86400) {
            // 4099 shares no factor with 86400, so the walk reaches every second of the day before
            // one repeats. The first day is tested at 01:08:19. The range has more than 150000
            // days, enough for the full cycle of 86400 steps.
            secondOfDay = (secondOfDay + 4099) % 86400;
            const QDateTime instant = QDateTime::fromSecsSinceEpoch(day + secondOfDay, Qt::UTC);
            QVERIFY(writeIsoDate(instant, text));
            const QString expected = instant.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"));
            QCOMPARE(QString::fromLatin1(text, kIsoDateLength), expected);
        }
    }

    void isoWriterEdges_data()
    {
        QTest::addColumn<QDateTime>("instant");
        QTest::addColumn<QString>("text"); // empty: refused
        QTest::newRow("epoch") << QDateTime::fromMSecsSinceEpoch(0, Qt::UTC) << "1970-01-01T00:00:00Z";
        // Rounding must go down, not toward zero: -500 ms belongs to the last second of 1969, and
        // plain integer division would give the epoch itself.
        QTest::newRow("half a second before the epoch rounds down")
            << QDateTime::fromMSecsSinceEpoch(-500, Qt::UTC) << "1969-12-31T23:59:59Z";
        QTest::newRow("first writable")
            << QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC) << "0001-01-01T00:00:00Z";
        // The year has four digits, so years 1 to 9999 can be written. The 999 ms must not carry
        // this instant over into year 10000.
        QTest::newRow("last writable")
            << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC) << "9999-12-31T23:59:59Z";
        QTest::newRow("year 10000") << QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC) << "";
        // Qt's calendar has no year 0, so year -1 is the one directly before year 1.
        QTest::newRow("1 BC") << QDateTime(QDate(-1, 12, 31), QTime(23, 59), Qt::UTC) << "";
        QTest::newRow("invalid") << QDateTime() << "";
        QTest::newRow("other zone") << QDateTime(QDate(2025, 3, 9), QTime(9, 0), QTimeZone("Europe/Helsinki"))
                                    << "2025-03-09T07:00:00Z";
    }
    void isoWriterEdges()
    {
        QFETCH(QDateTime, instant);
        QFETCH(QString, text);
        char out[kIsoDateLength];
        // The buffer is read only when the writer reports success; after a refusal its contents
        // are not examined.
        QCOMPARE(writeIsoDate(instant, out), !text.isEmpty());
        if (!text.isEmpty()) {
            QCOMPARE(QString::fromLatin1(out, kIsoDateLength), text);
            QCOMPARE(formatIsoDate(instant), text);
        }
    }

    void localTime_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("utc");
        QTest::addColumn<QTime>("wall");

        // Skipped wall times move to the moment the clocks jumped.
        QTest::newRow("NY spring gap") << QByteArray("America/New_York") << QDate(2025, 3, 9) << QTime(2, 30)
                                       << "2025-03-09T07:00:00Z" << QTime(3, 0);
        QTest::newRow("NY spring gap start") << QByteArray("America/New_York") << QDate(2025, 3, 9) << QTime(2, 0)
                                             << "2025-03-09T07:00:00Z" << QTime(3, 0);
        QTest::newRow("NY after gap") << QByteArray("America/New_York") << QDate(2025, 3, 9) << QTime(3, 0)
                                      << "2025-03-09T07:00:00Z" << QTime(3, 0);
        QTest::newRow("NY before gap") << QByteArray("America/New_York") << QDate(2025, 3, 9) << QTime(1, 59, 59)
                                       << "2025-03-09T06:59:59Z" << QTime(1, 59, 59);
        // Repeated wall times take their first (daylight-time) occurrence.
        QTest::newRow("NY fall repeat") << QByteArray("America/New_York") << QDate(2025, 11, 2) << QTime(1, 30)
                                        << "2025-11-02T05:30:00Z" << QTime(1, 30);
        QTest::newRow("NY after repeat") << QByteArray("America/New_York") << QDate(2025, 11, 2) << QTime(2, 0)
                                         << "2025-11-02T07:00:00Z" << QTime(2, 0);
        QTest::newRow("NY ordinary") << QByteArray("America/New_York") << QDate(2025, 6, 1) << QTime(8, 15)
                                     << "2025-06-01T12:15:00Z" << QTime(8, 15);
        QTest::newRow("Helsinki spring gap") << QByteArray("Europe/Helsinki") << QDate(2025, 3, 30) << QTime(3, 30)
                                             << "2025-03-30T01:00:00Z" << QTime(4, 0);
        QTest::newRow("Helsinki fall repeat") << QByteArray("Europe/Helsinki") << QDate(2025, 10, 26)
                                              << QTime(3, 30) << "2025-10-26T00:30:00Z" << QTime(3, 30);
        // A day need not begin at 00:00: here the clocks go from midnight straight to 01:00. Code
        // that asks for the start of this day gets 01:00 on the same date.
        QTest::newRow("Sao Paulo no midnight") << QByteArray("America/Sao_Paulo") << QDate(2018, 11, 4)
                                               << QTime(0, 0) << "2018-11-04T03:00:00Z" << QTime(1, 0);
    }
    void localTime()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(QString, utc);
        QFETCH(QTime, wall);
        const QTimeZone tz(zone);
        // An unknown zone name gives an invalid zone. Checking it first separates a machine
        // without the zone data from a wrong conversion.
        QVERIFY(tz.isValid());
        const QDateTime result = makeLocalDateTime(date, time, tz);
        QVERIFY(result.isValid());
        QCOMPARE(formatIsoDate(result), utc);
        // The instant alone would also match a result expressed in UTC, so the wall time is
        // checked as well.
        QCOMPARE(result.time(), wall);
    }

    void localTimeFollowsSystemZone()
    {
        const QByteArray old = qgetenv("TZ");
        qputenv("TZ", "America/New_York");
        // The C library keeps the zone it has read, and tzset() makes it look at TZ again. It is
        // called after the variable is put back for the same reason.
        tzset();
        const QDateTime result = makeLocalDateTime(QDate(2025, 3, 9), QTime(2, 30));
        QCOMPARE(formatIsoDate(result), QStringLiteral("2025-03-09T07:00:00Z"));
        qputenv("TZ", old);
        tzset();
    }

    void invalidInput()
    {
        // A null date or an hour of 25 must pass through as an invalid result, with no default
        // filled in.
        QVERIFY(!makeLocalDateTime(QDate(), QTime(1, 0)).isValid());
        QVERIFY(!makeLocalDateTime(QDate(2025, 1, 1), QTime(25, 0)).isValid());
    }

    void weekday_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("number");
        // The week is counted from Sunday as 1 to Saturday as 7, unlike QDate::dayOfWeek(), which
        // starts with Monday as 1. The two are related by dayOfWeek() % 7 + 1: Sunday is 7 % 7 + 1
        // = 1 and Saturday is 6 + 1 = 7.
        QTest::newRow("Sunday") << QDate(2025, 1, 5) << 1;
        QTest::newRow("Monday") << QDate(2025, 1, 6) << 2;
        QTest::newRow("Saturday") << QDate(2025, 1, 11) << 7;
    }
    void weekday()
    {
        QFETCH(QDate, date);
        QFETCH(int, number);
        QCOMPARE(weekdayNumber(date), number);
    }
};

QTEST_GUILESS_MAIN(TimeTextTest)
#include "tst_timetext.moc"
