/*
 * Checks what the diagnostics service logs locally and what it hands to the analytics client, with
 * a recording client in place of the network. init() puts a fresh client and a bundle with
 * credentials under the ProductAnalytics facade; a test then configures or switches the shared
 * service and compares the recorded events, steps and reports, and the new log lines, with what it
 * expects. Two gates stand between a call and the client: the service's enabled switch, and the
 * facade's set-up, which needs a usable key and host. Service, facade and log store outlive a
 * single test, so cleanup() closes the facade and log checks count from a mark.
 */
#include "logging/DiagnosticsService.h"
#include "logging/LogScrubber.h"
#include "logging/ProductAnalytics.h"
#include "platform/system/ApplicationIdentifier.h"
#include "platform/system/BundleInfo.h"
#include "platform/system/LogStore.h"
#include "support/DiagnosticsRecorder.h"
#include "support/FakeClock.h"
#include "support/ProductAnalyticsTesting.h"
#include "support/RecordingAnalyticsClient.h"

#include <QtTest>

using namespace tolvane;
using tolvane::test::RecordingAnalyticsClient;

namespace {

const QString kToken = QStringLiteral("phc_test_project");
const QString kHost = QStringLiteral("https://analytics.example");

// An invalid QVariant leaves its key out of the bundle. A valid one goes in unchecked, so a row
// can pass an empty text or a number as a bad entry.
BundleInfo bundleWith(const QVariant &token, const QVariant &host)
{
    QVariantMap info{{BundleInfo::kShortVersionKey, QStringLiteral("1.2.3")},
                     {BundleInfo::kVersionKey, QStringLiteral("45")}};
    if (token.isValid())
        info.insert(BundleInfo::kAnalyticsAPIKeyKey, token);
    if (host.isValid())
        info.insert(BundleInfo::kAnalyticsHostKey, host);
    return BundleInfo(info);
}

// The messages of the lines the system log kept since `mark`, optionally of one category only.
QStringList linesSince(qsizetype mark, const QString &category = {})
{
    QStringList out;
    // Lines are found by position, so a mark stays meaningful only while the store appends and
    // drops nothing from the front between mark and reading.
    const QList<LogStore::Entry> entries = LogStore::shared().entries();
    for (qsizetype i = mark; i < entries.size(); ++i) {
        if (category.isEmpty() || entries.at(i).category == category)
            out.append(entries.at(i).message);
    }
    return out;
}

// The present number of entries is the index the next line will get.
qsizetype logMark()
{
    return LogStore::shared().entries().size();
}

} // namespace

// The optional error kind travels through a data column, which needs this metatype before its
// first use.
Q_DECLARE_METATYPE(std::optional<QString>)

class AnalyticsSignalsTest : public QObject {
    Q_OBJECT

    RecordingAnalyticsClient *m_client = nullptr;
    // A member because the facade is given its address: a test that assigns new credentials here
    // changes what the facade reads at its next set-up, without another setBundle().
    BundleInfo m_bundle = bundleWith(kToken, kHost);

    DiagnosticsService &service() { return DiagnosticsService::shared(); }

    // Runs every analytics entry point once.
    void callEverything()
    {
        // Of these six calls, captureError and log write a line to the local log. With both gates
        // open the six give four events, one error report and three steps: the error line, the
        // crumb and the log line.
        service().signal(QStringLiteral("custom_event"), {{QStringLiteral("count"), QStringLiteral("3")}});
        service().trackFeatureUsed(QStringLiteral("detached_map"));
        service().trackProviderChange(QStringLiteral("mapbox"));
        service().captureError(Error::url(UrlError::timedOut), LogCategory::network,
                               QStringLiteral("timeout"));
        service().breadcrumb(QStringLiteral("crumb"), LogLevel::info, LogCategory::ui);
        service().log(QStringLiteral("a line"), LogLevel::notice, LogCategory::polling);
    }

private slots:
    // Qt Test calls this before each test function and each data row, so the recordings start
    // empty and the credentials are good again even if the previous row replaced them.
    void init()
    {
        m_client = new RecordingAnalyticsClient;
        ProductAnalyticsTesting::setClient(m_client);
        m_bundle = bundleWith(kToken, kHost);
        ProductAnalyticsTesting::setBundle(&m_bundle);
    }

    // Runs after a failed test too. The facade is stopped while its client still exists, since
    // stopping closes an open client, and the pointers are withdrawn before the client is deleted.
    void cleanup()
    {
        ProductAnalytics::stop();
        DiagnosticsRecorder::setEnabled(false);
        ProductAnalyticsTesting::setClient(nullptr);
        ProductAnalyticsTesting::setBundle(nullptr);
        delete m_client;
        m_client = nullptr;
    }

    // Must run first: nothing has configured the shared service yet.
    void beforeConfigureNothingLeaves()
    {
        // Qt Test runs the slots in the order of their declaration, which is what keeps this one
        // first. The facade is set up by hand below, so only the service's own gate, closed until
        // configure(), holds the calls back.
        QCOMPARE(service().sessionUptime(), 0.0);
        ProductAnalytics::setup();
        QVERIFY(ProductAnalytics::isSetUp());
        callEverything();
        QVERIFY(m_client->events.isEmpty());
        QVERIFY(m_client->steps.isEmpty());
        QVERIFY(m_client->reports.isEmpty());
    }

    void configureDisabledLogsTheLaunchAndSendsNothing()
    {
        test::FakeClock clock;
        // Session time comes from the recorder's clock: configure() marks the start, and 2500 ms
        // later the uptime reads 2.5 seconds. The system clock is put back before the fake one
        // leaves its scope.
        DiagnosticsRecorder::setClock(clock);
        const qsizetype mark = logMark();
        service().configure(false);
        clock.advance(std::chrono::milliseconds(2500));
        QCOMPARE(service().sessionUptime(), 2.5);
        DiagnosticsRecorder::setClock(Clock::system());

        QCOMPARE(m_client->setupCount, 0);
        QVERIFY(!ProductAnalytics::isSetUp());
        QVERIFY(!service().isEnabled());
        QVERIFY(m_client->events.isEmpty());
        // The launch is logged locally even when disabled. Its version is that of the main bundle,
        // not the 1.2.3 of the test bundle.
        const QStringList lines = linesSince(mark, QStringLiteral("lifecycle"));
        QCOMPARE(lines, QStringList{QStringLiteral("app launched enabled=false version=") +
                                    BundleInfo::main().appVersionString()});
    }

    void configureEnabledSetsUpAndSendsTheLaunch()
    {
        DiagnosticsService::LaunchContext context;
        context.hasMapboxKey = true;
        context.bothCoordinatesKnown = true;
        // Asked during configure() to fill the launch event: the Mapbox key gives provider mapbox,
        // the two known coordinates give configured true. It is cleared right after, because the
        // service is shared and the next test expects the values without a source.
        service().setLaunchContextSource([context] { return context; });
        const qsizetype mark = logMark();
        service().configure(true);
        service().setLaunchContextSource({});

        QVERIFY(service().isEnabled());
        QCOMPARE(m_client->setupCount, 1);
        QCOMPARE(m_client->configuration.projectToken, kToken);
        QCOMPARE(m_client->configuration.host, kHost);
        QVERIFY(m_client->configuration.captureApplicationLifecycleEvents);
        QVERIFY(m_client->configuration.captureErrorsAutomatically);
        QCOMPARE(m_client->configuration.beforeSend.size(), 1);

        QCOMPARE(m_client->eventNames(), QStringList{QStringLiteral("app_launched")});
        const QVariantMap launch = m_client->events.first().properties;
        // QVariantMap keeps its keys sorted, so the expected list is alphabetical, and an extra
        // property fails as surely as a missing one.
        QCOMPARE(QStringList(launch.keys()), (QStringList{"configured", "has_notch", "locale",
                                                          "notch_enabled", "os_version", "provider"}));
        QCOMPARE(launch.value("provider").toString(), QStringLiteral("mapbox"));
        QCOMPARE(launch.value("configured").toString(), QStringLiteral("true"));
        QCOMPARE(launch.value("notch_enabled").toString(), QStringLiteral("false"));
        QCOMPARE(launch.value("has_notch").toString(), QStringLiteral("false"));
        QCOMPARE(launch.value("locale").toString(), QLocale::system().name());

        QCOMPARE(linesSince(mark, QStringLiteral("lifecycle")),
                 QStringList{QStringLiteral("app launched enabled=true version=") +
                             BundleInfo::main().appVersionString()});
        QCOMPARE(linesSince(mark, QStringLiteral("analytics")),
                 QStringList{QStringLiteral("analytics client initialized")});
        // The launch line is a breadcrumb too, sent once the gate is open.
        QCOMPARE(m_client->steps.last().message, QStringLiteral("app launched"));
    }

    void launchWithoutSourceReportsThePlatformProvider()
    {
        service().configure(true);
        const QVariantMap launch = m_client->events.first().properties;
        QCOMPARE(launch.value("provider").toString(), QStringLiteral("apple"));
        QCOMPARE(launch.value("configured").toString(), QStringLiteral("false"));
    }

    void gates_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QVariant>("token");
        QTest::addColumn<QVariant>("host");
        QTest::addColumn<bool>("delivered");
        // Invalid, so the entry is absent from the bundle. The empty text, the placeholder and the
        // number in later rows are present but must count as missing all the same.
        const QVariant none;
        QTest::newRow("disabled, credentials present")
            << false << QVariant(kToken) << QVariant(kHost) << false;
        QTest::newRow("disabled, no credentials") << false << none << none << false;
        QTest::newRow("enabled, no key") << true << none << QVariant(kHost) << false;
        QTest::newRow("enabled, no host") << true << QVariant(kToken) << none << false;
        QTest::newRow("enabled, empty key") << true << QVariant(QString()) << QVariant(kHost) << false;
        QTest::newRow("enabled, placeholder host")
            << true << QVariant(kToken) << QVariant("$(ANALYTICS_HOST)") << false;
        QTest::newRow("enabled, key not a text") << true << QVariant(42) << QVariant(kHost) << false;
        QTest::newRow("enabled, set up") << true << QVariant(kToken) << QVariant(kHost) << true;
    }

    void gates()
    {
        QFETCH(bool, enabled);
        QFETCH(QVariant, token);
        QFETCH(QVariant, host);
        QFETCH(bool, delivered);
        m_bundle = bundleWith(token, host);
        const qsizetype mark = logMark();
        service().configure(enabled);
        // The service's state follows the switch alone; the facade opens only with switch and
        // credentials together.
        QCOMPARE(service().isEnabled(), enabled);
        QCOMPARE(ProductAnalytics::isSetUp(), delivered);
        // Missing credentials leave no trace, not even the facade's own line.
        if (!delivered)
            QVERIFY(linesSince(mark, QStringLiteral("analytics")).isEmpty());
        // Drops the launch event and its step, so the counts below belong to callEverything()
        // alone.
        m_client->clear();

        const qsizetype callsMark = logMark();
        callEverything();
        // The local log gets its lines whatever the gates say.
        QCOMPARE(linesSince(callsMark).size(), 2);
        if (!delivered) {
            QVERIFY(m_client->events.isEmpty());
            QVERIFY(m_client->steps.isEmpty());
            QVERIFY(m_client->reports.isEmpty());
            return;
        }
        QCOMPARE(m_client->eventNames(),
                 (QStringList{"custom_event", "feature_used", "provider_changed", "error_occurred"}));
        QCOMPARE(m_client->events.at(1).properties, (QVariantMap{{"feature", "detached_map"}}));
        QCOMPARE(m_client->events.at(2).properties, (QVariantMap{{"provider", "mapbox"}}));
        QCOMPARE(m_client->reports.size(), 1);
        QCOMPARE(m_client->steps.size(), 3);
    }

    void setEnabledTransitions()
    {
        service().configure(false);
        m_client->clear();
        const qsizetype mark = logMark();

        // Switching on later sets the client up, then sends the consent followed by the launch
        // event. The launch line is not logged again, so the single step is the switch itself.
        service().setEnabled(true);
        QVERIFY(service().isEnabled());
        QVERIFY(ProductAnalytics::isSetUp());
        QCOMPARE(m_client->eventNames(), (QStringList{"diagnostics_consent", "app_launched"}));
        QCOMPARE(m_client->events.first().properties, (QVariantMap{{"accepted", "true"}}));
        QCOMPARE(m_client->steps.size(), 1);
        QCOMPARE(m_client->steps.first().message, QStringLiteral("diagnostics enabled by user"));
        QCOMPARE(m_client->steps.first().properties,
                 (QVariantMap{{"category", "lifecycle"}, {"level", "info"}}));

        // Unchanged: nothing logged, nothing sent.
        const qsizetype unchanged = logMark();
        service().setEnabled(true);
        QCOMPARE(linesSince(unchanged), QStringList{});
        QCOMPARE(m_client->events.size(), 2);
        QCOMPARE(m_client->setupCount, 1);

        // The order inside the switch-off matters: the breadcrumb and the refusal have to reach
        // the client before it is closed, since a closed client takes no more events.
        service().setEnabled(false);
        QVERIFY(!service().isEnabled());
        QVERIFY(!ProductAnalytics::isSetUp());
        QCOMPARE(m_client->closeCount, 1);
        // The last breadcrumb is the switch itself, and the decision is sent past the closed gate.
        QCOMPARE(m_client->steps.last().message, QStringLiteral("diagnostics disabled by user"));
        QCOMPARE(m_client->events.last().name, QStringLiteral("diagnostics_consent"));
        QCOMPARE(m_client->events.last().properties, (QVariantMap{{"accepted", "false"}}));
        QCOMPARE(linesSince(mark, QStringLiteral("lifecycle")),
                 (QStringList{"diagnostics enabled by user", "diagnostics disabled by user"}));
        QCOMPARE(linesSince(mark, QStringLiteral("analytics")),
                 (QStringList{"analytics client initialized", "analytics client closed"}));

        const qsizetype off = logMark();
        const qsizetype sent = m_client->events.size();
        service().setEnabled(false);
        QCOMPARE(linesSince(off), QStringList{});
        QCOMPARE(m_client->events.size(), sent);
        QCOMPARE(m_client->closeCount, 1);

        // The client can be set up again in the same run.
        service().setEnabled(true);
        // Counts both set-ups of the same client object: closing must not make it unusable.
        QCOMPARE(m_client->setupCount, 2);
        QCOMPARE(m_client->events.last().name, QStringLiteral("app_launched"));
    }

    void decliningWhenNeverEnabledSendsNothing()
    {
        service().configure(false);
        m_client->clear();
        const qsizetype mark = logMark();
        // Off to off is no change, so not even the refusal is logged or sent.
        service().setEnabled(false);
        QCOMPARE(linesSince(mark), QStringList{});
        QVERIFY(m_client->events.isEmpty());
        QCOMPARE(m_client->closeCount, 0);
    }

    void enabledWithoutCredentialsStillSwitchesTheService()
    {
        // With both entries absent the facade stays closed through the switching on and off, which
        // is why close() is not called at the end either.
        m_bundle = bundleWith(QVariant(), QVariant());
        service().configure(false);
        service().setEnabled(true);
        QVERIFY(service().isEnabled());
        QVERIFY(!ProductAnalytics::isSetUp());
        callEverything();
        QVERIFY(m_client->events.isEmpty());
        service().setEnabled(false);
        QCOMPARE(m_client->closeCount, 0);
    }

    void setupAndStopRunOnce()
    {
        // The second call of each pair finds the state already reached and must not touch the
        // client again.
        ProductAnalytics::setup();
        ProductAnalytics::setup();
        QCOMPARE(m_client->setupCount, 1);
        ProductAnalytics::stop();
        ProductAnalytics::stop();
        QCOMPARE(m_client->closeCount, 1);
    }

    void captureErrorKindsAndProperties_data()
    {
        QTest::addColumn<std::optional<QString>>("kind");
        QTest::addColumn<QString>("expectedKind");
        QTest::newRow("given") << std::optional<QString>(QStringLiteral("geocode_no_result"))
                               << QStringLiteral("geocode_no_result");
        QTest::newRow("none") << std::optional<QString>() << QStringLiteral("unknown");
    }

    void captureErrorKindsAndProperties()
    {
        QFETCH(std::optional<QString>, kind);
        QFETCH(QString, expectedKind);
        service().configure(true);
        m_client->clear();
        const qsizetype mark = logMark();
        // Three cases in one map: the caller's own kind, which must lose to the kind argument or
        // to unknown; a public value, which is scrubbed and kept; and a local one, which may
        // appear in the log but not in the report.
        const LogMetadata extra{{"kind", LoggableValue::publicValue("caller_kind")},
                                {"near", LoggableValue::publicValue("40.7128, -74.0060")},
                                {"latency_ms", LoggableValue::localOnly("812")}};
        service().captureError(Error::url(UrlError::timedOut), LogCategory::network, kind, extra);

        // Without a given kind the line ends in kind=unknown latency_ms=812 near=[coords]: kind
        // leads, and the rest follows in key order.
        QCOMPARE(linesSince(mark, QStringLiteral("network")),
                 QStringList{QStringLiteral(
                                 "error: Error Domain=NSURLErrorDomain Code=-1001 \"The request timed out.\" "
                                 "kind=%1 latency_ms=812 near=[coords]")
                                 .arg(expectedKind)});
        QCOMPARE(m_client->eventNames(), QStringList{"error_occurred"});
        // The event carries category and kind alone; the scrubbed near goes into the report.
        QCOMPARE(m_client->events.first().properties,
                 (QVariantMap{{"category", "network"}, {"kind", expectedKind}}));
        QCOMPARE(m_client->reports.size(), 1);
        QCOMPARE(m_client->reports.first().error, Error::url(UrlError::timedOut));
        QCOMPARE(m_client->reports.first().properties,
                 (QVariantMap{{"category", "network"}, {"kind", expectedKind}, {"near", "[coords]"}}));
        // The report's trail already holds the error line itself.
        QVERIFY(m_client->steps.last().message.startsWith(QStringLiteral("error: ")));
    }

    // A key in effect leaves in no log line, trail step or property, whatever its form: keys of
    // shapes no pattern knows are scrubbed by their value.
    void accessKeyInEffectIsScrubbedByValue_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("opaque key") << QStringLiteral("0pAqUeKeyWithoutDots4711");
        QTest::newRow("key of no known shape") << QStringLiteral("Zq81-not-a-token-shape-7731");
    }

    void accessKeyInEffectIsScrubbedByValue()
    {
        QFETCH(QString, key);
        // Shows that no pattern catches the key by itself, so a replacement seen later must come
        // from the registration on the next line. A row therefore needs a key that was not
        // registered before.
        QCOMPARE(*DiagnosticsService::scrubSensitiveData(key), key); // unknown so far
        LogScrubber::scrubAccessKey(key);
        service().configure(true);
        m_client->clear();
        const qsizetype mark = logMark();
        const QString echoed = QStringLiteral("bad request for key ") + key;
        // The same text goes three ways: as message and public metadata of a line, as a signal
        // value, and as the description of an error. In each the key alone is replaced and the
        // words around it stay.
        service().log(echoed, LogLevel::error, LogCategory::network,
                      {{"echo", LoggableValue::publicValue(echoed)}});
        service().signal(QStringLiteral("custom_event"), {{QStringLiteral("echo"), echoed}});
        service().captureError(Error(QStringLiteral("TrafficProviderError"), 2, echoed),
                               LogCategory::network);

        const QString clean = QStringLiteral("bad request for key [api_key]");
        QCOMPARE(linesSince(mark, QStringLiteral("network")),
                 (QStringList{clean + QStringLiteral(" echo=") + clean,
                              QStringLiteral("error: Error Domain=TrafficProviderError Code=2 \"") + clean +
                                  QStringLiteral("\" kind=unknown")}));
        QCOMPARE(m_client->steps.first().message, clean);
        QCOMPARE(m_client->steps.first().properties.value("echo").toString(), clean);
        QCOMPARE(m_client->events.first().properties.value("echo").toString(), clean);
        // The last scrub of every outgoing property, the captured error's message among them.
        QCOMPARE(ProductAnalytics::scrubValue(QVariantMap{{"$exception_message", echoed}}),
                 QVariant(QVariantMap{{"$exception_message", clean}}));
    }

    void captureErrorWhileDisabledOnlyLogs()
    {
        service().configure(false);
        const qsizetype mark = logMark();
        service().captureError(Error::url(UrlError::notConnectedToInternet), LogCategory::update);
        // The closed gate does not cost the local log its error line, which is filed under the
        // category passed in.
        QCOMPARE(linesSince(mark, QStringLiteral("update")).size(), 1);
        QVERIFY(m_client->events.isEmpty());
        QVERIFY(m_client->reports.isEmpty());
    }

    void signalValuesAreScrubbedKeysAndNamesAreNot()
    {
        service().configure(true);
        m_client->clear();
        // The key lat=1.5 has the form of a coordinate and still passes unchanged. In the value
        // the same form becomes [coord], and 123 Main Street becomes [address].
        service().signal(QStringLiteral("route_fetch_failed"),
                         {{QStringLiteral("lat=1.5"), QStringLiteral("from 123 Main Street at lat=40.7")}});
        QCOMPARE(m_client->events.first().name, QStringLiteral("route_fetch_failed"));
        QCOMPARE(m_client->events.first().properties,
                 (QVariantMap{{"lat=1.5", "from [address] at [coord]"}}));
    }

    void breadcrumbWithOnlyLocalValuesCarriesCategoryAndLevel()
    {
        service().configure(true);
        m_client->clear();
        // Neither value may reach the client, whether local-only or redacted, so category and
        // level are what remains. A public value would be carried along, as the echo step in
        // accessKeyInEffectIsScrubbedByValue shows.
        service().breadcrumb(
            QStringLiteral("fix at 40.7128, -74.0060"), LogLevel::warning, LogCategory::permission,
            {{"distance_m", LoggableValue::localOnly("12")}, {"raw", LoggableValue::redacted("x")}});
        QCOMPARE(m_client->steps.size(), 1);
        QCOMPARE(m_client->steps.first().message, QStringLiteral("fix at [coords]"));
        QCOMPARE(m_client->steps.first().properties,
                 (QVariantMap{{"category", "permission"}, {"level", "warning"}}));
    }

    void beforeSendScrubsNestedValues()
    {
        service().configure(true);
        // Clears the recordings but not the hook installed at set-up, which the direct capture()
        // below still passes through.
        m_client->clear();
        const QString token = QStringLiteral("pk.eyJ1IjoiZXhhbXBsZSJ9.c2lnbmF0dXJl");
        // Texts are scrubbed inside nested maps and lists, while 1200 and true keep value and
        // type. In the URL only the token's value is replaced; the parameter after it survives.
        const QVariantMap place{{"pair", "40.7128, -74.0060"},
                                {"url", "https://api.example/route?access_token=secret123&alternatives=true"},
                                {"meters", 1200}};
        const QVariantList places{place,
                                  QVariantMap{{"key", token}, {"inner", QVariantList{"lon: -74.01", true}}}};
        // Straight at the client: what the client adds itself passes the same hook.
        m_client->capture(QStringLiteral("custom"),
                          {{"places", places}, {"names", QStringList{"4 Elm St. corner"}}});

        QCOMPARE(m_client->events.size(), 1);
        const QVariantMap sent = m_client->events.first().properties;
        const QVariantList sentPlaces = sent.value("places").toList();
        QCOMPARE(sentPlaces.size(), 2);
        QCOMPARE(sentPlaces.at(0).toMap(),
                 (QVariantMap{{"pair", "[coords]"},
                              {"url", "https://api.example/route?access_token=[redacted]&alternatives=true"},
                              {"meters", 1200}}));
        // This key was not handed to scrubAccessKey() here; its shape alone is enough for the
        // scrub.
        QCOMPARE(sentPlaces.at(1).toMap().value("key").toString(), QStringLiteral("[api_key]"));
        QCOMPARE(sentPlaces.at(1).toMap().value("inner").toList(), (QVariantList{"[coord]", true}));
        // The address match takes the dot of the abbreviation with it, and the property is still a
        // list of strings.
        QCOMPARE(sent.value("names").toStringList(), QStringList{"[address] corner"});
    }
};

// A core application is enough: the tests above work by direct calls and do not wait on the event
// loop.
QTEST_GUILESS_MAIN(AnalyticsSignalsTest)
#include "tst_analyticssignals.moc"
