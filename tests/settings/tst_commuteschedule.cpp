/*
 * Checks the commute schedule's answers for given moments: the open window, its direction, the
 * next window, the next boundary, the polling interval and the monthly request estimate. A row in
 * answers_data() holds text; answers() sets TZ, builds the schedule with scheduleFrom() and the
 * moment with wall(), and has answer() turn the result back into text for the comparison. The
 * other tests feed in out-of-range values and an unknown zone. TZ belongs to the whole process and
 * stays set after a test, so the tests set it before they ask for the zone.
 */
#include "model/LocalTime.h"
#include "settings/CommuteSchedule.h"
#include "support/DiagnosticsRecorder.h"

#include <QRegularExpression>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace tolvane;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The zone the answers are computed in is the process's own, set through TZ like a user would.
QTimeZone useZone(const QByteArray &id)
{
    // Has to come before the lookup, since systemTimeZone() takes its zone from TZ. Nothing
    // restores the old value afterwards.
    qputenv("TZ", id);
    return QTimeZone::systemTimeZone();
}

// "morning=H:M-H:M;evening=H:M-H:M;days=2,3;commute=60;offpeak=300" over the defaults.
CommuteSchedule scheduleFrom(const QString &tweaks)
{
    // Fields without a tweak keep their defaults, which the rows rely on: 7:00-9:30, 16:00-19:00,
    // Monday to Friday, 180 s in a window and 900 s outside.
    CommuteSchedule s;
    // Takes signed numbers, so stored hours outside the day can be written too: -5:0--5:0 reads as
    // hour -5, minute 0 for both ends.
    static const QRegularExpression window(QStringLiteral("^(-?\\d+):(-?\\d+)-(-?\\d+):(-?\\d+)$"));
    for (const QString &tweak : tweaks.split(u';', Qt::SkipEmptyParts)) {
        const QString key = tweak.section(u'=', 0, 0);
        const QString value = tweak.section(u'=', 1);
        if (key == u"morning" || key == u"evening") {
            const auto m = window.match(value);
            Q_ASSERT(m.hasMatch());
            const bool morning = key == u"morning";
            (morning ? s.morningStartHour : s.eveningStartHour) = m.captured(1).toLongLong();
            (morning ? s.morningStartMinute : s.eveningStartMinute) = m.captured(2).toLongLong();
            (morning ? s.morningEndHour : s.eveningEndHour) = m.captured(3).toLongLong();
            (morning ? s.morningEndMinute : s.eveningEndMinute) = m.captured(4).toLongLong();
        } else if (key == u"days") {
            // Cleared first, so the list replaces the defaults; with the empty parts skipped,
            // days= leaves no commute day instead of a day 0.
            s.commuteDays.clear();
            for (const QString &day : value.split(u',', Qt::SkipEmptyParts))
                s.commuteDays.insert(day.toInt());
        } else if (key == u"commute") {
            s.commutePollingInterval = value == u"nan" ? kNaN : value == u"inf" ? kInf : value.toDouble();
        } else if (key == u"offpeak") {
            s.offPeakPollingInterval = value == u"nan" ? kNaN : value == u"inf" ? kInf : value.toDouble();
        } else {
            qFatal("unknown tweak %s", qPrintable(tweak));
        }
    }
    return s;
}

QDateTime wall(const QString &text, const QTimeZone &zone)
{
    // Date and time are read apart: the wall time may not exist in the local zone.
    const QDate date = QDate::fromString(text.section(u' ', 0, 0), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.section(u' ', 1, 1), QStringLiteral("HH:mm:ss"));
    Q_ASSERT(date.isValid() && time.isValid());
    return makeLocalDateTime(date, time, zone);
}

QString wallText(const QDateTime &instant, const QTimeZone &zone)
{
    return instant.toTimeZone(zone).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString windowText(const std::optional<CommuteWindow> &window, const QTimeZone &zone)
{
    if (!window)
        return QStringLiteral("none");
    const QString slot =
        window->slot == CommuteWindowSlot::morning ? QStringLiteral("morning") : QStringLiteral("evening");
    return slot + u' ' + wallText(window->start, zone) + QStringLiteral(" -> ") + wallText(window->end, zone);
}

// Runs the schedule method the operation names and returns text, with none for an empty answer.
// QString::number() prints a double without trailing zeros, hence 180 and not 180.0; estimate uses
// neither the moment nor the zone.
QString answer(const QString &operation, const CommuteSchedule &s, const QDateTime &at, const QTimeZone &zone)
{
    if (operation == u"active")
        return windowText(s.activeWindow(at, zone), zone);
    if (operation == u"direction") {
        const auto direction = s.commuteDirection(at, zone);
        if (!direction)
            return QStringLiteral("none");
        return *direction == CommuteDirection::toWork ? QStringLiteral("toWork") : QStringLiteral("toHome");
    }
    if (operation == u"next")
        return windowText(s.nextWindow(at, zone), zone);
    if (operation == u"boundary")
        return wallText(s.nextBoundary(at, zone), zone);
    if (operation == u"interval")
        return QString::number(s.pollingInterval(at, zone));
    if (operation == u"estimate")
        return QString::number(s.estimatedMonthlyAPIRequests());
    qFatal("unknown operation %s", qPrintable(operation));
}

} // namespace

class CommuteScheduleTest : public QObject {
    Q_OBJECT
private slots:
    void answers_data()
    {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<QString>("tweaks");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("expected");

        // The week of Monday 2025-06-09: Tue 10, Wed 11, Fri 13, Sat 14, Sun 15, Mon 16.
        const QByteArray ny = "America/New_York";
        // Fixes the argument types, so the literals below become the QString and QByteArray that
        // the columns were declared with; a row streamed with another type would be rejected.
        auto row = [&](const char *name, const QByteArray &tz, const QString &tweaks,
                       const QString &operation, const QString &at, const QString &expected) {
            QTest::newRow(name) << tz << tweaks << operation << at << expected;
        };

        // Worked examples.
        row("tue 08:15 window", ny, "", "active", "2025-06-10 08:15:00",
            "morning 2025-06-10 07:00 -> 2025-06-10 09:30");
        row("tue 08:15 direction", ny, "", "direction", "2025-06-10 08:15:00", "toWork");
        row("tue 08:15 interval", ny, "", "interval", "2025-06-10 08:15:00", "180");
        row("tue 09:30:45 still inside", ny, "", "active", "2025-06-10 09:30:45",
            "morning 2025-06-10 07:00 -> 2025-06-10 09:30");
        row("tue 09:31 window", ny, "", "active", "2025-06-10 09:31:00", "none");
        row("tue 09:31 direction", ny, "", "direction", "2025-06-10 09:31:00", "none");
        row("tue 09:31 interval", ny, "", "interval", "2025-06-10 09:31:00", "900");
        row("saturday 08:00", ny, "", "active", "2025-06-14 08:00:00", "none");
        // An end earlier than the start moves to the next day, so Friday's 22:00-01:00 ends on
        // Saturday.
        row("wrap fri 23:00", ny, "evening=22:00-01:00", "active", "2025-06-13 23:00:00",
            "evening 2025-06-13 22:00 -> 2025-06-14 01:00");
        row("wrap fri 23:00 direction", ny, "evening=22:00-01:00", "direction", "2025-06-13 23:00:00",
            "toHome");
        // The day a window starts on decides: Saturday 00:30 still belongs to Friday's window,
        // although Saturday is no commute day.
        row("wrap sat 00:30 anchored friday", ny, "evening=22:00-01:00", "active", "2025-06-14 00:30:00",
            "evening 2025-06-13 22:00 -> 2025-06-14 01:00");
        // The reverse case: Monday is a commute day, but 00:30 lies in Sunday's window, and Sunday
        // isn't one.
        row("wrap mon 00:30 anchored sunday", ny, "evening=22:00-01:00", "active", "2025-06-16 00:30:00",
            "none");
        row("wrap sat 22:30", ny, "evening=22:00-01:00", "active", "2025-06-14 22:30:00", "none");
        row("next fri 10:00", ny, "", "next", "2025-06-13 10:00:00",
            "evening 2025-06-13 16:00 -> 2025-06-13 19:00");
        row("next fri 19:30", ny, "", "next", "2025-06-13 19:30:00",
            "morning 2025-06-16 07:00 -> 2025-06-16 09:30");
        // A next window must start strictly later, so at 16:00:00 Friday's evening is passed over
        // and the weekend skipped.
        row("next at exactly fri 16:00", ny, "", "next", "2025-06-13 16:00:00",
            "morning 2025-06-16 07:00 -> 2025-06-16 09:30");
        // Days count from 1 for Sunday, so 4 is Wednesday. With that day's windows over, the
        // search has to reach the same weekday a full week ahead.
        row("next only wednesday", ny, "days=4", "next", "2025-06-11 20:00:00",
            "morning 2025-06-18 07:00 -> 2025-06-18 09:30");
        row("boundary tue 08:15", ny, "", "boundary", "2025-06-10 08:15:00", "2025-06-10 09:30");
        row("boundary tue 19:00", ny, "", "boundary", "2025-06-10 19:00:00", "2025-06-11 07:00");
        // Boundaries are window starts and ends, on commute days or not: Saturday at 10:00 lies
        // between 9:30 and 16:00.
        row("boundary sat 10:00", ny, "", "boundary", "2025-06-14 10:00:00", "2025-06-14 16:00");
        row("estimate defaults", ny, "", "estimate", "2025-06-10 08:15:00", "3832");
        // 1920 requests at 900 s cover 480 hours, the time the estimate counts for a month without
        // commute days.
        row("estimate no days", ny, "days=", "estimate", "2025-06-10 08:15:00", "1920");
        row("estimate saturated", ny, "days=1,2,3,4,5,6,7;morning=0:0-12:0;evening=12:0-23:59;commute=60",
            "estimate", "2025-06-10 08:15:00", "43770");
        row("estimate fast polling", ny, "commute=60;offpeak=300", "estimate", "2025-06-10 08:15:00",
            "11496");

        // Edges are inclusive to the minute.
        row("end minute inside", ny, "", "active", "2025-06-10 09:30:59",
            "morning 2025-06-10 07:00 -> 2025-06-10 09:30");
        row("start inside", ny, "", "active", "2025-06-10 07:00:00",
            "morning 2025-06-10 07:00 -> 2025-06-10 09:30");
        row("before start outside", ny, "", "active", "2025-06-10 06:59:59", "none");
        // Start and end share the minute 08:00, so the window is open from 08:00:00 to 08:00:59
        // and closed at 08:01:00.
        row("zero length window", ny, "morning=8:0-8:0", "active", "2025-06-10 08:00:30",
            "morning 2025-06-10 08:00 -> 2025-06-10 08:00");
        row("zero length next minute", ny, "morning=8:0-8:0", "active", "2025-06-10 08:01:00", "none");
        row("overlap morning wins", ny, "morning=7:0-12:0;evening=11:0-19:0", "active", "2025-06-10 11:30:00",
            "morning 2025-06-10 07:00 -> 2025-06-10 12:00");
        row("overlap direction", ny, "morning=7:0-12:0;evening=11:0-19:0", "direction", "2025-06-10 11:30:00",
            "toWork");
        // At Tuesday 00:30 the morning window is Monday's, and Monday isn't in days=3. The search
        // must go on to Tuesday's own evening window, 0:00-3:00, instead of stopping there.
        row("morning on non-commute anchor does not hide evening", ny,
            "morning=22:0-2:0;evening=0:0-3:0;days=3", "active", "2025-06-10 00:30:00",
            "evening 2025-06-10 00:00 -> 2025-06-10 03:00");
        row("sunday after midnight anchored saturday", ny, "evening=22:00-01:00;days=7", "active",
            "2025-06-15 00:30:00", "evening 2025-06-14 22:00 -> 2025-06-15 01:00");
        row("wrap entered before midnight on non-commute day", ny, "evening=22:00-01:00;days=2", "active",
            "2025-06-15 23:00:00", "none");
        row("next skips window in progress", ny, "", "next", "2025-06-10 08:15:00",
            "evening 2025-06-10 16:00 -> 2025-06-10 19:00");
        row("next wrapping ends next day", ny, "evening=22:00-01:00", "next", "2025-06-13 20:00:00",
            "evening 2025-06-13 22:00 -> 2025-06-14 01:00");
        row("next no days", ny, "days=", "next", "2025-06-10 08:15:00", "none");
        // Stored hours beyond the day: a later day's window may start before an earlier day's.
        row("next stored hour past midnight", ny, "morning=30:0-31:0", "next", "2025-06-10 20:00:00",
            "morning 2025-06-11 06:00 -> 2025-06-11 07:00");
        // Hour 30 puts Tuesday's morning at Wednesday 06:00, while hour -4 puts Wednesday's
        // evening at Tuesday 20:00. The search therefore has to compare starts across days and
        // can't stop at the first day that has a later one.
        row("next later day's window first", ny, "morning=30:0-31:0;evening=-4:0-1:0", "next",
            "2025-06-10 10:00:00", "evening 2025-06-10 20:00 -> 2025-06-11 01:00");
        row("next no days direction", ny, "days=", "direction", "2025-06-10 08:15:00", "none");
        row("boundary ignores commute days", ny, "days=", "boundary", "2025-06-14 10:00:00",
            "2025-06-14 16:00");
        row("boundary all equal passed", ny, "morning=8:0-8:0;evening=8:0-8:0", "boundary",
            "2025-06-10 09:00:00", "2025-06-11 08:00");
        // Hour -5 is 19:00 the day before, so at Tuesday 20:00 the boundaries of Tuesday and
        // Wednesday have both passed. The answer is then the moment plus one hour, not Thursday's
        // boundary at Wednesday 19:00.
        row("boundary fallback an hour", ny, "morning=-5:0--5:0;evening=-5:0--5:0", "boundary",
            "2025-06-10 20:00:00", "2025-06-10 21:00");
        // 60 s is the floor: 30 is raised to it, and the next rows show nan and inf replaced by
        // it.
        row("interval floor", ny, "commute=30", "interval", "2025-06-10 08:15:00", "60");
        row("interval nan", ny, "commute=nan", "interval", "2025-06-10 08:15:00", "60");
        row("interval infinite", ny, "offpeak=inf", "interval", "2025-06-10 12:00:00", "60");
        // Both intervals read as 60 s, and 28800 requests at 60 s are again 480 hours.
        row("estimate nan intervals", ny, "commute=nan;offpeak=nan", "estimate", "2025-06-10 08:15:00",
            "28800");

        // Spring forward (2025-03-09, 02:00 -> 03:00): instants from the start of the day lie an hour
        // later on the wall clock, while the in-window test keeps the wall-clock minute.
        row("spring forward window", ny, "days=1", "active", "2025-03-09 08:15:00",
            "morning 2025-03-09 08:00 -> 2025-03-09 10:30");
        // 07:05 counts as inside because the wall clock is past 7:00, yet the reported start is
        // 08:00, seven hours after midnight on a day that skipped one. The start may thus lie
        // after the moment asked about.
        row("spring forward wall minute", ny, "days=1", "active", "2025-03-09 07:05:00",
            "morning 2025-03-09 08:00 -> 2025-03-09 10:30");
        row("spring forward boundary", ny, "days=1", "boundary", "2025-03-09 01:00:00", "2025-03-09 08:00");
        row("spring forward next", ny, "days=1", "next", "2025-03-08 20:00:00",
            "morning 2025-03-09 08:00 -> 2025-03-09 10:30");
        row("day after spring forward", ny, "", "active", "2025-03-10 08:15:00",
            "morning 2025-03-10 07:00 -> 2025-03-10 09:30");
        // Fall back (2025-11-02, 02:00 -> 01:00): an hour earlier on the wall clock.
        row("fall back window", ny, "days=1", "active", "2025-11-02 08:15:00",
            "morning 2025-11-02 06:00 -> 2025-11-02 08:30");
        row("fall back boundary", ny, "days=1", "boundary", "2025-11-02 00:30:00", "2025-11-02 06:00");
        // Sunday's start lies 22 hours after midnight, which is 21:00 on the clock after the extra
        // hour, and the end becomes 00:00. At 00:30 the window is still open, since that test uses
        // the stored wall-clock end of 01:00.
        row("fall back wrapping evening", ny, "evening=22:00-01:00;days=1", "active", "2025-11-03 00:30:00",
            "evening 2025-11-02 21:00 -> 2025-11-03 00:00");

        // 2018-11-04 in Sao Paulo had no midnight: the day started at 01:00.
        const QByteArray sp = "America/Sao_Paulo";
        // Hours count from the day's first moment, 01:00, so 7:00 becomes 08:00 and 9:30 becomes
        // 10:30.
        row("no midnight window", sp, "days=1", "active", "2018-11-04 08:15:00",
            "morning 2018-11-04 08:00 -> 2018-11-04 10:30");
        row("no midnight next", sp, "days=1", "next", "2018-11-03 23:30:00",
            "morning 2018-11-04 08:00 -> 2018-11-04 10:30");
        row("no midnight boundary", sp, "", "boundary", "2018-11-03 20:00:00", "2018-11-04 08:00");
        row("day after no midnight", sp, "", "active", "2018-11-05 08:15:00",
            "morning 2018-11-05 07:00 -> 2018-11-05 09:30");
        row("day after no midnight next", sp, "", "next", "2018-11-04 12:00:00",
            "morning 2018-11-05 07:00 -> 2018-11-05 09:30");
        row("wrap anchored on no midnight day", sp, "evening=22:00-01:00;days=1", "active",
            "2018-11-05 00:30:00", "evening 2018-11-04 23:00 -> 2018-11-05 02:00");
    }

    void answers()
    {
        QFETCH(QByteArray, tz);
        QFETCH(QString, tweaks);
        QFETCH(QString, operation);
        QFETCH(QString, at);
        QFETCH(QString, expected);
        const QTimeZone zone = useZone(tz);
        // If the system doesn't know the zone, the row fails here instead of with puzzling times.
        QCOMPARE(zone.id(), tz);
        QCOMPARE(answer(operation, scheduleFrom(tweaks), wall(at, zone), zone), expected);
    }

    // Stored values nobody would pick must neither crash nor loop, and still give usable answers.
    void absurdValues_data()
    {
        QTest::addColumn<qint64>("hour");
        QTest::addColumn<qint64>("minute");
        QTest::addColumn<double>("interval");
        QTest::newRow("hour 99") << qint64(99) << qint64(0) << 180.0;
        QTest::newRow("minute -5") << qint64(7) << qint64(-5) << 180.0;
        QTest::newRow("nan intervals") << qint64(7) << qint64(0) << kNaN;
        // This hour times 60 doesn't fit in a qint64, so arithmetic on stored hours must cope with
        // the limits.
        QTest::newRow("huge hour") << std::numeric_limits<qint64>::max() << qint64(59) << -kInf;
        QTest::newRow("huge negative")
            << std::numeric_limits<qint64>::min() << std::numeric_limits<qint64>::min() << 1e308;
    }
    void absurdValues()
    {
        QFETCH(qint64, hour);
        QFETCH(qint64, minute);
        QFETCH(double, interval);
        const QTimeZone zone = useZone("America/New_York");
        CommuteSchedule s;
        // The hour goes to one end of a window and the minute to the other, while the rest keep
        // their defaults. Hour 99 thus gives a morning from 99:00 to 9:30.
        s.morningStartHour = hour;
        s.morningEndMinute = minute;
        s.eveningEndHour = hour;
        s.eveningStartMinute = minute;
        s.commutePollingInterval = interval;
        s.offPeakPollingInterval = interval;
        // All seven weekdays are in, so no window is ruled out by its day; 0, -3 and 99 match no
        // weekday.
        s.commuteDays = {1, 2, 3, 4, 5, 6, 7, 0, -3, 99};
        for (const QString &at :
             {QStringLiteral("2025-06-10 08:15:00"), QStringLiteral("2025-03-09 02:30:00"),
              QStringLiteral("2025-11-02 01:30:00")}) {
            const QDateTime t = wall(at, zone);
            s.activeWindow(t, zone);
            s.commuteDirection(t, zone);
            if (const auto next = s.nextWindow(t, zone))
                QVERIFY(next->start > t);
            // Unlike the next window, a boundary is required for these values too, and it must lie
            // after the moment asked about.
            const QDateTime boundary = s.nextBoundary(t, zone);
            QVERIFY(boundary.isValid());
            QVERIFY(boundary > t);
            const double polling = s.pollingInterval(t, zone);
            QVERIFY(std::isfinite(polling) || interval == 1e308);
            QVERIFY(polling >= 60);
        }
        s.estimatedMonthlyAPIRequests();
    }

    // A TZ naming no zone reads as UTC, as the C library reads it: the windows still open (on the
    // UTC wall clock), and the stand-in is logged once.
    void unknownSystemZoneFallsBackToUtc()
    {
        // Must exist before the unknown zone is looked up, so that it catches the log line.
        DiagnosticsRecorder recorder;
        qputenv("TZ", "Nowhere/Atlantis");
        // Establishes the case under test: Qt gives an invalid zone here, so the UTC below comes
        // from CommuteSchedule's own fallback.
        QVERIFY(!QTimeZone::systemTimeZone().isValid());
        const QTimeZone zone = CommuteSchedule::systemTimeZone();
        QCOMPARE(zone, QTimeZone::utc());
        const QDateTime monday8 = makeLocalDateTime(QDate(2025, 6, 9), QTime(8, 0));
        QCOMPARE(monday8, QDateTime(QDate(2025, 6, 9), QTime(8, 0), Qt::UTC));
        QCOMPARE(windowText(CommuteSchedule().activeWindow(monday8, CommuteSchedule::systemTimeZone()), zone),
                 QStringLiteral("morning 2025-06-09 07:00 -> 2025-06-09 09:30"));
        // The zone has been asked for more than once by now; the comparison with a one-line list
        // fails if the message repeats.
        QCOMPARE(recorder.linesStartingWith(QStringLiteral("system time zone unknown, using UTC")),
                 QStringList{QStringLiteral("system time zone unknown, using UTC zone=Nowhere/Atlantis")});
        // The program keeps the zone it built; a change of the system's zone is still followed.
        useZone("Europe/Berlin");
        QCOMPARE(CommuteSchedule::systemTimeZone().id(), QByteArray("Europe/Berlin"));
        QVERIFY(!systemTimeZoneIsUnknown());
    }
};

QTEST_GUILESS_MAIN(CommuteScheduleTest)
#include "tst_commuteschedule.moc"
