// The preferences window with the engine behind it, on fakes: a local geocoding server, a local
// directions server answering both the engine's traffic routes and the free-flow measurement, and
// virtual time.

#include "PreferencesFixture.h"
#include "support/Fixtures.h"
#include "support/PendingDebounce.h"

#include "engine/CommuteViewModel.h"
#include "providers/MockTrafficProvider.h"
#include "ui/DiagnosticsConsentSheet.h"
#include "ui/kit/DevDesignOverrides.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/preferences/PreferencesView.h"

#include <QtTest>

using namespace tolvane;
using namespace tolvane::test;
using Response = LocalHttpServer::Response;

class PreferencesEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    // Entering the second address while the window is open: the engine is asked to poll, the
    // consent question comes up and the baselines are measured once.
    void secondAddressStartsPollConsentAndMeasurement()
    {
        const QByteArray routes = fixture("mapbox-directions/commute-alternatives.json");

        PreferencesFixture f;
        f.settings->setMapboxKey(QStringLiteral("pk.end-to-end-key"), QStringLiteral("user"));
        f.settings->setHomeAddress(QStringLiteral("1 Home Road"));
        f.settings->setHomeCoordinate(kHome);
        f.geocodingServer.setRoute("/search", Response::json(searchAnswer(kWork)));
        int trafficRequests = 0;
        int freeFlowRequests = 0;
        f.directionsServer.setFallback([&](const LocalHttpServer::Request &request) {
            if (request.path.contains(QStringLiteral("/driving-traffic/"))) {
                ++trafficRequests;
                return Response::json(routes);
            }
            ++freeFlowRequests;
            return Response::json(freeFlowAnswer(request.rawTarget.contains(kToWorkPath) ? 1200 : 1300));
        });

        f.startEngine(nullptr,
                      [&f](const SettingsStore &settings) -> std::shared_ptr<TrafficProvider> {
                          return std::make_shared<MapboxDirectionsProvider>(
                              settings.effectiveMapboxKey().value_or(QString()), f.http,
                              f.directionsServer.url("").toString(), f.clock);
                      },
                      {.http = &f.http});
        CommuteViewModel &commute = *f.vm;
        MockTrafficProvider mock(f.clock);
        DevDesignOverrides overrides;
        // The key's debounced change passes before anything is asked.
        QTRY_VERIFY_WITH_TIMEOUT(test::debouncedWorkDone(commute), 10000);

        std::unique_ptr<PreferencesView> view(
            makePreferencesView(*f.settings, commute, mock, overrides, new ViewEnvironment, f.services()));
        view->show();
        QCOMPARE(view->selection(), SettingsPane::routes);
        QVERIFY(!view->showingConsent());
        QCOMPARE(trafficRequests, 0);

        // What the Routes pane does when the work address is entered.
        f.settings->setWorkAddress(QStringLiteral("2 Work Street"));
        view->viewModel().geocode(SettingsStore::AddressKind::work);

        QVERIFY(PreferencesFixture::settle([&] { return trafficRequests > 0; }));
        QVERIFY(view->showingConsent());
        QVERIFY(view->consentSheet()->isVisible());
        QVERIFY(PreferencesFixture::settle([&] { return !view->viewModel().isFetchingBaseline(); }));
        QCOMPARE(f.baselineProviderKeys, QList<std::optional<QString>>{QStringLiteral("pk.end-to-end-key")});
        QCOMPARE(freeFlowRequests, 2);
        QCOMPARE(f.settings->baselineToWorkTime(), 1200.0);
        QCOMPARE(f.settings->baselineToHomeTime(), 1300.0);
        QVERIFY(PreferencesFixture::settle([&] { return commute.currentResult().has_value(); }));
        QCOMPARE(trafficRequests, 1);
    }
};

QTEST_MAIN(PreferencesEndToEndTest)
#include "tst_preferencesendtoend.moc"
