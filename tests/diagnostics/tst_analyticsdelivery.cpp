/*
 * Drives the HTTP analytics client against a local server, from a logged event down to the JSON
 * body of the post. A Fixture wires server, HTTP session, fake clock, client and bundle together
 * and puts client and bundle under the ProductAnalytics facade. A test then goes through
 * DiagnosticsService::shared(), or sets the client up directly so that its queue holds only the
 * test's own events. Flush times move with FakeClock::advance while socket traffic needs the Qt
 * event loop, hence the mix of advances and short real waits. Service and facade are process-wide,
 * so one Fixture must be torn down before the next is built.
 */
#include "logging/DiagnosticsService.h"
#include "logging/ProductAnalytics.h"
#include "platform/net/HttpAnalyticsClient.h"
#include "platform/net/HttpClient.h"
#include "platform/storage/CrashMarker.h"
#include "platform/system/BundleInfo.h"
#include "support/DiagnosticsRecorder.h"
#include "support/FakeClock.h"
#include "support/LocalHttpServer.h"
#include "support/ProductAnalyticsTesting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace tolvane;
using namespace std::chrono_literals;
using tolvane::test::FakeClock;
using tolvane::test::LocalHttpServer;

namespace {

const QString kToken = QStringLiteral("phc_local_project");
// Differs from the release crash_probe writes, so a report that carries the probe's release must
// have taken it from the marker and not from the running client.
const QString kRelease = QStringLiteral("app.tolvane.Tolvane@1.0.0+7");

QJsonObject bodyOf(const LocalHttpServer::Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Keeps the order of the batch, so comparing the list checks the order of the events as well as
// their names.
QStringList eventNames(const QJsonObject &body)
{
    QStringList names;
    for (const QJsonValue &event : body.value("batch").toArray())
        names.append(event.toObject().value("event").toString());
    return names;
}

// A missing event comes back as an empty object, whose properties read as empty strings and zeros,
// so a comparison with an expected value still fails.
QJsonObject eventNamed(const QJsonObject &body, const QString &name)
{
    for (const QJsonValue &event : body.value("batch").toArray()) {
        if (event.toObject().value("event").toString() == name)
            return event.toObject();
    }
    return {};
}

} // namespace

// Data columns of this type need QVariant to carry it. The declaration has to stand at global
// scope, ahead of its first use.
Q_DECLARE_METATYPE(std::optional<QString>)

class AnalyticsDeliveryTest : public QObject {
    Q_OBJECT

    // One analytics host, client and bundle per test, wired under the facade.
    struct Fixture {
        // Declaration order matters: the client is built from the session, the clock and a path in
        // the folder, so these come first. Destruction runs in reverse, so the client goes while
        // they still exist.
        QTemporaryDir folder;
        LocalHttpServer server;
        HttpClient http;
        FakeClock clock;
        HttpAnalyticsClient client;
        BundleInfo bundle;

        // A missing token leaves the key out of the bundle, whereas a missing host means the local
        // server. An empty string is a given host and goes in as it is. The bundle starts empty
        // because the server's address is read only after start().
        explicit Fixture(std::optional<QString> token = kToken, std::optional<QString> host = std::nullopt)
            : client(http, clock, folder.filePath("crash-marker"), kRelease), bundle(QVariantMap{})
        {
            server.start();
            server.setRoute("/batch", LocalHttpServer::Response::json("{\"status\":1}"));
            QVariantMap info;
            if (token)
                info.insert(BundleInfo::kAnalyticsAPIKeyKey, *token);
            info.insert(BundleInfo::kAnalyticsHostKey, host.value_or(server.url("/").toString()));
            bundle = BundleInfo(info);
            ProductAnalyticsTesting::setClient(&client);
            ProductAnalyticsTesting::setBundle(&bundle);
        }

        // Also runs when a failed check leaves the test early, so the shared service does not
        // carry its state into the next test. Switching off and stopping come first, while the
        // facade still has its client to close; the pointers are cleared before the members go.
        ~Fixture()
        {
            DiagnosticsService::shared().setEnabled(false);
            ProductAnalytics::stop();
            DiagnosticsRecorder::setEnabled(false);
            ProductAnalyticsTesting::setClient(nullptr);
            ProductAnalyticsTesting::setBundle(nullptr);
        }

        QString markerPath() const { return folder.filePath("crash-marker"); }

        // Sends what is queued and waits until the host answered and the client took the answer.
        bool deliver(int expectedRequests)
        {
            client.flush();
            if (!server.waitForRequests(expectedRequests, 20000))
                return false;
            // A request that has arrived is not yet an answered one: the client keeps the events
            // queued until the answer is in. This wait runs the event loop until then.
            return QTest::qWaitFor([this] { return client.queuedEventCount() == 0; }, 20000);
        }

        // Crashes a separate process, since the signal would end the test program too. The path is
        // the one the client was given, so the client finds the marker as if an earlier run had
        // left it.
        void crashProbe()
        {
            QProcess probe;
            probe.start(QStringLiteral(TOLVANE_CRASH_PROBE), {markerPath()});
            QVERIFY(probe.waitForFinished(30000));
            // The probe's early returns, 2 for a missing path and 3 for a failed install, are
            // normal exits and fail here. The handler must let the signal still end the process.
            QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
        }
    };

private slots:
    void batchArrivesWithScrubbedEvents()
    {
        Fixture f;
        DiagnosticsService &service = DiagnosticsService::shared();
        service.configure(true);
        QVERIFY(ProductAnalytics::isSetUp());
        service.log(QStringLiteral("route fetch started near 40.7128, -74.0060"), LogLevel::info,
                    LogCategory::network);
        service.signal(QStringLiteral("route_fetch_succeeded"), {{"route_count", "3"}});
        service.captureError(Error::url(UrlError::timedOut), LogCategory::network, QStringLiteral("timeout"),
                             {{"near", LoggableValue::publicValue("lat=40.7128")}});
        // A property the client receives directly still passes the scrub, however deep.
        f.client.capture(
            QStringLiteral("custom"),
            {{"places", QVariantList{QVariantMap{{"pair", "40.7128, -74.0060"},
                                                 {"url", "https://x.example/?access_token=abc&b=1"}}}}});
        QVERIFY(f.deliver(1));
        QCOMPARE(f.server.requestCount(), 1);

        const LocalHttpServer::Request &request = f.server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QStringLiteral("/batch"));
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        const QJsonObject body = bodyOf(request);
        QCOMPARE(body.value("api_key").toString(), kToken);
        QCOMPARE(body.value("sent_at").toString(), QStringLiteral("2025-01-06T08:00:00Z"));
        QCOMPARE(eventNames(body), (QStringList{"application_opened", "app_launched", "route_fetch_succeeded",
                                                "error_occurred", "$exception", "custom"}));
        const QString distinctId =
            body.value("batch").toArray().first().toObject().value("distinct_id").toString();
        // 36 characters is the length of a UUID written without braces: 32 hex digits and 4
        // hyphens.
        QCOMPARE(distinctId.size(), 36);
        for (const QJsonValue &event : body.value("batch").toArray())
            QCOMPARE(event.toObject().value("distinct_id").toString(), distinctId);

        // Nothing of the coordinates or the token left the machine.
        QVERIFY(!request.body.contains("40.7128"));
        QVERIFY(!request.body.contains("access_token=abc"));
        const QJsonObject custom = eventNamed(body, "custom").value("properties").toObject();
        const QJsonObject place = custom.value("places").toArray().first().toObject();
        QCOMPARE(place.value("pair").toString(), QStringLiteral("[coords]"));
        QCOMPARE(place.value("url").toString(),
                 QStringLiteral("https://x.example/?access_token=[redacted]&b=1"));
        // The default of true makes a missing property fail: only an explicit false passes.
        QCOMPARE(custom.value("$process_person_profile").toBool(true), false);

        const QJsonObject report = eventNamed(body, "$exception").value("properties").toObject();
        QCOMPARE(report.value("category").toString(), QStringLiteral("network"));
        QCOMPARE(report.value("kind").toString(), QStringLiteral("timeout"));
        // A single labelled coordinate becomes [coord], label included, while a pair becomes
        // [coords].
        QCOMPARE(report.value("near").toString(), QStringLiteral("[coord]"));
        QCOMPARE(report.value("$exception_code").toInt(), UrlError::timedOut);
        const QJsonArray trail = report.value("$breadcrumbs").toArray();
        // At least the launch line, the route line and the error line; the signal in between adds
        // no entry. The check also guards the index below: with three entries, size minus 2 is 1,
        // the route line.
        QVERIFY(trail.size() >= 3);
        QCOMPARE(trail.at(trail.size() - 2).toObject().value("message").toString(),
                 QStringLiteral("route fetch started near [coords]"));
        QCOMPARE(trail.last().toObject().value("data").toObject().value("level").toString(),
                 QStringLiteral("error"));
    }

    // The facade's own client sends through the session start-up hands it: none without one, and
    // closed before that session goes.
    void theProgramsClientLivesOnTheSessionItWasHanded()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setRoute("/batch", LocalHttpServer::Response::json("{\"status\":1}"));
        // The credentials are valid throughout, so the session alone decides whether set-up
        // succeeds.
        const BundleInfo bundle(QVariantMap{{BundleInfo::kAnalyticsAPIKeyKey, kToken},
                                            {BundleInfo::kAnalyticsHostKey, server.url("/").toString()}});
        ProductAnalyticsTesting::setBundle(&bundle);

        ProductAnalytics::setup();
        QVERIFY(!ProductAnalytics::isSetUp());
        {
            HttpClient session;
            ProductAnalytics::setHttpClient(&session);
            ProductAnalytics::setup();
            QVERIFY(ProductAnalytics::isSetUp());
            ProductAnalytics::setHttpClient(nullptr);
            QVERIFY(!ProductAnalytics::isSetUp());
        }
        ProductAnalytics::setup();
        QVERIFY(!ProductAnalytics::isSetUp());
        ProductAnalyticsTesting::setBundle(nullptr);
    }

    void hostPathAndTrailingSlashGiveOneEndpoint_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("bare") << "https://a.example"
                              << "https://a.example/batch";
        QTest::newRow("slash") << "https://a.example/"
                               << "https://a.example/batch";
        QTest::newRow("path") << "https://a.example/ingest"
                              << "https://a.example/ingest/batch";
        QTest::newRow("path slash") << "https://a.example/ingest/"
                                    << "https://a.example/ingest/batch";
    }

    void hostPathAndTrailingSlashGiveOneEndpoint()
    {
        QFETCH(QString, host);
        QFETCH(QString, endpoint);
        // Needs neither client nor server, so the rows check the joining alone: a path in the host
        // is kept, and ingest and ingest/ both give ingest/batch.
        QCOMPARE(HttpAnalyticsClient::batchEndpoint(host).toString(), endpoint);
    }

    void noCredentialsMeansNoConnectionAtAll_data()
    {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<std::optional<QString>>("host");
        QTest::newRow("no key") << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("placeholder key")
            << std::optional<QString>("$(ANALYTICS_API_KEY)") << std::optional<QString>();
        QTest::newRow("no host") << std::optional<QString>(kToken) << std::optional<QString>("");
        QTest::newRow("host not a web address")
            << std::optional<QString>(kToken) << std::optional<QString>("not a url");
    }

    void noCredentialsMeansNoConnectionAtAll()
    {
        QFETCH(std::optional<QString>, token);
        QFETCH(std::optional<QString>, host);
        // A bare listener: any connection attempt at all is counted, not only complete requests.
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        int connections = 0;
        connect(&listener, &QTcpServer::newConnection, &listener, [&] {
            ++connections;
            delete listener.nextPendingConnection();
        });
        // Rows without a host get the listener's address, so there the key alone holds the client
        // back and a connection attempt would be seen.
        Fixture f(token, host ? host
                              : std::optional<QString>(
                                    QStringLiteral("http://127.0.0.1:%1/").arg(listener.serverPort())));

        DiagnosticsService &service = DiagnosticsService::shared();
        service.configure(true);
        QVERIFY(service.isEnabled());
        QVERIFY(!ProductAnalytics::isSetUp());
        QVERIFY(!f.client.isSetUp());
        service.signal(QStringLiteral("custom"));
        service.captureError(Error::url(UrlError::timedOut), LogCategory::network);
        f.client.capture(QStringLiteral("direct"), {});
        f.client.flush();
        // Ten minutes give a periodic flush its chance, and the real wait then lets the event loop
        // report a connection. Without that wait the counter could still read 0 after an attempt.
        f.clock.advance(10min);
        QTest::qWait(100);
        QCOMPARE(connections, 0);
        QCOMPARE(f.client.queuedEventCount(), 0);
    }

    void failingHostKeepsTheQueueBounded()
    {
        Fixture f;
        f.server.setRoute("/batch", LocalHttpServer::Response::text("unavailable", 503));
        // Small numbers keep the sum short: at most 20 events in batches of 5 are 4 batches, and 2
        // tries each make 8 posts. The client is set up directly, past the service, so no launch
        // events mix in.
        HttpAnalyticsClient::Limits limits;
        limits.maxQueuedEvents = 20;
        limits.batchSize = 5;
        limits.maxAttempts = 2;
        limits.flushInterval = 1s;
        f.client.setLimits(limits);
        AnalyticsClient::Configuration configuration;
        configuration.projectToken = kToken;
        configuration.host = f.server.url("/").toString();
        QVERIFY(f.client.setup(configuration));

        for (int i = 0; i < 1000; ++i) {
            f.client.capture(QStringLiteral("event_%1").arg(i), {});
            // Checked after each capture, since the bound has to hold during the burst and not
            // just at its end. No post succeeds, so at least 980 of the 1000 events must be gone
            // afterwards.
            QVERIFY(f.client.queuedEventCount() <= limits.maxQueuedEvents);
        }
        // Every tick tries one batch (none while one is on its way); a batch out of tries is given
        // up, so the queue drains.
        QVERIFY(QTest::qWaitFor(
            [&] {
                f.clock.advance(1s);
                return f.client.queuedEventCount() == 0;
            },
            20000));
        QTRY_COMPARE(f.client.queuedEventCount(), 0);
        // At most one early batch, then four batches of five tried twice each.
        QVERIFY2(f.server.requestCount() <= 9, qPrintable(QString::number(f.server.requestCount())));
        const int settled = f.server.requestCount();
        f.clock.advance(10s);
        QTest::qWait(50);
        QCOMPARE(f.server.requestCount(), settled);
    }

    void failedBatchIsRetriedThenDelivered()
    {
        Fixture f;
        f.server.setRouteSequence(
            "/batch", {LocalHttpServer::Response::text("busy", 500), LocalHttpServer::Response::json("{}")});
        AnalyticsClient::Configuration configuration;
        configuration.projectToken = kToken;
        configuration.host = f.server.url("/").toString();
        QVERIFY(f.client.setup(configuration));
        f.client.capture(QStringLiteral("one"), {});
        f.client.flush();
        QVERIFY(f.server.waitForRequests(1));
        // The server counts a request on arrival, and a failed answer must not take the event off
        // the queue, so it is still held for the next try.
        QCOMPARE(f.client.queuedEventCount(), 1);
        // The next periodic flush tries it again (once the failed answer has been taken in).
        QVERIFY(QTest::qWaitFor(
            [&] {
                f.clock.advance(30s);
                return f.client.queuedEventCount() == 0;
            },
            20000));
        QCOMPARE(f.server.requestCount(), 2);
        QCOMPARE(eventNames(bodyOf(f.server.requests().at(1))), QStringList{"one"});
    }

    void switchingOffSendsTheLastEventsOnceThenNothing()
    {
        Fixture f;
        DiagnosticsService &service = DiagnosticsService::shared();
        service.configure(true);
        service.signal(QStringLiteral("queued_before_off"));
        service.setEnabled(false);
        QVERIFY(!f.client.isSetUp());
        // Closing empties the queue at once by handing the events to a last post, so an empty
        // queue here says nothing about arrival.
        QCOMPARE(f.client.queuedEventCount(), 0);
        // The switch-off itself still reaches the service, in one last post.
        QVERIFY(f.server.waitForRequests(1));
        const QJsonObject last = bodyOf(f.server.requests().first());
        QCOMPARE(eventNames(last), (QStringList{"application_opened", "app_launched", "queued_before_off",
                                                "diagnostics_consent"}));
        QCOMPARE(eventNamed(last, "diagnostics_consent")
                     .value("properties")
                     .toObject()
                     .value("accepted")
                     .toString(),
                 QStringLiteral("false"));

        service.signal(QStringLiteral("after_off"));
        f.client.capture(QStringLiteral("after_close"), {});
        f.client.flush();
        f.clock.advance(5min);
        QTest::qWait(100);
        QCOMPARE(f.server.requestCount(), 1);
    }

    // An ordinary batch that gets a server error stays queued for another try. The post made by
    // close() has no queue to return to, so a 503 ends it and the event is lost.
    void lastPostIsNotRetried()
    {
        Fixture f;
        f.server.setRoute("/batch", LocalHttpServer::Response::text("down", 503));
        AnalyticsClient::Configuration configuration;
        configuration.projectToken = kToken;
        configuration.host = f.server.url("/").toString();
        QVERIFY(f.client.setup(configuration));
        f.client.capture(QStringLiteral("one"), {});
        f.client.close();
        QVERIFY(f.server.waitForRequests(1));
        f.clock.advance(5min);
        QTest::qWait(100);
        QCOMPARE(f.server.requestCount(), 1);
    }

    void crashMarkerIsSentOnceWhileEnabled()
    {
        Fixture f;
        f.crashProbe();
        // Read before configure(), which takes the marker away.
        const std::optional<CrashMarker::Report> marker = CrashMarker::read(f.markerPath());
        QVERIFY(marker);
        QCOMPARE(marker->signal, SIGSEGV);
        QCOMPARE(marker->release, QStringLiteral("app.tolvane.Tolvane@9.9.9+99"));
        QVERIFY(marker->crashedAt);

        DiagnosticsService::shared().configure(true);
        QVERIFY(!QFile::exists(f.markerPath()));
        QVERIFY(CrashMarker::isInstalled());
        QVERIFY(f.deliver(1));
        const QJsonObject report = eventNamed(bodyOf(f.server.requests().first()), "$exception");
        const QJsonObject properties = report.value("properties").toObject();
        QCOMPARE(properties.value("$exception_type").toString(), QStringLiteral("Signal"));
        QCOMPARE(properties.value("$exception_code").toInt(), SIGSEGV);
        QCOMPARE(properties.value("$exception_message").toString(), QStringLiteral("SIGSEGV"));
        QCOMPARE(properties.value("$exception_level").toString(), QStringLiteral("fatal"));
        QCOMPARE(properties.value("release").toString(), QStringLiteral("app.tolvane.Tolvane@9.9.9+99"));

        // Switching off and on again (a later start, as far as the client knows) sends no second report.
        DiagnosticsService::shared().setEnabled(false);
        QVERIFY(!CrashMarker::isInstalled());
        DiagnosticsService::shared().setEnabled(true);
        QVERIFY(f.deliver(2));
        QVERIFY(!eventNames(bodyOf(f.server.requests().at(1))).contains("$exception"));
    }

    void crashMarkerStaysUnsentWhileDisabled()
    {
        Fixture f;
        f.crashProbe();
        QVERIFY(QFile::exists(f.markerPath()));
        // Disabled from the start, the service neither reports the waiting marker nor installs a
        // handler for this run.
        DiagnosticsService::shared().configure(false);
        f.client.flush();
        f.clock.advance(5min);
        QTest::qWait(100);
        QCOMPARE(f.server.requestCount(), 0);
        QVERIFY(!CrashMarker::isInstalled());
    }
};

// Gives main() a QCoreApplication, whose event loop the sockets and waits need, without a GUI. The
// .moc include after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(AnalyticsDeliveryTest)
#include "tst_analyticsdelivery.moc"
