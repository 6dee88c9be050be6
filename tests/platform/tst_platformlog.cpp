#include "logging/DiagnosticsService.h"
#include "platform/system/LogStore.h"
#include "platform/system/PlatformLog.h"

#include <QtTest>

using namespace tolvane;

class PlatformLogTest : public QObject {
    Q_OBJECT
private slots:
    void linesWaitForTheSinkThenReachTheDiagnosticLog()
    {
        const PlatformLogLine early{
            PlatformLogLine::Level::info, QStringLiteral("settings"), QStringLiteral("early"), {}};
        const PlatformLogLine later{PlatformLogLine::Level::error,
                                    QStringLiteral("settings"),
                                    QStringLiteral("later"),
                                    {{QStringLiteral("error"), QStringLiteral("5")}}};
        platformLog(early);
        platformLog(later);
        QList<PlatformLogLine> seen;
        setPlatformLogSink([&seen](const PlatformLogLine &line) { seen.append(line); });
        QCOMPARE(seen, (QList<PlatformLogLine>{early, later}));
        setPlatformLogSink({});

        // The diagnostics service takes over as the sink once it exists.
        platformLog({PlatformLogLine::Level::error,
                     QStringLiteral("settings"),
                     QStringLiteral("user defaults write failed"),
                     {{QStringLiteral("error"), QStringLiteral("5")}}});
        DiagnosticsService::shared();
        const QList<LogStore::Entry> entries = LogStore::shared().entries();
        const auto found = std::find_if(entries.cbegin(), entries.cend(), [](const LogStore::Entry &e) {
            return e.message == QLatin1String("user defaults write failed error=5");
        });
        QVERIFY(found != entries.cend());
        QCOMPARE(found->category, QStringLiteral("settings"));
        QCOMPARE(found->level, SystemLogLevel::fault);
    }
};

QTEST_GUILESS_MAIN(PlatformLogTest)
#include "tst_platformlog.moc"
