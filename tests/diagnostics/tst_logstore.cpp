#include "diagnostics/DiagnosticsExporter.h"
#include "logging/DiagnosticsService.h"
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

    // The ring keeps the newest lines that fit in its bytes, in order and intact, whatever the mix of
    // sizes and however often the writing has wrapped round.
    void byteCapKeepsTheNewestLines_data()
    {
        QTest::addColumn<qsizetype>("maxBytes");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("units");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("kept");
        // 100 bytes of text take 16 + 104 bytes: eight of them fit in 1 KiB.
        QTest::newRow("short lines in a small ring") << qsizetype(1024) << "a" << 100 << 50 << 8;
        // 128-byte records: the ring holds 8 with nothing left over, then wraps cleanly.
        QTest::newRow("records filling the ring exactly") << qsizetype(1024) << "a" << 112 << 33 << 8;
        QTest::newRow("fewer lines than room") << qsizetype(1024) << "a" << 100 << 5 << 5;
        // Two bytes a character: 40 characters are 80 bytes, 96 a record, ten in 1 KiB.
        QTest::newRow("two-byte characters") << qsizetype(1024) << QStringLiteral("\u00e9") << 40 << 25 << 10;
        // Three bytes a character: 30 characters are 90 bytes, 16 + 96 a record, nine in 1 KiB.
        QTest::newRow("three-byte characters")
            << qsizetype(1024) << QStringLiteral("\u6771") << 30 << 40 << 9;
        QTest::newRow("empty lines") << qsizetype(1024) << "a" << 0 << 100 << 64;
        // What the feedback form and the activity log read: the last 2,000 lines, at 500 bytes each.
        QTest::newRow("2,000 long lines in the default ring")
            << LogStore::kDefaultMaxBytes << "a" << 500 << 2'500 << 2'016;
    }

    void byteCapKeepsTheNewestLines()
    {
        QFETCH(qsizetype, maxBytes);
        QFETCH(QString, unit);
        QFETCH(int, units);
        QFETCH(int, lines);
        QFETCH(int, kept);
        test::FakeClock clock;
        LogStore store(clock, LogStore::kDefaultMaxEntries, LogStore::kDefaultMaxAge, maxBytes);
        // Each line starts with its number, so a line cut or out of order shows.
        const auto line = [&](int i) {
            return QString::number(i).rightJustified(4, u'0').left(units) +
                   unit.repeated(std::max(0, units - 4));
        };
        for (int i = 0; i < lines; ++i) {
            store.append("s", "c", SystemLogLevel::notice, line(i));
            QVERIFY(store.heldBytes() <= maxBytes);
        }
        const QList<LogStore::Entry> entries = store.entries();
        QCOMPARE(entries.size(), qsizetype(kept));
        for (int k = 0; k < kept; ++k)
            QCOMPARE(entries.at(k).message, line(lines - kept + k));
    }

    // Long and short lines mixed: a long line pushes out as many old ones as it needs, and the newest
    // line is always kept.
    void mixedSizesDropOnlyWhatTheyNeed()
    {
        test::FakeClock clock;
        LogStore store(clock, 100, LogStore::kDefaultMaxAge, 1024);
        for (int i = 0; i < 8; ++i)
            store.append("s", "c", SystemLogLevel::notice, QString(104, QChar(u'a' + i))); // 120 bytes each
        store.append("s", "c", SystemLogLevel::fault, QString(200, u'z'));          // 216 bytes: two go
        QStringList expected;
        for (int i = 2; i < 8; ++i)
            expected.append(QString(104, QChar(u'a' + i)));
        expected.append(QString(200, u'z'));
        QCOMPARE(messages(store.entries()), expected);
        QCOMPARE(store.entries().last().level, SystemLogLevel::fault);
        for (int i = 0; i < 20; ++i)
            store.append("s", "c", SystemLogLevel::notice, QString::number(i));
        // Twenty 24-byte lines took the places of four long ones; the long newest one is still there.
        const QStringList kept = messages(store.entries());
        QCOMPARE(kept.size(), qsizetype(23));
        QCOMPARE(kept.first(), QString(104, u'g'));
        QCOMPARE(kept.at(2), QString(200, u'z'));
        QCOMPARE(kept.last(), QStringLiteral("19"));
    }

    // A line longer than a quarter of the ring is cut, at a character boundary, so it cannot push out
    // everything else.
    void overlongLineIsCutAtACharacter()
    {
        test::FakeClock clock;
        LogStore store(clock, 100, LogStore::kDefaultMaxAge, 1024);
        store.append("s", "c", SystemLogLevel::notice, QStringLiteral("kept"));
        store.append("s", "c", SystemLogLevel::notice, QStringLiteral("x") + QString(500, QChar(0x6771)));
        const QList<LogStore::Entry> entries = store.entries();
        QCOMPARE(messages(entries).first(), QStringLiteral("kept"));
        // 256 - 16 = 240 bytes of text: "x" and 79 whole three-byte characters (238 bytes).
        QCOMPARE(entries.last().message, QStringLiteral("x") + QString(79, QChar(0x6771)));
    }

    // Names, levels and dates come back as written, across several loggers.
    void namesAndDatesSurviveTheRing()
    {
        test::FakeClock clock(QDateTime(QDate(2025, 3, 1), QTime(12, 0, 0, 250), Qt::UTC));
        LogStore store(clock, 100, LogStore::kDefaultMaxAge, 1024);
        for (int i = 0; i < 30; ++i) {
            store.append(i % 2 ? "one" : "two", QString::number(i % 3), SystemLogLevel(i % 6),
                         QString::number(i));
            clock.advance(1s);
        }
        const QList<LogStore::Entry> entries = store.entries();
        QVERIFY(!entries.isEmpty());
        for (const LogStore::Entry &entry : entries) {
            const int i = entry.message.toInt();
            QCOMPARE(entry.subsystem, QString::fromLatin1(i % 2 ? "one" : "two"));
            QCOMPARE(entry.category, QString::number(i % 3));
            QCOMPARE(entry.level, SystemLogLevel(i % 6));
            QCOMPARE(entry.date, QDateTime(QDate(2025, 3, 1), QTime(12, 0, 0, 250), Qt::UTC).addSecs(i));
        }
    }

    // The default store serves what the feedback form reads (the last 15 minutes, up to 500 lines)
    // and the activity log's 2,000 lines of the last quarter of an hour, with lines as long as the
    // program writes them and then some.
    void defaultStoreServesTheRecentWindow()
    {
        test::FakeClock clock;
        LogStore store(clock);
        for (int i = 0; i < 5'000; ++i) {
            store.append(QString::fromLatin1(kApplicationIdentifier), "polling", SystemLogLevel::notice,
                         QStringLiteral("route fetch succeeded %1 ").arg(i) + QString(380, u'x'));
            clock.advance(std::chrono::milliseconds(450)); // 2,000 lines in 15 minutes
        }
        const QStringList lines = DiagnosticsExporter::fetchEntries(900, 2'000, store, clock);
        QCOMPARE(lines.size(), qsizetype(2'000));
        QVERIFY(lines.last().contains(QStringLiteral("succeeded 4999 ")));
        QVERIFY(store.heldBytes() <= LogStore::kDefaultMaxBytes);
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
