#include "platform/net/HttpClient.h"
#include "support/ClosedPort.h"
#include "support/Fixtures.h"
#include "support/LocalHttpProxy.h"
#include "support/LocalHttpServer.h"
#include "support/PeakMemory.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <tuple>

using tolvane::CancelToken;
using tolvane::Error;
using tolvane::HttpClient;
namespace UrlError = tolvane::UrlError;
using tolvane::test::LocalHttpProxy;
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

const QByteArray kText = QByteArray("{\"routes\":[]}").repeated(100);

QByteArray gzip(const QByteArray &data)
{
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        qFatal("no deflate");
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        qFatal("deflate failed");
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// The proxy variables as a test sets them, and as they were again once it ends.
class ProxyEnvironment {
public:
    ProxyEnvironment()
    {
        for (const char *name : kNames) {
            m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            qunsetenv(name);
        }
    }
    ~ProxyEnvironment()
    {
        for (const auto &[name, value, set] : std::as_const(m_saved)) {
            if (set)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }
    ProxyEnvironment(const ProxyEnvironment &) = delete;
    ProxyEnvironment &operator=(const ProxyEnvironment &) = delete;

    void set(const char *name, const QByteArray &value) { qputenv(name, value); }

private:
    static constexpr const char *kNames[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                             "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    QList<std::tuple<const char *, QByteArray, bool>> m_saved;
};

QString localCertificate()
{
    return tolvane::test::fixturePath(QStringLiteral("tls/localhost.pem"));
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

    // Every answer has a maximum body size; beyond it the request fails on its own error instead of
    // reading on (or handing back a cut body), whether the length is announced, unannounced or
    // only known once inflated.
    void bodyBeyondItsMaximumFails_data()
    {
        QTest::addColumn<qint64>("bodySize");
        QTest::addColumn<qint64>("maximum");
        QTest::addColumn<bool>("deflate");
        QTest::addColumn<bool>("lengthless");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("exactly the maximum") << 1000LL << 1000LL << false << false << true;
        QTest::newRow("announced too long") << 5000LL << 1000LL << false << false << false;
        QTest::newRow("unannounced too long") << 5000LL << 1000LL << false << true << false;
        QTest::newRow("inflated within") << 100'000LL << 100'000LL << true << false << true;
        QTest::newRow("inflated too long") << 400'000LL << 100'000LL << true << false << false;
        QTest::newRow("default maximum") << tolvane::kDefaultMaxBodySize + 1 << 0LL << false << true << false;
    }

    void bodyBeyondItsMaximumFails()
    {
        QFETCH(qint64, bodySize);
        QFETCH(qint64, maximum);
        QFETCH(bool, deflate);
        QFETCH(bool, lengthless);
        QFETCH(bool, accepted);
        LocalHttpServer server;
        QVERIFY(server.start());
        auto response = LocalHttpServer::Response::text(QByteArray(bodySize, 'x'));
        response.deflate = deflate;
        response.lengthless = lengthless;
        server.setRoute("/big", response);

        HttpClient client;
        const QUrl url = server.url("/big");
        const auto result = QCoro::waitFor(maximum > 0 ? client.get(url, {}, {}, maximum) : client.get(url));
        if (accepted) {
            QVERIFY(result.has_value());
            QCOMPARE(result->body.size(), bodySize);
        } else {
            QVERIFY(!result.has_value());
            QVERIFY(result.error().isUrlError(UrlError::dataLengthExceedsMaximum));
        }
    }

    // A server that never ends its answer, plainly or as a compressed stream that grows without end,
    // gets a refusal once the body passes the request's maximum. Meanwhile the answer takes no more
    // than that maximum and one read buffer, and the process's peak memory hardly moves, however fast
    // the server sends (the local one is as fast as it gets).
    void endlessAnswerIsRefusedAtItsMaximum_data()
    {
        QTest::addColumn<int>("endless");
        QTest::addColumn<qint64>("maximum");
        using Endless = LocalHttpServer::Response::Endless;
        QTest::newRow("chunked, default maximum") << int(Endless::chunks) << tolvane::kDefaultMaxBodySize;
        QTest::newRow("chunked, 1 MiB") << int(Endless::chunks) << qint64(1024 * 1024);
        QTest::newRow("gzip, default maximum") << int(Endless::gzip) << tolvane::kDefaultMaxBodySize;
        QTest::newRow("gzip, 1 MiB") << int(Endless::gzip) << qint64(1024 * 1024);
    }

    void endlessAnswerIsRefusedAtItsMaximum()
    {
        QFETCH(int, endless);
        QFETCH(qint64, maximum);
        LocalHttpServer server;
        QVERIFY(server.start());
        LocalHttpServer::Response response;
        response.endless = LocalHttpServer::Response::Endless(endless);
        server.setRoute("/endless", response);

        HttpClient client;
        const std::optional<qint64> before = tolvane::test::restartPeakMemory();
        const auto result = QCoro::waitFor(client.get(server.url("/endless"), {}, {}, maximum));
        const std::optional<qint64> peak = tolvane::test::procStatusBytes();
        QVERIFY(!result.has_value());
        QVERIFY(result.error().isUrlError(UrlError::dataLengthExceedsMaximum));
        QVERIFY2(client.peakHeldBytes() <= maximum + HttpClient::kReadBufferSize,
                 qPrintable(QString::number(client.peakHeldBytes())));
        QVERIFY(before && peak);
        const qint64 growth = *peak - *before;
        qInfo("peak memory grew by %lld KiB; the server sent %lld KiB", growth / 1024,
              server.endlessBytesWritten() / 1024);
#ifndef __SANITIZE_ADDRESS__
        // The address sanitizer keeps freed memory aside for a while, which the process's peak counts:
        // there the bytes the reply held (above) are the measure.
        QVERIFY2(growth < 64LL * 1024 * 1024, qPrintable(QString::number(growth)));
#endif
        // The server's stream ends with the refusal.
        QTRY_COMPARE(server.openConnectionCount(), 0);
    }

    // A compressed answer is either inflated whole or fails: never a success with a cut body.
    void compressedAnswerInflatesWholeOrFails_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        const QByteArray zlibStream = qCompress(kText).mid(4); // qCompress puts a length first
        QTest::newRow("deflate") << QByteArray("deflate") << zlibStream << true;
        QTest::newRow("raw deflate") << QByteArray("deflate") << zlibStream.mid(2).chopped(4) << true;
        QTest::newRow("gzip") << QByteArray("gzip") << gzip(kText) << true;
        QTest::newRow("cut short") << QByteArray("gzip") << gzip(kText).chopped(40) << false;
        QByteArray damaged = zlibStream.first(zlibStream.size() / 2) + QByteArray(64, '\xff');
        QTest::newRow("damaged") << QByteArray("deflate") << damaged << false;
        QTest::newRow("encoding not asked for") << QByteArray("br") << zlibStream << false;
        QTest::newRow("gzip with trailing bytes") << QByteArray("gzip") << gzip(kText) + "junk" << false;
        QTest::newRow("deflate with trailing bytes") << QByteArray("deflate") << zlibStream + "junk" << false;
        QTest::newRow("x-gzip") << QByteArray("x-gzip") << gzip(kText) << true;
    }

    void compressedAnswerInflatesWholeOrFails()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        LocalHttpServer server;
        QVERIFY(server.start());
        auto response = LocalHttpServer::Response::json(body);
        response.headers.append(std::pair<QByteArray, QByteArray>("Content-Encoding", encoding));
        server.setRoute("/z", response);

        HttpClient client;
        const auto result = fetch(client, server.url("/z"));
        if (accepted) {
            QVERIFY(result.has_value());
            QCOMPARE(result->body, kText);
        } else {
            QVERIFY2(!result.has_value(), qPrintable(QString::number(result ? result->body.size() : -1)));
            QVERIFY(result.error().isUrlError(UrlError::cannotDecodeContentData));
        }
    }

    // A gzip body may be a series of members: every one is inflated, whether the body comes with a
    // length or in chunks, and the caller gets all of them. What follows a member and is not another
    // whole member makes the body undecodable: the request fails, never with a part of the body.
    void gzipMembersAreAllRead_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<QByteArray>("expected"); // none: refused
        const QByteArray first = kText.left(1000);
        QByteArray second;
        for (int i = 0; second.size() < 6427; ++i)
            second += "{\"step\":" + QByteArray::number(i) + "},";
        second.truncate(6427);
        for (const bool chunked : {false, true}) {
            const char *how = chunked ? "chunked" : "with a length";
            QTest::addRow("two members, %s", how) << gzip(first) + gzip(second) << chunked << first + second;
            QTest::addRow("three members, one empty, %s", how)
                << gzip(first) + gzip({}) + gzip(second) << chunked << first + second;
            QTest::addRow("member and garbage, %s", how)
                << gzip(first) + "garbage" << chunked << QByteArray();
            QTest::addRow("member and a stray byte, %s", how)
                << gzip(first) + "\x1f" << chunked << QByteArray();
            QTest::addRow("member and a cut member, %s", how)
                << gzip(first) + gzip(second).chopped(12) << chunked << QByteArray();
            QTest::addRow("member and a zlib stream, %s", how)
                << gzip(first) + qCompress(second).mid(4) << chunked << QByteArray();
        }
    }

    void gzipMembersAreAllRead()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, chunked);
        QFETCH(QByteArray, expected);
        LocalHttpServer server;
        QVERIFY(server.start());
        auto response = LocalHttpServer::Response::json(body);
        response.headers.append(std::pair<QByteArray, QByteArray>("Content-Encoding", "gzip"));
        response.chunked = chunked;
        server.setRoute("/members", response);

        HttpClient client;
        const auto result = fetch(client, server.url("/members"));
        if (!expected.isEmpty()) {
            QVERIFY2(result.has_value(), qPrintable(result ? QString() : result.error().description));
            QCOMPARE(result->status, 200);
            QCOMPARE(result->body.size(), expected.size());
            QCOMPARE(result->body, expected);
        } else {
            QVERIFY2(!result.has_value(), qPrintable(QString::number(result ? result->body.size() : -1)));
            QVERIFY(result.error().isUrlError(UrlError::cannotDecodeContentData));
            QCOMPARE(result.error().description, QStringLiteral("cannot decode content data"));
        }
    }

    // An answer is read as HTTP/1.1 frames it, and one that cannot be read whole fails on its own
    // error: never a success with a part of it.
    void answersAreReadAsTheyAreFramed_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("status"); // 0: the request fails with `code`
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
        QTest::newRow("length") << ok + "Content-Length: 5\r\n\r\nhello" << 200 << QByteArray("hello") << 0;
        QTest::newRow("more sent than announced")
            << ok + "Content-Length: 5\r\n\r\nhello, world" << 200 << QByteArray("hello") << 0;
        QTest::newRow("chunks, extension and trailer")
            << chunked + "5;x=y\r\nhello\r\n7\r\n, world\r\n0\r\nX-Trailer: 1\r\n\r\n"
            << 200 << QByteArray("hello, world") << 0;
        QTest::newRow("until the close") << ok + "\r\nhello" << 200 << QByteArray("hello") << 0;
        QTest::newRow("an interim answer first")
            << "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nok" << 200 << QByteArray("ok")
            << 0;
        QTest::newRow("no reason, no body") << QByteArray("HTTP/1.1 204\r\n\r\n") << 204 << QByteArray() << 0;
        QTest::newRow("bare line feeds")
            << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2\n\nok") << 200 << QByteArray("ok") << 0;
        QTest::newRow("cut before its length")
            << ok + "Content-Length: 10\r\n\r\nhello" << 0 << QByteArray() << UrlError::networkConnectionLost;
        QTest::newRow("cut inside a chunk")
            << chunked + "a\r\nhello" << 0 << QByteArray() << UrlError::networkConnectionLost;
        QTest::newRow("cut before the last chunk") << chunked + "5\r\nhello\r\n"
                                                   << 0 << QByteArray() << UrlError::networkConnectionLost;
        QTest::newRow("cut in the header")
            << ok + "Content-Le" << 0 << QByteArray() << UrlError::networkConnectionLost;
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n\r\n") << 0 << QByteArray()
                                  << UrlError::badServerResponse;
        QTest::newRow("status not a number")
            << QByteArray("HTTP/1.1 2x0 OK\r\n\r\n") << 0 << QByteArray() << UrlError::badServerResponse;
        QTest::newRow("field without a colon") << ok + "Broken\r\n\r\n"
                                               << 0 << QByteArray() << UrlError::badServerResponse;
        QTest::newRow("chunk size not a number") << chunked + "zz\r\nhello\r\n"
                                                 << 0 << QByteArray() << UrlError::badServerResponse;
        QTest::newRow("chunk size past any body") << chunked + "10000000000000000\r\n"
                                                  << 0 << QByteArray() << UrlError::badServerResponse;
        QTest::newRow("two different lengths") << ok + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello!"
                                               << 0 << QByteArray() << UrlError::badServerResponse;
        QTest::newRow("length not a number") << ok + "Content-Length: -5\r\n\r\n"
                                             << 0 << QByteArray() << UrlError::badServerResponse;
        QTest::newRow("header section past its bound")
            << ok + "X-Long: " + QByteArray(tolvane::HttpTransfer::kMaxHeaderBytes, 'a') +
                   "\r\nContent-Length: 2\r\n\r\nok"
            << 0 << QByteArray() << UrlError::badServerResponse;
        QTest::newRow("endless interim answers") << QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(4000)
                                                 << 0 << QByteArray() << UrlError::badServerResponse;
        QTest::newRow("switching protocols unasked") << QByteArray("HTTP/1.1 101 Switching Protocols\r\n\r\n")
                                                     << 0 << QByteArray() << UrlError::badServerResponse;
        // No transfer coding but chunked is decoded, so none may hand its bytes on as the body.
        QTest::newRow("a coding after chunked")
            << ok + "Transfer-Encoding: chunked, gzip\r\n\r\n5\r\nhello\r\n0\r\n\r\n"
            << 0 << QByteArray() << UrlError::badServerResponse;
        QTest::newRow("a coding before chunked")
            << ok + "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" +
                   QByteArray::number(gzip("hello").size(), 16) + "\r\n" + gzip("hello") + "\r\n0\r\n\r\n"
            << 0 << QByteArray() << UrlError::badServerResponse;
        QTest::newRow("an unknown coding") << ok + "Transfer-Encoding: x-unknown\r\n\r\nhello" << 0
                                           << QByteArray() << UrlError::badServerResponse;
        QTest::newRow("chunked in capitals") << ok + "Transfer-Encoding: Chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n"
                                             << 200 << QByteArray("ok") << 0;
    }

    void answersAreReadAsTheyAreFramed()
    {
        QFETCH(QByteArray, raw);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        LocalHttpServer server;
        QVERIFY(server.start());
        LocalHttpServer::Response response;
        response.raw = raw;
        server.setRoute("/raw", response);

        HttpClient client;
        const auto result = fetch(client, server.url("/raw"));
        if (status != 0) {
            QVERIFY2(result.has_value(), qPrintable(result ? QString() : result.error().description));
            QCOMPARE(result->status, status);
            QCOMPARE(result->body, body);
        } else {
            QVERIFY2(!result.has_value(), qPrintable(QString::number(result ? result->status : 0)));
            QVERIFY2(result.error().isUrlError(code), qPrintable(QString::number(result.error().code)));
        }
    }

    // What the request says of itself, and that nothing a server gave (a validator sent back) can
    // end a header line and add fields of its own.
    void requestsSayWhatTheyAre()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setRoute("/x", LocalHttpServer::Response::text("x"));
        HttpClient client;
        const auto result = QCoro::waitFor(
            client.get(server.url("/x"), {}, {{"If-None-Match", "\"v1\"\rX-Injected: 1"}, {"X-Fine", "1"}}));
        QVERIFY(result.has_value());
        const auto &recorded = server.requests().first();
        QCOMPARE(recorded.header("Host"), QStringLiteral("127.0.0.1:%1").arg(server.port()).toLatin1());
        QCOMPARE(recorded.header("Accept-Encoding"), QByteArray("gzip, deflate"));
        QVERIFY(recorded.header("Accept-Language").endsWith(",*"));
        QCOMPARE(recorded.header("X-Fine"), QByteArray("1"));
        QVERIFY(recorded.header("If-None-Match").isEmpty());
        QVERIFY(recorded.header("X-Injected").isEmpty());
    }

    // Redirects on the same server are followed as browsers follow them, to a bound.
    void redirectsAreFollowedAsBrowsersDo_data()
    {
        QTest::addColumn<int>("redirect");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("303: fetched") << 303 << QByteArray("GET") << QByteArray();
        QTest::newRow("302: a form is fetched") << 302 << QByteArray("GET") << QByteArray();
        QTest::newRow("307: the form is sent on") << 307 << QByteArray("POST") << QByteArray("{\"a\":1}");
        QTest::newRow("308: the form is sent on") << 308 << QByteArray("POST") << QByteArray("{\"a\":1}");
    }

    void redirectsAreFollowedAsBrowsersDo()
    {
        QFETCH(int, redirect);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, body);
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setRoute("/form", LocalHttpServer::Response::redirect("/done", redirect));
        server.setRoute("/done", LocalHttpServer::Response::text("done"));
        server.setRoute("/loop", LocalHttpServer::Response::redirect("/loop"));

        HttpClient client;
        const auto result = QCoro::waitFor(client.post(server.url("/form"), "{\"a\":1}", "application/json"));
        QVERIFY(result.has_value());
        QCOMPARE(result->body, QByteArray("done"));
        QCOMPARE(server.requestCount(), 2);
        QCOMPARE(server.requests().last().method, method);
        QCOMPARE(server.requests().last().body, body);

        server.clearRequests();
        const auto loop = fetch(client, server.url("/loop"));
        QVERIFY(!loop.has_value());
        QVERIFY(loop.error().isUrlError(UrlError::httpTooManyRedirects));
        QCOMPARE(server.requestCount(), HttpClient::kMaxRedirects + 1);
    }

    // A redirect is followed on the same server only: another origin could receive the request's
    // access key.
    void redirectsStayOnTheSameOrigin()
    {
        LocalHttpServer server;
        LocalHttpServer elsewhere;
        QVERIFY(server.start());
        QVERIFY(elsewhere.start());
        server.setRoute("/moved", LocalHttpServer::Response::redirect("/here"));
        server.setRoute("/here", LocalHttpServer::Response::text("here"));
        server.setRoute("/away", LocalHttpServer::Response::redirect(elsewhere.url("/there").toEncoded()));
        elsewhere.setRoute("/there", LocalHttpServer::Response::text("there"));

        HttpClient client;
        const auto same = fetch(client, server.url("/moved?access_token=sk.secret"));
        QVERIFY(same.has_value());
        QCOMPARE(same->body, QByteArray("here"));

        const auto away = fetch(client, server.url("/away?access_token=sk.secret"));
        QVERIFY(!away.has_value());
        QVERIFY(away.error().isUrlError());
        QCOMPARE(elsewhere.requestCount(), 0);
    }

    // A session's requests to one server go over one kept connection, one after another: over
    // TLS after one handshake. A POST opens one of its own.
    void requestsOfASessionShareAConnection_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("http") << false;
        QTest::newRow("https") << true;
    }

    void requestsOfASessionShareAConnection()
    {
        QFETCH(bool, tls);
        LocalHttpServer server;
        QVERIFY(tls ? server.startTls() : server.start());
        server.setKeepAlive(true);
        server.setRoute("/a", LocalHttpServer::Response::text("a"));
        auto compressed = LocalHttpServer::Response::json(kText);
        compressed.deflate = true;
        server.setRoute("/z", compressed);
        server.setRoute("/form", LocalHttpServer::Response::text("sent", 201));
        server.setRoute("/missing", LocalHttpServer::Response::text("no", 404));

        HttpClient client;
        client.setCertificateAuthoritiesFile(localCertificate());
        QCOMPARE(fetch(client, server.url("/a"))->body, QByteArray("a"));
        QCOMPARE(fetch(client, server.url("/z"))->body, kText);
        QCOMPARE(QCoro::waitFor(client.post(server.url("/form"), "{}", "application/json"))->status, 201);
        QCOMPARE(fetch(client, server.url("/missing"))->status, 404);
        QCOMPARE(fetch(client, server.url("/a?again"))->body, QByteArray("a"));

        // The form goes on a connection of its own, which is kept too: four GETs and a POST over
        // two connections.
        QCOMPARE(server.requestCount(), 5);
        QCOMPARE(server.requests().at(0).connection, 1);
        QCOMPARE(server.requests().at(1).connection, 1);
        QCOMPARE(server.requests().at(2).connection, 2);
        QCOMPARE(server.connectionCount(), 2);
        if (tls)
            QCOMPARE(server.handshakeCount(), 2);
    }

    // A kept connection that the server closes as a request arrives on it (it had closed it just
    // then) gets a GET again once, on a new connection; a new connection that is closed so fails the
    // request. A POST is never sent twice: the server may have read it before it closed.
    void requestOnAClosedKeptConnectionIsSentAgainOnce_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<bool>("reused");
        QTest::addColumn<int>("drops");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<bool>("answered");
        QTest::newRow("kept connection closed: sent again") << QByteArray("GET") << true << 1 << 2 << true;
        QTest::newRow("closed again: not a third time") << QByteArray("GET") << true << 2 << 2 << false;
        QTest::newRow("new connection closed: not sent again") << QByteArray("GET") << false << 1 << 1 << false;
        QTest::newRow("POST after a kept connection: sent once") << QByteArray("POST") << true << 1 << 1 << false;
        QTest::newRow("POST on a new connection: sent once") << QByteArray("POST") << false << 1 << 1 << false;
        QTest::newRow("POST answered") << QByteArray("POST") << true << 0 << 1 << true;
    }

    void requestOnAClosedKeptConnectionIsSentAgainOnce()
    {
        QFETCH(QByteArray, verb);
        QFETCH(bool, reused);
        QFETCH(int, drops);
        QFETCH(int, attempts);
        QFETCH(bool, answered);
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setKeepAlive(true);
        server.setRoute("/first", LocalHttpServer::Response::text("first"));
        LocalHttpServer::Response drop;
        drop.dropConnection = true;
        QList<LocalHttpServer::Response> answers(drops, drop);
        answers.append(LocalHttpServer::Response::text("second"));
        server.setRouteSequence("/second", answers);

        HttpClient client;
        if (reused)
            QVERIFY(fetch(client, server.url("/first")).has_value());
        const QByteArray report = R"({"kind":"bug","text":"once"})";
        const auto result = verb == "POST"
                                ? QCoro::waitFor(client.post(server.url("/second"), report, "application/json"))
                                : fetch(client, server.url("/second"));
        QList<LocalHttpServer::Request> seconds;
        std::copy_if(server.requests().cbegin(), server.requests().cend(), std::back_inserter(seconds),
                     [](const auto &request) { return request.path == "/second"; });
        QCOMPARE(int(seconds.size()), attempts);
        for (const LocalHttpServer::Request &request : std::as_const(seconds)) {
            QCOMPARE(request.method, verb);
            QCOMPARE(request.body, verb == "POST" ? report : QByteArray());
        }
        if (answered) {
            QVERIFY(result.has_value());
            QCOMPARE(result->body, QByteArray("second"));
        } else {
            QVERIFY(!result.has_value());
            QVERIFY(result.error().isUrlError(UrlError::networkConnectionLost));
        }
        // Kept connections still serve the GETs after it.
        server.clearRequests();
        QVERIFY(fetch(client, server.url("/first")).has_value());
        QVERIFY(fetch(client, server.url("/first")).has_value());
        QCOMPARE(server.requests().at(0).connection, server.requests().at(1).connection);
    }

    // The trusted certificates are read once for a session and kept for its new connections, which
    // are verified against them as the first was; another session reads them afresh.
    void trustedCertificatesAreReadOncePerSession()
    {
        LocalHttpServer first;
        LocalHttpServer second;
        LocalHttpServer elsewhere;
        // Different servers: no TLS session of one is resumed on another, so each handshake checks
        // the certificate.
        QVERIFY(first.startTls() && second.startTls() && elsewhere.startTls(QStringLiteral("elsewhere")));
        for (LocalHttpServer *server : {&first, &second, &elsewhere})
            server->setRoute("/s", LocalHttpServer::Response::text("ok"));
        QTemporaryDir folder;
        const QString trusted = folder.filePath(QStringLiteral("trusted.pem"));
        QVERIFY(QFile::copy(localCertificate(), trusted));

        HttpClient client;
        client.setCertificateAuthoritiesFile(trusted);
        QVERIFY(fetch(client, first.url("/s")).has_value());
        // Gone from the disk: the session still has them.
        QVERIFY(QFile::remove(trusted));
        const auto again = fetch(client, second.url("/s"));
        QVERIFY2(again.has_value(), qPrintable(again ? QString() : again.error().description));
        const auto other = fetch(client, elsewhere.url("/s"));
        QVERIFY(!other.has_value());
        QVERIFY(other.error().isUrlError(UrlError::secureConnectionFailed));

        HttpClient fresh;
        fresh.setCertificateAuthoritiesFile(trusted);
        const auto unread = fetch(fresh, first.url("/s"));
        QVERIFY(!unread.has_value());
        QVERIFY(unread.error().isUrlError(UrlError::secureConnectionFailed));
    }

    // The server's certificate is always checked, for its signer and for the server's name.
    void secureServersAreVerified_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("trusted");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("trusted, this server's name") << "localhost"
                                                     << "localhost" << true;
        QTest::newRow("signer not trusted") << "localhost" << QString() << false;
        QTest::newRow("another server's name") << "elsewhere"
                                               << "elsewhere" << false;
    }

    void secureServersAreVerified()
    {
        QFETCH(QString, certificate);
        QFETCH(QString, trusted);
        QFETCH(bool, accepted);
        LocalHttpServer server;
        QVERIFY(server.startTls(certificate));
        server.setRoute("/s", LocalHttpServer::Response::text("secret"));

        HttpClient client;
        if (!trusted.isEmpty())
            client.setCertificateAuthoritiesFile(
                tolvane::test::fixturePath(QStringLiteral("tls/%1.pem").arg(trusted)));
        const auto result = fetch(client, server.url("/s?access_token=sk.secret"));
        if (accepted) {
            QVERIFY2(result.has_value(), qPrintable(result ? QString() : result.error().description));
            QCOMPARE(result->body, QByteArray("secret"));
        } else {
            QVERIFY(!result.has_value());
            QVERIFY2(result.error().isUrlError(UrlError::secureConnectionFailed),
                     qPrintable(QString::number(result.error().code)));
            QCOMPARE(result.error().description,
                     tolvane::urlErrorDescription(UrlError::secureConnectionFailed));
            QCOMPARE(server.requestCount(), 0);
        }
    }

    // Proxies are taken from the environment as other Linux programs take them: plain http is sent
    // to the proxy as an absolute-form GET, https through a CONNECT tunnel, both naming the program;
    // a server named in no_proxy is reached directly.
    void proxiesComeFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("noProxy");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QByteArray>("proxyMethod"); // empty: reached directly
        QTest::newRow("http_proxy, http server")
            << QByteArray("http_proxy") << QByteArray() << false << QByteArray("GET");
        QTest::newRow("http_proxy, https server")
            << QByteArray("http_proxy") << QByteArray() << true << QByteArray();
        QTest::newRow("https_proxy alone, https server")
            << QByteArray("https_proxy") << QByteArray() << true << QByteArray("CONNECT");
        QTest::newRow("https_proxy alone, http server")
            << QByteArray("https_proxy") << QByteArray() << false << QByteArray();
        QTest::newRow("HTTPS_PROXY, https server")
            << QByteArray("HTTPS_PROXY") << QByteArray() << true << QByteArray("CONNECT");
        QTest::newRow("all_proxy, http server")
            << QByteArray("all_proxy") << QByteArray() << false << QByteArray("GET");
        QTest::newRow("all_proxy, https server")
            << QByteArray("all_proxy") << QByteArray() << true << QByteArray("CONNECT");
        QTest::newRow("no_proxy names the server")
            << QByteArray("all_proxy") << QByteArray("example.org,127.0.0.1") << true << QByteArray();
    }

    void proxiesComeFromTheEnvironment()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, noProxy);
        QFETCH(bool, tls);
        QFETCH(QByteArray, proxyMethod);
        LocalHttpServer server;
        QVERIFY(tls ? server.startTls() : server.start());
        server.setRoute("/p", LocalHttpServer::Response::text("from the server"));
        LocalHttpProxy proxy;
        QVERIFY(proxy.start());
        ProxyEnvironment environment;
        environment.set(variable.constData(), proxy.address());
        if (!noProxy.isEmpty())
            environment.set("no_proxy", noProxy);

        HttpClient client;
        client.setCertificateAuthoritiesFile(localCertificate());
        const auto result = fetch(client, server.url("/p?access_token=sk.secret"));
        QVERIFY2(result.has_value(), qPrintable(result ? QString() : result.error().description));
        QCOMPARE(result->body, QByteArray("from the server"));
        QCOMPARE(server.requestCount(), 1);
        if (proxyMethod.isEmpty()) {
            QCOMPARE(proxy.requests().size(), 0);
            return;
        }
        QCOMPARE(proxy.requests().size(), 1);
        const LocalHttpProxy::Request &request = proxy.requests().first();
        QCOMPARE(request.method, proxyMethod);
        const QByteArray authority = "127.0.0.1:" + QByteArray::number(server.port());
        QCOMPARE(request.target, tls ? authority : "http://" + authority + "/p?access_token=sk.secret");
        QCOMPARE(request.header("User-Agent"), HttpClient::userAgent());
        // What the program says to the server stays between them.
        if (tls)
            QVERIFY(request.header("Accept-Language").isEmpty());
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

    // A caller that knows a shorter bound (feedback's post) gives it for its request alone: the
    // shared session keeps its own time-out for every other request.
    void requestTimeoutAppliesToThatRequestOnly_data()
    {
        QTest::addColumn<bool>("post");
        QTest::newRow("get") << false;
        QTest::newRow("post") << true;
    }

    void requestTimeoutAppliesToThatRequestOnly()
    {
        QFETCH(bool, post);
        const auto stalling = stallingServer();
        LocalHttpServer &server = *stalling;
        auto slow = LocalHttpServer::Response::text("late");
        slow.delayMs = 400;
        server.setRoute("/slow", slow);

        HttpClient client;
        client.setTimeout(20'000ms);
        QElapsedTimer elapsed;
        elapsed.start();
        const HttpClient::Result bounded =
            post ? QCoro::waitFor(client.post(server.url("/stall"), "{}", "application/json", {}, {},
                                              tolvane::kDefaultMaxBodySize, 150ms))
                 : QCoro::waitFor(
                       client.get(server.url("/stall"), {}, {}, tolvane::kDefaultMaxBodySize, 150ms));
        QVERIFY(!bounded.has_value());
        QVERIFY(bounded.error().isUrlError(UrlError::timedOut));
        QVERIFY(elapsed.elapsed() >= 140);
        QVERIFY(elapsed.elapsed() < 20'000);

        QCOMPARE(client.timeout(), 20'000ms);
        const HttpClient::Result unbounded =
            post ? QCoro::waitFor(client.post(server.url("/slow"), "{}", "application/json"))
                 : QCoro::waitFor(client.get(server.url("/slow")));
        QVERIFY(unbounded.has_value());
        QCOMPARE(unbounded->body, QByteArray("late"));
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
            server.waitForRequests(1, 20000);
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
            server.waitForRequests(1, 20000);
            client.reset();
        });
        const auto result = QCoro::waitFor(client->get(server.url("/stall")));
        QVERIFY(!result.has_value());
        QVERIFY(result.error().isUrlError(UrlError::cancelled));
    }
};

QTEST_GUILESS_MAIN(HttpClientTest)
#include "tst_httpclient.moc"
