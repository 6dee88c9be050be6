/*
 * Walks a complete engine through one continuous story: a first successful poll, a server failure,
 * then a key change that must produce a new provider. The server's answer is held in the locals
 * body and status, which the test rewrites between phases, while built counts calls of the
 * provider factory. The phases share one view model and build on each other: the failure phase
 * needs the result of the first, and the last phase clears the failure counted before it.
 */
#include "engine/CommuteHistoryRecorder.h"
#include "engine/CommuteHistoryStore.h"
#include "engine/CommuteViewModel.h"
#include "platform/net/HttpClient.h"
#include "platform/storage/WidgetCenter.h"
#include "providers/MapboxDirectionsProvider.h"
#include "support/EngineFixture.h"
#include "support/Fixtures.h"
#include "support/LocalHttpServer.h"
#include "support/PendingDebounce.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace tolvane;
using test::LocalHttpServer;

// The whole engine headless: real settings on temporary files, the real Mapbox provider against a
// local server, the real history recorder on a temporary container, virtual time for the poll loop.
class EngineEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void refreshesRecordsFailsAndRebuildsOnKeyChange()
    {
        const QByteArray routes = test::fixture("mapbox-directions/commute-alternatives.json");

        test::EngineFixture f(QDateTime(QDate(2025, 1, 6), QTime(8, 0), Qt::UTC)); // Monday, morning window
        const QString container = f.dir.filePath("container");
        QVERIFY(QDir().mkpath(container));
        LocalHttpServer server;
        QVERIFY(server.start());
        QByteArray body = routes;
        int status = 200;
        // The handler captures body and status by reference, so assigning them later changes the
        // next answer without restarting the server.
        server.setFallback(
            [&](const LocalHttpServer::Request &) { return LocalHttpServer::Response::json(body, status); });

        f.placeCommute();
        // The factory below reads the key from the settings, so the first key is stored before the
        // engine starts.
        f.settings->setMapboxKey(QStringLiteral("pk.first"), QStringLiteral("user"));

        StampFileWidgetCenter widgets(container);
        CommuteHistoryRecorder recorder(CommuteHistoryStore(container), widgets);
        HttpClient http;

        int built = 0;
        f.startEngine(nullptr,
                      [&](const SettingsStore &s) -> std::shared_ptr<TrafficProvider> {
                          ++built;
                          return std::make_shared<MapboxDirectionsProvider>(
                              s.effectiveMapboxKey().value_or(QString()), http, server.url("").toString(),
                              f.clock);
                      },
                      {.http = &http, .history = &recorder});
        // The engine uses the server, the session and the recorder made after the fixture.
        const auto engineFirst = qScopeGuard([&] { f.vm.reset(); });
        CommuteViewModel &vm = *f.vm;
        // The key assignment's debounced event passes before polling starts.
        QTRY_VERIFY_WITH_TIMEOUT(test::debouncedWorkDone(vm), 10000);
        // Start-up may build the provider more than once, so the later check counts from here:
        // exactly one more build for the new key.
        const int builtBefore = built;

        vm.startPolling();
        QTRY_VERIFY(vm.currentResult().has_value());
        QCOMPARE(vm.direction(), CommuteDirection::toWork);
        QCOMPARE(vm.mood(), TrafficMood::clear);
        QCOMPARE(vm.menuBarText(), QString::fromUtf8("7m \u25CF"));
        QVERIFY(server.requests().first().rawQuery.contains("access_token=pk.first"));

        // The recorder's writes may still be pending when the result appears, so they are waited
        // for before the file is opened.
        CommuteHistoryRecorder::waitForWrites();
        QFile current(container + QStringLiteral("/current.json"));
        QVERIFY(current.open(QIODevice::ReadOnly));
        const QJsonObject snapshot = QJsonDocument::fromJson(current.readAll()).object();
        QVERIFY(snapshot.value("activeRecord").isObject());
        QCOMPARE(snapshot.value("activeRecord").toObject().value("samples").toArray().size(), 1);

        // A failing server keeps the old result and counts the failure.
        status = 500;
        body = R"({"message":"boom"})";
        vm.requestPoll(PollTrigger::manual);
        QTRY_COMPARE(vm.consecutiveFailures(), 1);
        QCOMPARE(vm.lastErrorKind(), std::optional<QString>("http_5xx"));
        QVERIFY(vm.currentResult().has_value());
        QCOMPARE(vm.menuBarText(), QString::fromUtf8("7m \u25CF"));

        // A new key rebuilds the provider and polls with it.
        status = 200;
        body = routes;
        // Taken before the key changes, so that the request seen afterwards cannot be one left
        // over from the failure phase.
        const int requestsBefore = server.requestCount();
        f.settings->setMapboxKey(QStringLiteral("pk.second"), QStringLiteral("user"));
        QTRY_COMPARE(built, builtBefore + 1);
        QTRY_VERIFY(server.requestCount() > requestsBefore);
        QVERIFY(server.requests().last().rawQuery.contains("access_token=pk.second"));
        QTRY_COMPARE(vm.consecutiveFailures(), 0);
        vm.stopPolling();
    }
};

int main(int argc, char **argv)
{
    // Set before the application object exists, so that local time is UTC and the 08:00 UTC start
    // falls in the morning window whatever the machine's own zone.
    qputenv("TZ", "UTC");
    QCoreApplication app(argc, argv);
    EngineEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_engineendtoend.moc"
