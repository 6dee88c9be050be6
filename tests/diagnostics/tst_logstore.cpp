#include "diagnostics/DiagnosticsService.h"
#include "platform/system/ApplicationIdentifier.h"
#include "platform/system/LogStore.h"
#include "platform/system/SystemLogger.h"
#include "support/FakeClock.h"

#include <QLoggingCategory>
#include <QtTest>

using namespace tolvane;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(tolvane::LogLevel)
Q_DECLARE_METATYPE(tolvane::LogCategory)

namespace {

// Restores the default logging rules when a test changed them.
struct FilterRulesGuard {
    ~FilterRulesGuard() { QLoggingCategory::setFilterRules(QString()); }
};

QStringList messages(const QList<LogStore::Entry> &entries)
{
    QStringList result;
    for (const LogStore::Entry &entry : entries)
        result.append(entry.message);
    return result;
}

struct CapturedMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
QList<CapturedMessage> g_captured;

void capturingHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    g_captured.append({type, QByteArray(context.category), text});
}

// What the shared store gained since it held `count` entries.
QList<LogStore::Entry> entriesAfter(qsizetype count)
{
    return LogStore::shared().entries().mid(count);
}

} // namespace

class LogStoreTest : public QObject {
    Q_OBJECT
private slots:
    void levelsAndCategoriesAreRecorded_data()
    {
        QTest::addColumn<LogLevel>("level");
        QTest::addColumn<LogCategory>("category");
        QTest::addColumn<QString>("levelName");
        QTest::addColumn<QString>("categoryName");
        QTest::newRow("info is the default type") << LogLevel::info << LogCategory::lifecycle << "notice"
                                                  << "lifecycle";
        QTest::newRow("notice") << LogLevel::notice << LogCategory::permission << "notice"
                                << "permission";
        QTest::newRow("warning is an error") << LogLevel::warning << LogCategory::network << "error"
                                             << "network";
        QTest::newRow("error is a fault") << LogLevel::error << LogCategory::polling << "fault"
                                          << "polling";
        QTest::newRow("direction") << LogLevel::info << LogCategory::direction << "notice"
                                   << "direction";
        QTest::newRow("update") << LogLevel::info << LogCategory::update << "notice"
                                << "update";
        QTest::newRow("settings") << LogLevel::info << LogCategory::settings << "notice"
                                  << "settings";
        QTest::newRow("ui") << LogLevel::warning << LogCategory::ui << "error"
                            << "ui";
    }

    void levelsAndCategoriesAreRecorded()
    {
        QFETCH(LogLevel, level);
        QFETCH(LogCategory, category);
        QFETCH(QString, levelName);
        QFETCH(QString, categoryName);
        const qsizetype before = LogStore::shared().entries().size();
        const QString message = QStringLiteral("entry ") + QString::fromLatin1(QTest::currentDataTag());
        DiagnosticsService::shared().log(message, level, category);
        const QList<LogStore::Entry> entries = entriesAfter(before);
        QCOMPARE(entries.size(), 1);
        const LogStore::Entry &entry = entries.first();
        QCOMPARE(entry.message, message);
        QCOMPARE(entry.category, categoryName);
        QCOMPARE(entry.subsystem, QString::fromLatin1(kApplicationIdentifier));
        QCOMPARE(systemLogLevelName(entry.level), levelName);
        QCOMPARE(entry.date.timeSpec(), Qt::UTC);
        QCOMPARE(entry.date.toString(Qt::ISODateWithMs).size(), qsizetype(24)); // ....T..:..:..sssZ
    }

    void debugLinesNeedTheLoggingRules()
    {
        FilterRulesGuard guard;
        const qsizetype before = LogStore::shared().entries().size();
        DiagnosticsService::shared().log(QStringLiteral("hidden detail"), LogLevel::debug,
                                         LogCategory::polling);
        QVERIFY(entriesAfter(before).isEmpty());

        QLoggingCategory::setFilterRules(QStringLiteral("app.tolvane.Tolvane.polling.debug=true"));
        DiagnosticsService::shared().log(QStringLiteral("shown detail"), LogLevel::debug,
                                         LogCategory::polling);
        DiagnosticsService::shared().log(QStringLiteral("other detail"), LogLevel::debug,
                                         LogCategory::network);
        const QList<LogStore::Entry> entries = entriesAfter(before);
        QCOMPARE(messages(entries), QStringList{QStringLiteral("shown detail")});
        QCOMPARE(entries.first().level, SystemLogLevel::debug);

        // A category switched off entirely keeps nothing.
        QLoggingCategory::setFilterRules(QStringLiteral("app.tolvane.Tolvane.ui=false"));
        DiagnosticsService::shared().log(QStringLiteral("silenced"), LogLevel::error, LogCategory::ui);
        QCOMPARE(entriesAfter(before).size(), 1);
    }

    // Qt's message handler (stderr) receives each line under the category's own name and a
    // matching message type.
    void linesReachQtLogging()
    {
        g_captured.clear();
        const QtMessageHandler previous = qInstallMessageHandler(capturingHandler);
        DiagnosticsService::shared().log(QStringLiteral("a"), LogLevel::info, LogCategory::settings);
        DiagnosticsService::shared().log(QStringLiteral("b"), LogLevel::warning, LogCategory::network,
                                         {{QStringLiteral("k"), LoggableValue::redacted("1 Elm St")}});
        DiagnosticsService::shared().log(QStringLiteral("c"), LogLevel::error, LogCategory::ui);
        qInstallMessageHandler(previous);
        QCOMPARE(g_captured.size(), 3);
        QCOMPARE(g_captured[0].type, QtInfoMsg);
        QCOMPARE(g_captured[0].category, QByteArray("app.tolvane.Tolvane.settings"));
        QCOMPARE(g_captured[0].text, QStringLiteral("a"));
        QCOMPARE(g_captured[1].type, QtWarningMsg);
        QCOMPARE(g_captured[1].category, QByteArray("app.tolvane.Tolvane.network"));
        QCOMPARE(g_captured[1].text, QStringLiteral("b k=[address]"));
        QCOMPARE(g_captured[2].type, QtCriticalMsg);
        QCOMPARE(g_captured[2].category, QByteArray("app.tolvane.Tolvane.ui"));
    }

    void loggerNamesItsQtCategory()
    {
        test::FakeClock clock;
        LogStore store(clock);
        const SystemLogger logger(QStringLiteral("app.tolvane.Tolvane"), QStringLiteral("analytics"), store);
        QCOMPARE(QByteArray(logger.loggingCategory().categoryName()),
                 QByteArray("app.tolvane.Tolvane.analytics"));
        QVERIFY(!logger.isEnabled(SystemLogLevel::debug));
        logger.write(SystemLogLevel::info, QStringLiteral("client initialized"));
        const QList<LogStore::Entry> entries = store.entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().category, QStringLiteral("analytics"));
        QCOMPARE(systemLogLevelName(entries.first().level), QStringLiteral("info"));
        QCOMPARE(entries.first().date, clock.now());
    }

    void countCapDropsTheOldest()
    {
        test::FakeClock clock;
        LogStore store(clock, 3);
        for (int i = 1; i <= 5; ++i) {
            store.append("s", "c", SystemLogLevel::notice, QString::number(i));
            clock.advance(1ms);
        }
        QCOMPARE(messages(store.entries()), (QStringList{"3", "4", "5"}));
    }

    void ageCapDropsExpiredEntries()
    {
        test::FakeClock clock;
        LogStore store(clock, 100, 60s);
        store.append("s", "c", SystemLogLevel::notice, "old");
        clock.advance(30s);
        store.append("s", "c", SystemLogLevel::notice, "middle");
        clock.advance(30s);
        // Exactly at the age limit an entry is still kept.
        QCOMPARE(messages(store.entries()), (QStringList{"old", "middle"}));
        clock.advance(1ms);
        QCOMPARE(messages(store.entries()), QStringList{"middle"});
        clock.advance(1h);
        QVERIFY(store.entries().isEmpty());
    }

    void entriesSinceADate()
    {
        test::FakeClock clock(QDateTime(QDate(2025, 3, 1), QTime(12, 0, 0, 250), Qt::UTC));
        LogStore store(clock);
        store.append("s", "c", SystemLogLevel::notice, "first");
        clock.advance(1500ms);
        const QDateTime cut = clock.now();
        store.append("s", "c", SystemLogLevel::fault, "second");
        QCOMPARE(messages(store.entries(cut)), QStringList{"second"});
        QCOMPARE(store.entries(cut).first().date.toString(Qt::ISODateWithMs),
                 QStringLiteral("2025-03-01T12:00:01.750Z"));
    }

    void levelNames()
    {
        QCOMPARE(systemLogLevelName(SystemLogLevel::undefined), QStringLiteral("undef"));
        QCOMPARE(systemLogLevelName(SystemLogLevel::info), QStringLiteral("info"));
        QCOMPARE(logLevelName(LogLevel::warning), QStringLiteral("warning"));
    }

    void categoriesByRawValue()
    {
        QCOMPARE(allLogCategories.size(), size_t(8));
        for (LogCategory category : allLogCategories)
            QCOMPARE(logCategoryFromRawValue(rawValue(category)), std::optional(category));
        QCOMPARE(logCategoryFromRawValue(u"Network"), std::nullopt);
        QCOMPARE(logCategoryFromRawValue(u""), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(LogStoreTest)
#include "tst_logstore.moc"
