#pragma once

// One preferences window's world on fakes: the engine's fixture (settings over their own defaults
// file, a position source the test drives, the location service made once its status is set), a
// geocoding server and a directions server on the local test server, a login item in a private
// folder and a desktop that records what it was asked.

#include "platform/net/Geocoder.h"
#include "platform/net/HttpClient.h"
#include "providers/GeocodingService.h"
#include "providers/MapboxDirectionsProvider.h"
#include "settings/LoginItem.h"
#include "support/EngineFixture.h"
#include "support/LocalHttpServer.h"
#include "support/ProductAnalyticsTesting.h"
#include "ui/preferences/PreferencesViewModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace tolvane::test {

inline const Coordinate kHome{52.5, 13.25};
inline const Coordinate kWork{52.625, 13.5};
// The two directions as they appear in a directions request ("lon,lat;lon,lat").
inline const QByteArray kToWorkPath = "13.25,52.5;13.5,52.625";
inline const QByteArray kToHomePath = "13.5,52.625;13.25,52.5";

inline QByteArray searchAnswer(const Coordinate &at)
{
    const QJsonObject place{{"lat", QString::number(at.latitude, 'g', 17)},
                            {"lon", QString::number(at.longitude, 'g', 17)},
                            {"display_name", "somewhere"}};
    return QJsonDocument(QJsonArray{place}).toJson(QJsonDocument::Compact);
}

inline QByteArray freeFlowAnswer(double seconds)
{
    return QJsonDocument(
               QJsonObject{{"code", "Ok"}, {"routes", QJsonArray{QJsonObject{{"duration", seconds}}}}})
        .toJson(QJsonDocument::Compact);
}

struct PreferencesFixture : EngineFixture {
    // What the desktop was asked.
    struct Desktop {
        QList<SavePanelRequest> saveRequests;
        std::function<void(std::optional<QString>)> pendingSave;
        QStringList revealed;
        bool fileManager = true; // something can show a saved bundle
        QStringList clipboard;
        int alertSounds = 0;
    };

    // A build that can send diagnostics: the consent question is asked only there.
    ConfiguredAnalytics analytics;
    LocalHttpServer geocodingServer;
    LocalHttpServer directionsServer;
    RequestThrottle throttle{std::chrono::milliseconds(0)};
    std::shared_ptr<GeocodingService> geocoder;
    std::unique_ptr<LoginItem> loginItem;
    Desktop desktop;
    // The access key each baseline measurement was made with (none: the platform provider).
    QList<std::optional<QString>> baselineProviderKeys;
    int addressesConfigured = 0;
    std::shared_ptr<PreferencesViewModel> model;

    explicit PreferencesFixture(const QDateTime &start = QDateTime(QDate(2025, 1, 6), QTime(8, 0), Qt::UTC))
        : EngineFixture(start, {.containerInFolder = true, .locationOnDemand = true})
    {
        geocodingServer.start();
        directionsServer.start();
        geocoder = std::make_shared<GeocodingService>(http, geocodingServer.url(""), clock, throttle);
        loginItem = std::make_unique<LoginItem>(dir.path() + QStringLiteral("/autostart"),
                                                QStringLiteral("/usr/bin/tolvane"));
    }

    ~PreferencesFixture()
    {
        // The engine (when a test started one) uses the session.
        vm.reset();
        model.reset();
        // The model goes on the next turn; let it, and anything it still had queued, go now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The model's services over the fakes. The baseline provider is always the directions web
    // service on the local server; the key it is made with is recorded (a placeholder stands for
    // the platform provider's absent key).
    PreferencesViewModel::Services services()
    {
        PreferencesViewModel::Services s;
        s.http = &http;
        s.geocoder = geocoder;
        s.clock = &clock;
        s.loginItem = loginItem.get();
        s.makeBaselineProvider =
            [this](const std::optional<QString> &key) -> std::shared_ptr<TrafficProvider> {
            baselineProviderKeys.append(key);
            return std::make_shared<MapboxDirectionsProvider>(key.value_or(QStringLiteral("platform")), http,
                                                              directionsServer.url("").toString(), clock);
        };
        s.desktop.chooseSaveLocation = [this](const SavePanelRequest &request,
                                              std::function<void(std::optional<QString>)> done) {
            desktop.saveRequests.append(request);
            desktop.pendingSave = std::move(done);
        };
        s.desktop.revealInFileManager = [this](const QString &path, std::function<void()> notShown) {
            desktop.revealed.append(path);
            if (!desktop.fileManager)
                notShown();
        };
        s.desktop.copyToClipboard = [this](const QString &text) { desktop.clipboard.append(text); };
        s.desktop.alertSound = [this] { ++desktop.alertSounds; };
        return s;
    }

    PreferencesViewModel &makeModel(bool withLocation = true)
    {
        model =
            PreferencesViewModel::create(*settings, withLocation ? locationManager() : nullptr, services());
        model->setOnAddressesConfigured([this] { ++addressesConfigured; });
        return *model;
    }

    // Both places stored as found in an earlier run.
    void storeBothPlaces()
    {
        settings->setHomeAddress(QStringLiteral("1 Home Road"));
        settings->setWorkAddress(QStringLiteral("2 Work Street"));
        settings->setHomeCoordinate(kHome);
        settings->setWorkCoordinate(kWork);
    }

    // Answers every directions request of one direction with `toWork` or `toHome`.
    void answerDirections(LocalHttpServer::Response toWork, LocalHttpServer::Response toHome)
    {
        directionsServer.setFallback([toWork, toHome](const LocalHttpServer::Request &request) {
            return request.rawTarget.contains(kToWorkPath) ? toWork : toHome;
        });
    }

    // Spins the event loop until `done` holds (at most a few seconds of real time).
    template <typename Predicate> static bool settle(Predicate done) { return QTest::qWaitFor(done, 20000); }
};

} // namespace tolvane::test
