#include "engine/CommuteHistoryRecorder.h"
#include "engine/CommuteHistoryStore.h"
#include "engine/CommuteViewModel.h"
#include "platform/net/HttpClient.h"
#include "platform/storage/UserDefaults.h"
#include "platform/storage/WidgetCenter.h"
#include "providers/LocationManager.h"
#include "providers/MapboxDirectionsProvider.h"
#include "settings/SettingsStore.h"
#include "support/FakeClock.h"
#include "support/FakePositionSource.h"
#include "support/Fixtures.h"
#include "support/LocalHttpServer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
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

        QTemporaryDir dir;
        const QString container = dir.filePath("container");
        QVERIFY(QDir().mkpath(container));
        LocalHttpServer server;
        QVERIFY(server.start());
        QByteArray body = routes;
        int status = 200;
        server.setFallback(
            [&](const LocalHttpServer::Request &) { return LocalHttpServer::Response::json(body, status); });

        test::FakeClock clock(QDateTime(QDate(2025, 1, 6), QTime(8, 0), Qt::UTC)); // Monday, morning window
        UserDefaults defaults(dir.filePath("defaults.plist"));
        SettingsStore settings(defaults, clock);
        settings.setHomeCoordinate(Coordinate{42.0, -83.0});
        settings.setWorkCoordinate(Coordinate{42.3, -83.2});
        settings.setMapboxKey(QStringLiteral("pk.first"), QStringLiteral("user"));

        test::FakePositionSource positions;
        LocationManager location(positions, clock);
        StampFileWidgetCenter widgets(container);
        CommuteHistoryRecorder recorder(CommuteHistoryStore(container), widgets);
        HttpClient http;

        int built = 0;
        CommuteEngineDependencies deps;
        deps.clock = &clock;
        deps.http = &http;
        deps.providerFactory = [&](const SettingsStore &s) -> std::shared_ptr<TrafficProvider> {
            ++built;
            return std::make_shared<MapboxDirectionsProvider>(s.effectiveMapboxKey().value_or(QString()),
                                                              http, server.url("").toString(), clock);
        };
        CommuteViewModel vm(settings, location, nullptr, &recorder, deps);
        QTest::qWait(100); // the key assignment's debounced event passes before polling starts
        const int builtBefore = built;

        vm.startPolling();
        QTRY_VERIFY(vm.currentResult().has_value());
        QCOMPARE(vm.direction(), CommuteDirection::toWork);
        QCOMPARE(vm.mood(), TrafficMood::clear);
        QCOMPARE(vm.menuBarText(), QString::fromUtf8("7m \u25CF"));
        QVERIFY(server.requests().first().rawQuery.contains("access_token=pk.first"));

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
        const int requestsBefore = server.requestCount();
        settings.setMapboxKey(QStringLiteral("pk.second"), QStringLiteral("user"));
        QTRY_COMPARE(built, builtBefore + 1);
        QTRY_VERIFY(server.requestCount() > requestsBefore);
        QVERIFY(server.requests().last().rawQuery.contains("access_token=pk.second"));
        QTRY_COMPARE(vm.consecutiveFailures(), 0);
        vm.stopPolling();
    }
};

int main(int argc, char **argv)
{
    qputenv("TZ", "UTC");
    QCoreApplication app(argc, argv);
    EngineEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_engineendtoend.moc"
