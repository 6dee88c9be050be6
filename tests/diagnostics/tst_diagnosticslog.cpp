/*
 * Sends log lines and breadcrumbs through the shared DiagnosticsService and checks both places
 * they can end up: the local LogStore and the breadcrumb sink. Metadata values are marked public,
 * local only or redacted. The local line writes all three kinds after scrubbing, while a
 * breadcrumb carries the public ones alone. Service, store and enabled flag are shared by the
 * whole process, so init() resets the flag before each test and a BreadcrumbRecorder holds the
 * sink for one scope.
 */
#include "logging/DiagnosticsService.h"
#include "platform/system/ApplicationIdentifier.h"
#include "platform/system/LogStore.h"
#include "support/DiagnosticsRecorder.h"

#include <QtTest>

#include <optional>

using namespace tolvane;

namespace {

// One call of the sink: the message and the data as they were handed over.
struct Breadcrumb {
    QString message;
    QVariantMap data;
};

// Collects what passes the breadcrumb gate, for the duration of one test.
class BreadcrumbRecorder {
public:
    BreadcrumbRecorder()
    {
        // The sink keeps a pointer to this recorder, so a recorder must stay where it was created
        // and must exist before the calls it is meant to observe.
        DiagnosticsService::shared().setBreadcrumbSink(
            [this](const QString &message, const QVariantMap &data) {
                m_received.append({message, data});
            });
    }
    // Without this, a breadcrumb in a later test would call into a destroyed recorder.
    ~BreadcrumbRecorder() { DiagnosticsService::shared().setBreadcrumbSink({}); }
    const QList<Breadcrumb> &received() const { return m_received; }

private:
    QList<Breadcrumb> m_received;
};

// The last line the system log kept.
LogStore::Entry lastEntry()
{
    const QList<LogStore::Entry> entries = LogStore::shared().entries();
    // last() must not be called on an empty list. A blank entry makes the caller's comparison fail
    // in the ordinary way.
    return entries.isEmpty() ? LogStore::Entry{} : entries.last();
}

} // namespace

class DiagnosticsLogTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() before every test and every data row, so breadcrumbs are off unless a
    // test turns them on itself.
    void init() { DiagnosticsRecorder::setEnabled(false); }

    // The scrub itself is LogScrubber's; the service's entry keeps no text as none.
    void scrubSensitiveDataKeepsNoTextAsNone()
    {
        QCOMPARE(DiagnosticsService::scrubSensitiveData(std::nullopt), std::nullopt);
        QCOMPARE(DiagnosticsService::scrubSensitiveData(QStringLiteral("at 40.7128, -74.0060")),
                 std::optional<QString>(QStringLiteral("at [coords]")));
    }

    // Each row gives a message, its metadata and the expected line: the message, then a space and
    // key=value for each pair, sorted by key. The order is by code point. U+1F600 is stored as the
    // units D83D DE00, and D83D is below FB01, so comparing plain UTF-16 units would put it first.
    void lineFormat_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<LogMetadata>("metadata");
        QTest::addColumn<QString>("line");

        // Without metadata the line is the bare message, with no trailing space.
        QTest::newRow("empty metadata")
            << QStringLiteral("poll started") << LogMetadata{} << QStringLiteral("poll started");
        QTest::newRow("one pair") << QStringLiteral("poll started")
                                  << LogMetadata{{QStringLiteral("trigger"),
                                                  LoggableValue::publicValue("wake")}}
                                  << QStringLiteral("poll started trigger=wake");
        QTest::newRow("documented example")
            << QStringLiteral("route fetch failed")
            << LogMetadata{{QStringLiteral("provider"), LoggableValue::publicValue("mapbox")},
                           {QStringLiteral("error_kind"), LoggableValue::publicValue("timeout")}}
            << QStringLiteral("route fetch failed error_kind=timeout provider=mapbox");
        // The order follows the character codes: 9 is 0x39, Z is 0x5A and a is 0x61. A comparison
        // that ignores case or follows the locale would put alpha before Zeta.
        QTest::newRow("upper case and digits before lower case")
            << QStringLiteral("m")
            << LogMetadata{{QStringLiteral("alpha"), LoggableValue::publicValue("1")},
                           {QStringLiteral("Zeta"), LoggableValue::publicValue("2")},
                           {QStringLiteral("9lives"), LoggableValue::publicValue("3")}}
            << QStringLiteral("m 9lives=3 Zeta=2 alpha=1");
        // U+FB01 sorts before U+1F600 by code point, though its UTF-16 unit is the larger one.
        QTest::newRow("code points beyond the basic plane")
            << QStringLiteral("m")
            << LogMetadata{{QString::fromUtf16(u"\U0001F600"), LoggableValue::publicValue("b")},
                           {QString::fromUtf16(u"\uFB01"), LoggableValue::publicValue("a")}}
            << QString::fromUtf16(u"m \uFB01=a \U0001F600=b");
        // Even a value marked redacted is written to the local line, and it is the scrubber that
        // turns the street into [address]. The latency matches no pattern and stays readable.
        QTest::newRow("every case is written and scrubbed")
            << QStringLiteral("fix at 40.7128, -74.0060")
            << LogMetadata{{QStringLiteral("latency_ms"), LoggableValue::localOnly("412")},
                           {QStringLiteral("address"), LoggableValue::redacted("123 Main Street")},
                           {QStringLiteral("url"), LoggableValue::publicValue("/x?access_token=abc")}}
            << QStringLiteral(
                   "fix at [coords] address=[address] latency_ms=412 url=/x?access_token=[redacted]");
    }

    void lineFormat()
    {
        QFETCH(QString, message);
        QFETCH(LogMetadata, metadata);
        QFETCH(QString, line);
        // init() has turned the flag off, so these rows also show that the local line does not
        // depend on it.
        DiagnosticsService::shared().log(message, LogLevel::notice, LogCategory::polling, metadata);
        const LogStore::Entry entry = lastEntry();
        QCOMPARE(entry.message, line);
        QCOMPARE(entry.subsystem, QString::fromLatin1(kApplicationIdentifier));
        QCOMPARE(entry.category, QStringLiteral("polling"));
    }

    void breadcrumbsCarryOnlyPublicScrubbedValues()
    {
        BreadcrumbRecorder recorder;
        DiagnosticsRecorder::setEnabled(true);
        // The five pairs cover each outcome: a public value that passes, a public one that needs
        // scrubbing, a local one, a redacted one, and one whose key is also used by the service.
        DiagnosticsService::shared().log(
            QStringLiteral("geocode at 40.7128, -74.0060 succeeded"), LogLevel::warning, LogCategory::network,
            {{QStringLiteral("provider"), LoggableValue::publicValue("mapbox")},
             {QStringLiteral("query"), LoggableValue::publicValue("4 Elm St.")},
             {QStringLiteral("latency_ms"), LoggableValue::localOnly("412")},
             {QStringLiteral("address"), LoggableValue::redacted("123 Main Street")},
             {QStringLiteral("level"), LoggableValue::publicValue("caller")}});
        // The local line has every value.
        QCOMPARE(lastEntry().message,
                 QStringLiteral("geocode at [coords] succeeded address=[address] "
                                "latency_ms=412 level=caller provider=mapbox query=[address]"));
        QCOMPARE(recorder.received().size(), 1);
        const Breadcrumb crumb = recorder.received().first();
        QCOMPARE(crumb.message, QStringLiteral("geocode at [coords] succeeded"));
        const QVariantMap expected{{QStringLiteral("provider"), QStringLiteral("mapbox")},
                                   {QStringLiteral("query"), QStringLiteral("[address]")},
                                   {QStringLiteral("category"), QStringLiteral("network")},
                                   {QStringLiteral("level"), QStringLiteral("warning")}};
        // The service's own category and level take precedence: the caller's level=caller survives
        // in the local line, but the breadcrumb says warning. latency_ms and address are missing
        // altogether, and the public query is still scrubbed.
        QCOMPARE(crumb.data, expected);
    }

    void breadcrumbWithOnlyLocalValuesHasJustCategoryAndLevel()
    {
        BreadcrumbRecorder recorder;
        DiagnosticsRecorder::setEnabled(true);
        DiagnosticsService::shared().breadcrumb(QStringLiteral("deep link from 1 Elm Street"), LogLevel::info,
                                                LogCategory::ui,
                                                {{QStringLiteral("from"), LoggableValue::localOnly("widget")},
                                                 {QStringLiteral("raw"), LoggableValue::redacted("x")}});
        QCOMPARE(recorder.received().size(), 1);
        QCOMPARE(recorder.received().first().message, QStringLiteral("deep link from [address]"));
        // Values that are not public lose their keys as well, so no placeholder reveals that
        // "from" or "raw" was given.
        const QVariantMap expected{{QStringLiteral("category"), QStringLiteral("ui")},
                                   {QStringLiteral("level"), QStringLiteral("info")}};
        QCOMPARE(recorder.received().first().data, expected);
    }

    void nothingLeavesWhileDisabledButTheLineIsWritten()
    {
        // A sink is installed although the flag is off, so an empty list is due to the flag and
        // not to a missing receiver.
        BreadcrumbRecorder recorder;
        DiagnosticsService::shared().log(QStringLiteral("quiet line"), LogLevel::error, LogCategory::update,
                                         {{QStringLiteral("k"), LoggableValue::publicValue("v")}});
        DiagnosticsService::shared().breadcrumb(QStringLiteral("quiet crumb"), LogLevel::error,
                                                LogCategory::update);
        QVERIFY(recorder.received().isEmpty());
        // The newest entry is still the one from log(), although breadcrumb() was called after it:
        // a breadcrumb on its own writes no local line.
        QCOMPARE(lastEntry().message, QStringLiteral("quiet line k=v"));
    }
};

QTEST_GUILESS_MAIN(DiagnosticsLogTest)
#include "tst_diagnosticslog.moc"
