/*
 * Checks the session uptime and counters of the process-wide DiagnosticsService, the labels that
 * Bucket gives to counts and ages, and the version string that BundleInfo builds. Qt Test runs the
 * slots in the order they are declared, and the uptime tests rely on it, since a recorded launch
 * stays with the shared service. The bucket and version tests are table driven: each _data slot
 * fills rows that the slot of the same name fetches.
 */
#include "BundleInfoValues.h"
#include "logging/Bucket.h"
#include "logging/DiagnosticsService.h"
#include "platform/system/ApplicationIdentifier.h"
#include "platform/system/BundleInfo.h"
#include "support/DiagnosticsRecorder.h"
#include "support/FakeClock.h"

#include <QtTest>

#include <limits>

using namespace tolvane;
using namespace std::chrono_literals;

class AnalyticsValuesTest : public QObject {
    Q_OBJECT
private slots:
    // First, while nothing has recorded a launch in this process.
    void uptimeIsZeroBeforeLaunch() { QCOMPARE(DiagnosticsService::shared().sessionUptime(), 0.0); }

    void uptimeRunsFromTheRecordedLaunch()
    {
        test::FakeClock clock;
        DiagnosticsRecorder::setClock(clock);
        DiagnosticsRecorder::recordLaunchTime();
        clock.advance(90'500ms);
        // 90'500 ms must come out as 90.5, so uptime is in seconds and keeps its fraction.
        QCOMPARE(DiagnosticsService::shared().sessionUptime(), 90.5);
        // The fake clock ends with this slot, so the system clock goes back in before any later
        // test can ask for the time.
        DiagnosticsRecorder::setClock(Clock::system());
    }

    void countersCount()
    {
        DiagnosticsService &service = DiagnosticsService::shared();
        // The counters belong to the whole process and may not start at zero, so only the
        // differences are compared.
        const qint64 polls = service.totalPolls();
        const qint64 errors = service.totalErrors();
        service.incrementPolls();
        service.incrementPolls();
        service.incrementErrors();
        QCOMPARE(service.totalPolls(), polls + 2);
        QCOMPARE(service.totalErrors(), errors + 1);
    }

    // Rows sit on both sides of each limit: 1 and 2, 3 and 4, 10 and 11. Zero and everything below
    // it share one label.
    void consecutiveFailures_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("bucket");
        QTest::newRow("lowest") << std::numeric_limits<qint64>::min() << "0";
        QTest::newRow("negative") << qint64(-1) << "0";
        QTest::newRow("zero") << qint64(0) << "0";
        QTest::newRow("one") << qint64(1) << "1";
        QTest::newRow("two") << qint64(2) << "2-3";
        QTest::newRow("three") << qint64(3) << "2-3";
        QTest::newRow("four") << qint64(4) << "4-10";
        QTest::newRow("ten") << qint64(10) << "4-10";
        QTest::newRow("eleven") << qint64(11) << ">10";
    }

    void consecutiveFailures()
    {
        QFETCH(qint64, n);
        QFETCH(QString, bucket);
        QCOMPARE(Bucket::consecutiveFailures(n), bucket);
    }

    // Each limit belongs to the bucket it opens: 59.9 is still "<1m", while 60 is already "1-5m".
    void staleAge_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("bucket");
        QTest::newRow("negative") << -5.0 << "<1m";
        QTest::newRow("59.9") << 59.9 << "<1m";
        QTest::newRow("60") << 60.0 << "1-5m";
        QTest::newRow("299.9") << 299.9 << "1-5m";
        QTest::newRow("300") << 300.0 << "5-15m";
        QTest::newRow("900") << 900.0 << "15-60m";
        QTest::newRow("3599.9") << 3599.9 << "15-60m";
        QTest::newRow("3600") << 3600.0 << ">1h";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << ">1h";
        // NaN is neither below nor above any limit, so its label depends on how the comparisons
        // are written. This row fixes it as the oldest bucket.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << ">1h";
    }

    void staleAge()
    {
        QFETCH(double, seconds);
        QFETCH(QString, bucket);
        QCOMPARE(Bucket::staleAge(seconds), bucket);
    }

    void appVersionString_data()
    {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QString>("expected");
        const QString version = BundleInfo::kShortVersionKey;
        const QString build = BundleInfo::kVersionKey;
        QTest::newRow("both") << QVariantMap{{version, "2.4.1"}, {build, "87"}}
                              << "app.tolvane.Tolvane@2.4.1+87";
        QTest::newRow("no build number") << QVariantMap{{version, "2.4.1"}} << "app.tolvane.Tolvane@2.4.1+0";
        QTest::newRow("neither") << QVariantMap{} << "app.tolvane.Tolvane@0.0.0+0";
        // The numbers 2 and 87 are not turned into text, although QVariant could do so. They count
        // as absent, and the defaults 0.0.0 and 0 apply.
        QTest::newRow("not texts") << QVariantMap{{version, 2}, {build, 87}} << "app.tolvane.Tolvane@0.0.0+0";
        // The fixed identifier, not whatever the bundle reports.
        QTest::newRow("other identifier")
            << QVariantMap{{BundleInfo::kIdentifierKey, "org.example.other"}, {version, "1.0"}, {build, "3"}}
            << "app.tolvane.Tolvane@1.0+3";
    }

    void appVersionString()
    {
        QFETCH(QVariantMap, info);
        QFETCH(QString, expected);
        QCOMPARE(BundleInfo(info).appVersionString(), expected);
    }

    void mainBundleComesFromTheBuild()
    {
        const BundleInfo &bundle = BundleInfo::main();
        QCOMPARE(bundle.string(BundleInfo::kIdentifierKey), QString::fromLatin1(kApplicationIdentifier));
        QCOMPARE(bundle.string(BundleInfo::kShortVersionKey), QStringLiteral(TOLVANE_SHORT_VERSION));
        QCOMPARE(bundle.string(BundleInfo::kVersionKey), QStringLiteral(TOLVANE_BUILD_NUMBER));
        QCOMPARE(bundle.string(BundleInfo::kAnalyticsAPIKeyKey), QStringLiteral(TOLVANE_ANALYTICS_API_KEY));
        QCOMPARE(bundle.string(BundleInfo::kAnalyticsHostKey), QStringLiteral(TOLVANE_ANALYTICS_HOST));
        // The compiler joins the adjacent literals, so both macros must expand to quoted strings.
        QCOMPARE(bundle.appVersionString(),
                 QStringLiteral("app.tolvane.Tolvane@" TOLVANE_SHORT_VERSION "+" TOLVANE_BUILD_NUMBER));
        // A key the bundle lacks gives a result that tests false.
        QVERIFY(!bundle.string(QStringLiteral("NoSuchKey")));
    }
};

QTEST_GUILESS_MAIN(AnalyticsValuesTest)
#include "tst_analyticsvalues.moc"
