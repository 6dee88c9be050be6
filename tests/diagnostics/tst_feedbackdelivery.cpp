#include "diagnostics/FeedbackDelivery.h"
#include "platform/net/HttpClient.h"
#include "logging/DiagnosticsService.h"
#include "logging/ProductAnalytics.h"
#include "platform/system/BundleInfo.h"
#include "support/DiagnosticsRecorder.h"
#include "support/FakeClock.h"
#include "support/LocalHttpServer.h"
#include "support/ProductAnalyticsTesting.h"
#include "support/RecordingAnalyticsClient.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace tolvane;
using tolvane::test::LocalHttpServer;

namespace {

const QString kMessage = QStringLiteral("It froze at 52.520008, 13.404954 near 221 Baker Street");

BundleInfo bundleWith(const std::optional<QString> &token, const std::optional<QString> &host)
{
    QVariantMap info{{BundleInfo::kIdentifierKey, QStringLiteral("app.tolvane.Tolvane")},
                     {BundleInfo::kShortVersionKey, QStringLiteral("1.2.3")},
                     {BundleInfo::kVersionKey, QStringLiteral("45")}};
    if (token)
        info.insert(BundleInfo::kAnalyticsAPIKeyKey, *token);
    if (host)
        info.insert(BundleInfo::kAnalyticsHostKey, *host);
    return BundleInfo(info);
}

} // namespace

class TestFeedbackDelivery : public QObject {
    Q_OBJECT

    test::RecordingAnalyticsClient m_client;
    BundleInfo m_bundle = bundleWith(std::nullopt, std::nullopt);
    test::FakeClock m_clock{QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC)};
    // The program's session, as start-up hands it over (its own time-out is the long default).
    HttpClient m_http;

    void useBundle(const std::optional<QString> &token, const std::optional<QString> &host)
    {
        m_bundle = bundleWith(token, host);
        ProductAnalyticsTesting::setBundle(&m_bundle);
    }

    FeedbackDelivery::Result send(FeedbackDelivery &delivery, const QString &message,
                                  const std::optional<QString> &email)
    {
        return QCoro::waitFor(delivery.sendFeedback(message, email));
    }

private slots:
    void init() { ProductAnalyticsTesting::setClient(&m_client); }

    void cleanup()
    {
        ProductAnalytics::stop();
        ProductAnalyticsTesting::setClient(nullptr);
        ProductAnalyticsTesting::setBundle(nullptr);
        m_client.clear();
    }

    void analyticsBranchWhenEnabledAndSetUp()
    {
        useBundle(QStringLiteral("phc_key"), QStringLiteral("https://analytics.example"));
        ProductAnalytics::setup();
        QVERIFY(ProductAnalytics::isSetUp());
        DiagnosticsRecorder recorder;
        FeedbackDelivery delivery(m_http, m_clock);

        QVERIFY(send(delivery, kMessage, QStringLiteral("me@example.org")).has_value());
        QCOMPARE(recorder.eventNames(), QStringList{"feedback"});
        const auto properties = recorder.events.first().properties;
        QCOMPARE(properties.value("email"), "me@example.org");
        QVERIFY(!properties.value("message").contains("52.520008"));
        QVERIFY(!properties.value("message").contains("Baker Street"));
        QCOMPARE(properties.value("version"), BundleInfo::main().appVersionString());
        QCOMPARE(recorder.linesStartingWith("feedback sent").size(), 1);
    }

    void directPostBody_data()
    {
        QTest::addColumn<QString>("hostPath");
        QTest::newRow("host without a trailing slash") << "";
        QTest::newRow("host with a trailing slash") << "/";
    }

    void directPostBody()
    {
        QFETCH(QString, hostPath);
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setRoute("/batch", LocalHttpServer::Response::text("", 204));
        QString host = server.url().toString();
        while (host.endsWith(u'/'))
            host.chop(1);
        useBundle(QStringLiteral("phc_key"), host + hostPath);
        DiagnosticsRecorder recorder(false); // diagnostics off: the direct post
        FeedbackDelivery delivery(m_http, m_clock);

        QVERIFY(send(delivery, kMessage, QStringLiteral("  Me@Example.org ")).has_value());
        QVERIFY(send(delivery, kMessage, QString()).has_value());
        QCOMPARE(server.requests().size(), 2);
        const auto &request = server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, "/batch");
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));

        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        QCOMPARE(body.keys(), (QStringList{"api_key", "batch", "sent_at"}));
        QCOMPARE(body["api_key"].toString(), "phc_key");
        QCOMPARE(body["sent_at"].toString(), "2026-03-04T05:06:07Z");
        QCOMPARE(body["batch"].toArray().size(), 1);
        const QJsonObject event = body["batch"].toArray().first().toObject();
        QCOMPARE(event["event"].toString(), "feedback");
        QCOMPARE(event["timestamp"].toString(), body["sent_at"].toString());
        const QString id = event["distinct_id"].toString();
        QVERIFY(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(id)
                    .hasMatch());
        const QJsonObject properties = event["properties"].toObject();
        QCOMPARE(properties["$process_person_profile"], QJsonValue(false));
        QCOMPARE(properties["email"].toString(), "  Me@Example.org "); // exactly as given
        QVERIFY(!properties["message"].toString().contains("52.520008"));
        QCOMPARE(properties["version"].toString(), BundleInfo::main().appVersionString());

        const QJsonObject second = QJsonDocument::fromJson(server.requests().at(1).body)
                                       .object()["batch"]
                                       .toArray()
                                       .first()
                                       .toObject();
        QVERIFY(!second["properties"].toObject().contains("email"));
        QVERIFY(second["distinct_id"].toString() != id);
        QCOMPARE(recorder.linesStartingWith("feedback queued with diagnostics off").size(), 2);
    }

    void directPostOutcome_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("stall");
        QTest::addColumn<bool>("success");
        QTest::newRow("200") << 200 << false << true;
        QTest::newRow("204") << 204 << false << true;
        QTest::newRow("400") << 400 << false << false;
        QTest::newRow("503") << 503 << false << false;
        QTest::newRow("stalled server") << 200 << true << false;
    }

    void directPostOutcome()
    {
        QFETCH(int, status);
        QFETCH(bool, stall);
        QFETCH(bool, success);
        LocalHttpServer server;
        QVERIFY(server.start());
        LocalHttpServer::Response response = LocalHttpServer::Response::text("ok", status);
        response.stall = stall;
        server.setRoute("/batch", response);
        useBundle(QStringLiteral("phc_key"), server.url().toString());
        DiagnosticsRecorder recorder(false);
        FeedbackDelivery delivery(m_http, m_clock, std::chrono::milliseconds(300));
        const FeedbackDelivery::Result result = send(delivery, kMessage, std::nullopt);
        QCOMPARE(result.has_value(), success);
        if (!success)
            QCOMPARE(description(result.error()),
                     "Feedback could not be sent right now. Please check your connection and try again.");
    }

    // The session is the program's and outlives any form: a delivery that goes (its window closed)
    // cancels its own post, and its sender hears at once that nothing was sent.
    void aDeliveryThatGoesCancelsItsPost()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        LocalHttpServer::Response stall;
        stall.stall = true;
        server.setRoute("/batch", stall);
        useBundle(QStringLiteral("phc_key"), server.url().toString());
        DiagnosticsRecorder recorder(false);
        // A time-out far beyond the wait below: only the cancellation can end the post in time.
        auto delivery = std::make_unique<FeedbackDelivery>(m_http, m_clock, std::chrono::minutes(10));
        auto task = delivery->sendFeedback(kMessage, std::nullopt);
        QVERIFY(server.waitForRequests(1, 20000));
        QVERIFY(!task.isReady());
        delivery.reset();
        QTRY_VERIFY_WITH_TIMEOUT(task.isReady(), 20000);
        QVERIFY(!QCoro::waitFor(std::move(task)).has_value());
    }

    void enabledButNotSetUpNeverTakesTheAnalyticsBranch()
    {
        useBundle(std::nullopt, std::nullopt); // set-up finds no credentials
        ProductAnalytics::setup();
        QVERIFY(!ProductAnalytics::isSetUp());
        DiagnosticsRecorder recorder(true);
        FeedbackDelivery delivery(m_http, m_clock);
        auto task = delivery.sendFeedback(kMessage, std::nullopt);
        QVERIFY(task.isReady()); // fails at once, without any connection
        QVERIFY(!QCoro::waitFor(std::move(task)).has_value());
        QVERIFY(recorder.events.isEmpty());
        QCOMPARE(recorder.linesStartingWith("feedback unavailable: analytics credentials missing").size(), 1);
    }

    void badHostFailsAtOnce()
    {
        useBundle(QStringLiteral("phc_key"), QStringLiteral("not a host"));
        DiagnosticsRecorder recorder(false);
        FeedbackDelivery delivery(m_http, m_clock);
        auto task = delivery.sendFeedback(kMessage, std::nullopt);
        QVERIFY(task.isReady());
        QVERIFY(!QCoro::waitFor(std::move(task)).has_value());
        QCOMPARE(FeedbackDelivery::batchEndpoint("https://eu.example.com/ingest/")->toString(),
                 "https://eu.example.com/ingest/batch");
        QVERIFY(!FeedbackDelivery::batchEndpoint("file:///etc/passwd"));
    }
    // The message and the e-mail address never travel in clear: https, or http to this machine.
    void feedbackHostNeedsPrivateTransport_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://eu.example.com" << true;
        QTest::newRow("http loopback address") << "http://127.0.0.1:8080" << true;
        QTest::newRow("http localhost") << "http://localhost:8000/" << true;
        QTest::newRow("http loopback IPv6") << "http://[::1]:8000" << true;
        QTest::newRow("http on another machine") << "http://analytics.example.com" << false;
        QTest::newRow("http on the local network") << "http://192.168.1.20" << false;
        QTest::newRow("credentials in the address") << "https://user:secret@eu.example.com" << false;
        QTest::newRow("a local file") << "file:///etc/passwd" << false;
    }

    void feedbackHostNeedsPrivateTransport()
    {
        QFETCH(QString, host);
        QFETCH(bool, accepted);
        QCOMPARE(FeedbackDelivery::batchEndpoint(host).has_value(), accepted);
    }
};

QTEST_GUILESS_MAIN(TestFeedbackDelivery)
#include "tst_feedbackdelivery.moc"
