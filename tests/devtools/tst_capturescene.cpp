/*
 * Checks how capture mode is switched on and which instant it pins the clock to. The launch flag
 * is tried in a child program, since only a fresh process has a command line of its own; the child
 * prints one word, which is compared with the table row. The pinned instant is computed in this
 * process, with TZ set to the row's zone around the call. The clock override is shared by the
 * whole process, so it is cleared after each test.
 */
#include "model/DevClock.h"
#include "model/LocalTime.h"
#include "ui/kit/CaptureScene.h"

#include <QProcess>
#include <QtTest>

using namespace tolvane;

class TestCaptureScene : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { DevClock::setOverride(std::nullopt); }

    // The flag is read from the command line as started, among the toolkit's own options.
    void launchArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("answer");
        QTest::newRow("alone") << QStringList{"--capture-hero"} << "active";
        QTest::newRow("last, after toolkit options")
            << QStringList{"-platform", "offscreen", "-reverse", "--capture-hero"} << "active";
        QTest::newRow("first, before a link") << QStringList{"--capture-hero", "tolvane://map"} << "active";
        // The toolkit takes it as the style's name and out of its own list; it was still given.
        QTest::newRow("as a toolkit option's value") << QStringList{"-style", "--capture-hero"} << "active";
        QTest::newRow("none") << QStringList{"-platform", "offscreen"} << "inactive";
        QTest::newRow("with a value") << QStringList{"--capture-hero=1"} << "inactive";
        QTest::newRow("other letter case") << QStringList{"--Capture-Hero"} << "inactive";
        QTest::newRow("single dash") << QStringList{"-capture-hero"} << "inactive";
    }
    void launchArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, answer);
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child makes a QApplication, which needs a platform plugin; offscreen lets it start
        // without a display, also in the rows that pass no platform option.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral(TOLVANE_CAPTURE_PROBE), arguments);
        QVERIFY(probe.waitForFinished(30'000));
        QCOMPARE(QString::fromLatin1(probe.readAllStandardOutput()).trimmed(), answer);
    }

    void pinnedInstant_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("pinned");
        QTest::newRow("late evening stays on its day")
            << QByteArray("Europe/Berlin") << "2026-06-10T23:59:00+02:00"
            << "2026-06-10T08:15:00+02:00";
        QTest::newRow("just after midnight") << QByteArray("Europe/Berlin") << "2026-06-11T00:01:00+02:00"
                                             << "2026-06-11T08:15:00+02:00";
        // 23:30 UTC is already 08:30 on 11 June in Tokyo, so the pin belongs to the 11th and lies
        // a little before now.
        QTest::newRow("the day is the zone's, not UTC's")
            << QByteArray("Asia/Tokyo") << "2026-06-10T23:30:00Z"
            << "2026-06-11T08:15:00+09:00";
        // A zone whose clocks jump at 08:00: 08:00 to 09:00 is skipped in March and repeated in October.
        QTest::newRow("skipped: the first time after the gap")
            << QByteArray("XST-1XDT,M3.5.0/8,M10.5.0/9") << "2026-03-29T12:00:00+02:00"
            << "2026-03-29T09:00:00+02:00";
        // At 09:00 summer time the clocks go back to 08:00, so 08:15 comes at +02:00 and an hour
        // later again at +01:00; the offset in the expected text tells the two apart.
        QTest::newRow("repeated: the first occurrence")
            << QByteArray("XST-1XDT,M3.5.0/8,M10.5.0/9") << "2026-10-25T20:00:00+01:00"
            << "2026-10-25T08:15:00+02:00";
    }
    void pinnedInstant()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, now);
        QFETCH(QString, pinned);
        const QByteArray savedTz = qgetenv("TZ");
        qputenv("TZ", zone);
        // Read after TZ is set, so that it is the row's zone and not the machine's.
        const QTimeZone local = QTimeZone::systemTimeZone();
        QVERIFY(local.isValid());
        const QDateTime result = CaptureScene::pinnedInstant(QDateTime::fromString(now, Qt::ISODate), local);
        qputenv("TZ", savedTz);
        // With a fixed offset the ISO text ends in that offset, so the comparison covers the
        // instant and not just the wall time.
        QCOMPARE(result.toOffsetFromUtc(result.offsetFromUtc()).toString(Qt::ISODate), pinned);
    }

    void pinClockOverwritesAnEarlierPin()
    {
        // Differs from the expected pin in both day and hour, so a leftover of it would fail
        // either check below.
        DevClock::setOverride(QDateTime(QDate(2020, 1, 1), QTime(17, 0), Qt::UTC));
        CaptureScene::pinClock();
        QVERIFY(DevClock::override());
        const QDateTime local = toZone(*DevClock::override());
        QCOMPARE(local.time(), QTime(8, 15));
        QCOMPARE(local.date(), toZone(QDateTime::currentDateTimeUtc()).date());
    }
};

QTEST_GUILESS_MAIN(TestCaptureScene)
#include "tst_capturescene.moc"
