/*
 * Drives an address override section from typed text to the engine's provider. submit() sets the
 * geocoding server's next answer and types an address into the section, and waitForLookUp() runs
 * the event loop until that look-up is over. What came of it shows in the counters, in the
 * requests the live provider recorded and in which provider the view model holds. The section
 * works on the settings, view model and mock by reference, so it must go before them.
 */
#pragma once

// The developer address overrides' world on fakes: a settings store over its own defaults file, the
// engine in developer mode with a mock provider and a recording live provider, a geocoding server on
// the local test server, and the section over them.

#include "platform/net/Geocoder.h"
#include "platform/net/HttpClient.h"
#include "providers/GeocodingService.h"
#include "providers/MockTrafficProvider.h"
#include "support/EngineFixture.h"
#include "support/LocalHttpServer.h"
#include "ui/devtools/AddressOverrideSection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace tolvane::test {

using AddressKind = SettingsStore::AddressKind;

const Coordinate kUserHome{42.0, -83.0};
const Coordinate kUserWork{42.3, -83.2};
const Coordinate kDevHome{33.7553, -84.3886};
const Coordinate kDevWork{33.9266, -84.3414};
const Coordinate kElsewhere{40.0, -75.0};

// Coordinates travel as strings with 17 significant digits, enough for a double to come back
// unchanged, so tests can compare them exactly: kUserHome is sent as "42" and "-83".
inline QByteArray searchAnswer(const Coordinate &at)
{
    const QJsonObject place{{"lat", QString::number(at.latitude, 'g', 17)},
                            {"lon", QString::number(at.longitude, 'g', 17)},
                            {"display_name", "somewhere"}};
    return QJsonDocument(QJsonArray{place}).toJson(QJsonDocument::Compact);
}

// The live provider the engine builds from the settings: answers at once and records each request.
class RecordingProvider : public TrafficProvider {
public:
    QString name() const override { return QStringLiteral("mapbox"); }
    ProviderCapabilities capabilities() const override { return {}; }
    using TrafficProvider::fetchRoutes;
    RouteResultTask fetchRoutes(Coordinate from, Coordinate to, RouteRequestOptions, CancelToken) override
    {
        calls.append({from, to});
        return answer();
    }
    FreeFlowTimeTask fetchFreeFlowTime(Coordinate, Coordinate, CancelToken) override { return freeFlow(); }

    QList<std::pair<Coordinate, Coordinate>> calls;

private:
    // A static coroutine, so its frame keeps no pointer to the provider.
    static RouteResultTask answer()
    {
        RouteResult result;
        result.routes.append(Route::make(QStringLiteral("I-75 N"), 1500, 1200, 41000, {{0, 0}, {0.1, 0.1}}));
        co_return result;
    }
    static FreeFlowTimeTask freeFlow() { co_return 1200.0; }
};

struct AddressOverrideFixture : EngineFixture {
    std::shared_ptr<RecordingProvider> live = std::make_shared<RecordingProvider>();
    std::shared_ptr<MockTrafficProvider> mock = std::make_shared<MockTrafficProvider>(clock);
    // Counts the factory's runs. Each run hands out the same `live` object, so its `calls` add up
    // across rebuilds.
    int providersBuilt = 0;
    int statesApplied = 0;
    LocalHttpServer geocodingServer;
    RequestThrottle throttle{std::chrono::milliseconds(0)};
    std::unique_ptr<AddressOverrideSection> section;

    AddressOverrideFixture() : EngineFixture(QDateTime(QDate(2025, 1, 6), QTime(10, 30), Qt::UTC))
    {
        placeCommute(kUserHome, kUserWork);
        settings->setDeveloperModeEnabled(true);
        startEngine(live, [this](const SettingsStore &) -> std::shared_ptr<TrafficProvider> {
            ++providersBuilt;
            return live;
        });
        vm->enableDevMode(mock);
        geocodingServer.start();
        // An empty array, meaning no place found, until submit() sets another answer.
        geocodingServer.setRoute(QStringLiteral("/search"), LocalHttpServer::Response::json("[]"));
        section = makeSection();
        // Shown, so typing reaches its fields as it would on screen.
        section->show();
    }
    ~AddressOverrideFixture()
    {
        // The base class would destroy `vm` only after this struct's members, while the factory
        // given to the engine still points at them. Both are let go here, the section first
        // because it refers to `*vm`.
        section.reset();
        vm.reset();
    }

    std::unique_ptr<AddressOverrideSection> makeSection()
    {
        DevAddressOverrides::Services services;
        services.geocoder =
            std::make_shared<GeocodingService>(http, geocodingServer.url(QString()), clock, throttle);
        services.applyState = [this] { ++statesApplied; };
        return std::make_unique<AddressOverrideSection>(*settings, *vm, *mock, services);
    }

    DevAddressOverrides &overrides() const { return *section->overrides(); }

    // Types `text` into the field of `kind` and presses Return there.
    void submit(AddressKind kind, const QString &text, const QByteArray &answer = "[]", int delayMs = 0)
    {
        // The answer is in place before Return can start a request, and it stays for later
        // requests until the next submit().
        LocalHttpServer::Response response = LocalHttpServer::Response::json(answer);
        response.delayMs = delayMs;
        geocodingServer.setRoute(QStringLiteral("/search"), response);
        QLineEdit *field = section->addressField(kind);
        // Typing replaces the selected old text. An empty `text` sends no keys, so Return then
        // submits what the field already held.
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // True at once when no look-up is running for `kind`, false if one still runs after 20
    // seconds.
    bool waitForLookUp(AddressKind kind)
    {
        return QTest::qWaitFor([&] { return !overrides().isGeocoding(kind); }, 20000);
    }

    // Compares the objects themselves, not their names.
    bool providerIsMock() const { return vm->provider().get() == mock.get(); }
};

} // namespace tolvane::test
