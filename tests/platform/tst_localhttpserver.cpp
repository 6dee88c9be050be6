#include "support/LocalHttpServer.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

using tolvane::test::LocalHttpServer;

class LocalHttpServerTest : public QObject {
    Q_OBJECT
private slots:
    void answersAndRecords()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setRoute("/route/a", LocalHttpServer::Response::json(R"({"ok":true})", 201));

        QNetworkAccessManager manager;
        QNetworkRequest request(server.url("/route/a?b=2&a=1&empty="));
        request.setRawHeader("X-Test", "yes");
        QNetworkReply *reply = manager.post(request, QByteArray("payload"));
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        QCOMPARE(reply->readAll(), QByteArray(R"({"ok":true})"));
        reply->deleteLater();

        QCOMPARE(server.requestCount(), 1);
        const auto &recorded = server.requests().first();
        QCOMPARE(recorded.method, QByteArray("POST"));
        QCOMPARE(recorded.path, QStringLiteral("/route/a"));
        QCOMPARE(recorded.rawQuery, QByteArray("b=2&a=1&empty="));
        QCOMPARE(recorded.query.queryItemValue("a"), QStringLiteral("1"));
        QCOMPARE(recorded.header("x-test"), QByteArray("yes"));
        QCOMPARE(recorded.body, QByteArray("payload"));
    }

    void delayedSequenceAndFallback()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        LocalHttpServer::Response slow = LocalHttpServer::Response::text("late");
        slow.delayMs = 150;
        server.setRouteSequence("/seq", {slow, LocalHttpServer::Response::text("second", 500)});

        QNetworkAccessManager manager;
        QElapsedTimer timer;
        timer.start();
        QNetworkReply *first = manager.get(QNetworkRequest(server.url("/seq")));
        QTRY_VERIFY(first->isFinished());
        QVERIFY(timer.elapsed() >= 140);
        QCOMPARE(first->readAll(), QByteArray("late"));

        for (int i = 0; i < 2; ++i) { // the last response repeats
            QNetworkReply *next = manager.get(QNetworkRequest(server.url("/seq")));
            QTRY_VERIFY(next->isFinished());
            QCOMPARE(next->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 500);
            next->deleteLater();
        }

        QNetworkReply *missing = manager.get(QNetworkRequest(server.url("/nowhere")));
        QTRY_VERIFY(missing->isFinished());
        QCOMPARE(missing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
        first->deleteLater();
        missing->deleteLater();
    }

    void stallsAndDrops()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        LocalHttpServer::Response stall;
        stall.stall = true;
        server.setRoute("/stall", stall);
        LocalHttpServer::Response drop;
        drop.dropConnection = true;
        server.setRoute("/drop", drop);

        QNetworkAccessManager manager;
        QNetworkReply *stalled = manager.get(QNetworkRequest(server.url("/stall")));
        QVERIFY(server.waitForRequests(1));
        QTest::qWait(100);
        QVERIFY(!stalled->isFinished());
        stalled->abort();

        QNetworkReply *dropped = manager.get(QNetworkRequest(server.url("/drop")));
        QTRY_VERIFY(dropped->isFinished());
        QVERIFY(dropped->error() != QNetworkReply::NoError);
        stalled->deleteLater();
        dropped->deleteLater();
    }
};

QTEST_GUILESS_MAIN(LocalHttpServerTest)
#include "tst_localhttpserver.moc"
