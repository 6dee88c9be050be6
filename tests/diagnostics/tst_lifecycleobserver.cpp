#include "diagnostics/AppLifecycleObserver.h"
#include "logging/DiagnosticsService.h"
#include "model/WidgetPlacements.h"
#include "platform/storage/WidgetCenter.h"
#include "platform/system/PowerEvents.h"
#include "support/DiagnosticsRecorder.h"
#include "support/FakeWidgetCenter.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;

namespace {

QList<WidgetPlacement> placements(const QStringList &families)
{
    QList<WidgetPlacement> list;
    for (const QString &family : families)
        list.append({QStringLiteral("TolvaneCommuteWidget"), family, QPoint(10, 20)});
    return list;
}

} // namespace

class TestLifecycleObserver : public QObject {
    Q_OBJECT

private slots:
    void census_data()
    {
        QTest::addColumn<QStringList>("families");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QStringList() << "0"
                              << "none";
        QTest::newRow("two medium and a small") << QStringList{"medium", "small", "medium"} << "3"
                                                << "medium=2,small=1";
        QTest::newRow("every family") << QStringList{"small", "large", "medium"} << "3"
                                      << "large=1,medium=1,small=1";
        QTest::newRow("an unknown family") << QStringList{"extraLarge"} << "1"
                                           << "other=1";
        QTest::newRow("two unknown families")
            << QStringList{"accessoryInline", "small", "extraLarge", "extraLarge"} << "4"
            << "other=1,other=2,small=1";
    }

    void census()
    {
        QFETCH(QStringList, families);
        QFETCH(QString, count);
        QFETCH(QString, expected);
        DiagnosticsRecorder recorder;
        test::FakeWidgetCenter center;
        center.configurations = placements(families);
        PowerEvents power;
        AppLifecycleObserver observer(power, center);
        observer.start();

        QCOMPARE(recorder.eventNames(), QStringList{"widgets_installed"});
        QCOMPARE(recorder.events.first().properties.value("count"), count);
        QCOMPARE(recorder.events.first().properties.value("families"), expected);
        QCOMPARE(recorder.linesStartingWith("widget install census"),
                 QStringList{"widget install census families=" + expected});
    }

    void failedCensusReportsNothing()
    {
        DiagnosticsRecorder recorder;
        test::FakeWidgetCenter center;
        center.configurations = std::unexpected(Error(QStringLiteral("test"), 1));
        PowerEvents power;
        AppLifecycleObserver observer(power, center);
        observer.start();
        QVERIFY(recorder.events.isEmpty());
        QVERIFY(recorder.linesStartingWith("widget install census").isEmpty());
    }

    void censusWithDiagnosticsOffReachesOnlyTheLog()
    {
        DiagnosticsRecorder recorder(false);
        test::FakeWidgetCenter center;
        PowerEvents power;
        AppLifecycleObserver observer(power, center);
        observer.start();
        QVERIFY(recorder.events.isEmpty());
        QCOMPARE(recorder.linesStartingWith("widget install census").size(), 1);
    }

    void sleepAndWakeLines()
    {
        DiagnosticsRecorder recorder;
        test::FakeWidgetCenter center;
        PowerEvents power;
        {
            AppLifecycleObserver observer(power, center);
            observer.start();
            emit power.willSleep();
            emit power.screensDidSleep(); // not the machine: nothing here
            emit power.didWake();
        }
        emit power.willSleep(); // the observer is gone: its registrations went with it
        QStringList lines = recorder.lines();
        lines.removeIf([](const QString &line) { return line.startsWith("widget install census"); });
        QCOMPARE(lines, (QStringList{"sleep action=slept", "wake action=woke"}));
    }

    void terminationLineCarriesTheTotals()
    {
        DiagnosticsRecorder recorder;
        DiagnosticsService &service = DiagnosticsService::shared();
        const qint64 polls = service.totalPolls();
        const qint64 errors = service.totalErrors();
        service.incrementPolls();
        service.incrementPolls();
        service.incrementErrors();
        AppLifecycleObserver::logTermination();
        const QStringList lines = recorder.linesStartingWith("app will terminate");
        QCOMPARE(lines.size(), 1);
        QRegularExpression pattern(
            QStringLiteral("^app will terminate total_errors=(\\d+) total_polls=(\\d+) "
                           "uptime_seconds=(\\d+)$"));
        const QRegularExpressionMatch match = pattern.match(lines.first());
        QVERIFY2(match.hasMatch(), qPrintable(lines.first()));
        QCOMPARE(match.captured(1).toLongLong(), errors + 1);
        QCOMPARE(match.captured(2).toLongLong(), polls + 2);
    }

    void placementsRecordRoundTripsAndRefusesDamage()
    {
        const QList<WidgetPlacement> list = placements({"small", "large"});
        QCOMPARE(decodeWidgetPlacements(encodeWidgetPlacements(list)).value(), list);
        QVERIFY(!decodeWidgetPlacements("{").has_value());
        QVERIFY(!decodeWidgetPlacements(R"({"schema":2,"placements":[]})").has_value());
        QVERIFY(!decodeWidgetPlacements(
                     R"({"schema":1,"placements":[{"kind":"k","family":"small","x":"1","y":2}]})")
                     .has_value());
    }

    void widgetCenterReadsTheContainerRecord()
    {
        QTemporaryDir container;
        StampFileWidgetCenter center(container.path());
        QCOMPARE(center.currentConfigurations().value(), QList<WidgetPlacement>()); // no record, no widgets

        QFile file(container.filePath(QString::fromLatin1(kWidgetPlacementsFileName)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(encodeWidgetPlacements(placements({"medium"})));
        file.close();
        QCOMPARE(center.currentConfigurations().value(), placements({"medium"}));

        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not json");
        file.close();
        QVERIFY(!center.currentConfigurations().has_value());

        QCOMPARE(StampFileWidgetCenter(std::nullopt).currentConfigurations().value(),
                 QList<WidgetPlacement>());
    }
};

QTEST_GUILESS_MAIN(TestLifecycleObserver)
#include "tst_lifecycleobserver.moc"
