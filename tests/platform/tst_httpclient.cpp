#include "platform/net/HttpClient.h"
#include "support/ClosedPort.h"
#include "support/LocalHttpServer.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QtTest>

#include <memory>

using tolvane::CancelToken;
using tolvane::Error;
using tolvane::HttpClient;
namespace UrlError = tolvane::UrlError;
using tolvane::test::LocalHttpServer;
using namespace std::chrono_literals;

namespace {

HttpClient::Result fetch(HttpClient &client, const QUrl &url, CancelToken token = {})
{
    return QCoro::waitFor(client.get(url, token));
}

// A server whose route "/stall" never answers.
std::unique_ptr<LocalHttpServer> stallingServer()
{
    auto server = std::make_unique<LocalHttpServer>();
    if (!server->start())
        qFatal("local server did not start");
    LocalHttpServer::Response stall;
    stall.stall = true;
    server->setRoute("/stall", stall);
    return server;
}

} // namespace

class HttpClientTest : public QObject {
    Q_OBJECT
private slots:
    void getReturnsStatusHeadersAndBody()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        auto response = LocalHttpServer::Response::json(R"({"ok":true})");
        response.headers.append(std::pair<QByteArray, QByteArray>("X-Thing", "value"));
        server.setRoute("/a/b", response);

        HttpClient client;
        const auto result = fetch(client, server.url("/a/b?x=-84.0&y=1e-05&z=%2C"));
        QVERIFY(result.has_value());
        QCOMPARE(result->status, 200);
        QCOMPARE(result->body, QByteArray(R"({"ok":true})"));
        QCOMPARE(result->header("x-THING"), std::optional<QByteArray>("value"));
        QVERIFY(!result->header("Retry-After").has_value());

        QCOMPARE(server.requestCount(), 1);
        const auto &recorded = server.requests().first();
        QCOMPARE(recorded.method, QByteArray("GET"));
        QCOMPARE(recorded.rawTarget, QByteArray("/a/b?x=-84.0&y=1e-05&z=%2C"));
        QCOMPARE(recorded.header("User-Agent"), HttpClient::userAgent());
        QVERIFY(HttpClient::userAgent().startsWith("Tolvane/"));
        QVERIFY(recorded.body.isEmpty());
    }

    void postSendsBodyAndContentType()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setRoute("/batch", LocalHttpServer::Response::text("ok", 202));

        HttpClient client;
        const auto result = QCoro::waitFor(client.post(server.url("/batch"), R"({"a":1})", "application/json",
                                                       CancelToken(), {{"X-Extra", "1"}}));
        QVERIFY(result.has_value());
        QCOMPARE(result->status, 202);
        const auto &recorded = server.requests().first();
        QCOMPARE(recorded.method, QByteArray("POST"));
        QCOMPARE(recorded.body, QByteArray(R"({"a":1})"));
        QCOMPARE(recorded.header("content-type"), QByteArray("application/json"));
        QCOMPARE(recorded.header("x-extra"), QByteArray("1"));
    }

    void errorStatusesAreAnswers_data()
    {
        QTest::addColumn<int>("status");
        for (int status : {204, 304, 400, 401, 403, 404, 407, 418, 429, 500, 503, 599})
            QTest::addRow("%d", status) << status;
    }

    void errorStatusesAreAnswers()
    {
        QFETCH(int, status);
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setRoute(
            "/s", LocalHttpServer::Response::text(status == 204 || status == 304 ? "" : "body", status));

        HttpClient client;
        const auto result = fetch(client, server.url("/s"));
        QVERIFY(result.has_value());
        QCOMPARE(result->status, status);
    }

    void transportFailures_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("code");
        QTest::newRow("refused port") << "refused" << UrlError::cannotConnectToHost;
        QTest::newRow("dropped connection") << "drop" << UrlError::networkConnectionLost;
        QTest::newRow("not http") << "ftp" << UrlError::unsupportedURL;
        QTest::newRow("no host") << "nohost" << UrlError::badURL;
    }

    void transportFailures()
    {
        QFETCH(QString, what);
        QFETCH(int, code);
        LocalHttpServer server;
        QVERIFY(server.start());
        LocalHttpServer::Response drop;
        drop.dropConnection = true;
        server.setRoute("/drop", drop);

        QUrl url;
        if (what == "refused")
            url = QUrl(QStringLiteral("http://127.0.0.1:%1/x?access_token=sk.secret")
                           .arg(tolvane::test::closedLocalPort()));
        else if (what == "drop")
            url = server.url("/drop?access_token=sk.secret");
        else if (what == "ftp")
            url = QUrl("ftp://127.0.0.1/x?access_token=sk.secret");
        else
            url = QUrl("http:///x?access_token=sk.secret");

        HttpClient client;
        const auto result = fetch(client, url);
        QVERIFY(!result.has_value());
        QVERIFY(result.error().isUrlError(code));
        QCOMPARE(result.error().description, tolvane::urlErrorDescription(code));
        QVERIFY(!result.error().description.contains("secret"));
    }

    void loopbackIsNeverReportedOffline()
    {
        HttpClient client;
        int asked = 0;
        client.setOfflineProbe([&asked] {
            ++asked;
            return true;
        });
        const auto result =
            fetch(client, QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(tolvane::test::closedLocalPort())));
        QVERIFY(!result.has_value());
        QVERIFY(result.error().isUrlError(UrlError::cannotConnectToHost));
    }

    void stalledServerTimesOut()
    {
        const auto stalling = stallingServer();
        LocalHttpServer &server = *stalling;

        HttpClient client;
        QCOMPARE(client.timeout(), 60'000ms);
        client.setTimeout(150ms);
        QElapsedTimer elapsed;
        elapsed.start();
        const auto result = fetch(client, server.url("/stall"));
        QVERIFY(!result.has_value());
        QVERIFY(result.error().isUrlError(UrlError::timedOut));
        QVERIFY(elapsed.elapsed() >= 140);
    }

    void slowAnswerWithinTimeoutSucceeds()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        auto slow = LocalHttpServer::Response::text("late");
        slow.delayMs = 50;
        server.setRoute("/slow", slow);

        HttpClient client;
        client.setTimeout(400ms);
        const auto result = fetch(client, server.url("/slow"));
        QVERIFY(result.has_value());
        QCOMPARE(result->body, QByteArray("late"));
        // The finished request's timer must not fire into anything later.
        QTest::qWait(450);
    }

    void cancellationGivesCancelled()
    {
        const auto stalling = stallingServer();
        LocalHttpServer &server = *stalling;

        HttpClient client;
        client.setTimeout(5000ms);
        CancelToken token;
        QTimer::singleShot(0, &server, [&server, token] {
            // Cancel once the request is on the wire.
            server.waitForRequests(1, 2000);
            token.cancel();
        });
        const auto result = fetch(client, server.url("/stall"), token);
        QVERIFY(!result.has_value());
        QVERIFY(result.error().isUrlError(UrlError::cancelled));
        QCOMPARE(server.requestCount(), 1);
    }

    void alreadyCancelledTokenSendsNothing()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setRoute("/x", LocalHttpServer::Response::text("x"));
        HttpClient client;
        CancelToken token;
        token.cancel();
        const auto result = fetch(client, server.url("/x"), token);
        QVERIFY(!result.has_value());
        QVERIFY(result.error().isUrlError(UrlError::cancelled));
        QTest::qWait(20);
        QCOMPARE(server.requestCount(), 0);
    }

    void destroyingTheClientEndsRequestsAsCancelled()
    {
        const auto stalling = stallingServer();
        LocalHttpServer &server = *stalling;

        auto client = std::make_unique<HttpClient>();
        QTimer::singleShot(0, &server, [&server, &client] {
            server.waitForRequests(1, 2000);
            client.reset();
        });
        const auto result = QCoro::waitFor(client->get(server.url("/stall")));
        QVERIFY(!result.has_value());
        QVERIFY(result.error().isUrlError(UrlError::cancelled));
    }
};

QTEST_GUILESS_MAIN(HttpClientTest)
#include "tst_httpclient.moc"
