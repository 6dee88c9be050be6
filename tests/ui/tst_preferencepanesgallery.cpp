// Review sheet of the General, Routes and Privacy panes in both colour schemes: the General pane with
// developer mode on, the Routes pane with a found, a pinned and a failed address and the override warning,
// and the Privacy pane right after a copy.

#include "platform/net/Geocoder.h"
#include "platform/net/HttpClient.h"
#include "platform/storage/UserDefaults.h"
#include "providers/GeocodingService.h"
#include "providers/LocationManager.h"
#include "settings/SettingsStore.h"
#include "support/FakeClock.h"
#include "support/FakePositionSource.h"
#include "support/GallerySheet.h"
#include "support/LocalHttpServer.h"
#include "support/ScaledDesktopFont.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/preferences/GeneralPane.h"
#include "ui/preferences/PreferencesViewModel.h"
#include "ui/preferences/PrivacyPane.h"
#include "ui/preferences/RoutesPane.h"
#include "ui/preferences/UpdaterSection.h"

#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>
#include <QVBoxLayout>

using namespace tolvane;
using tolvane::test::LocalHttpServer;

namespace {
constexpr int kPaneWidth = 520;
} // namespace

class PreferencePanesGalleryTest : public QObject {
    Q_OBJECT

private slots:
    void preferencePanesGallery()
    {
        QTemporaryDir dir;
        test::FakeClock clock{QDateTime(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC)};
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
        SettingsStore settings(defaults, clock);
        test::FakePositionSource positions;
        positions.setStatus(LocationAuthorization::notDetermined);
        LocationManager location(positions, clock);
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setRoute(QStringLiteral("/search"), LocalHttpServer::Response::text("[]"));
        HttpClient http;
        RequestThrottle throttle(std::chrono::milliseconds(0));
        PreferencesViewModel::Services services;
        services.http = &http;
        services.geocoder = std::make_shared<GeocodingService>(http, server.url(QString()), clock, throttle);
        services.clock = &clock;
        services.desktop.copyToClipboard = [](const QString &) {};
        const auto viewModel = PreferencesViewModel::create(settings, &location, services);

        settings.setDeveloperModeEnabled(true);
        settings.setDevAddressOverrideEnabled(true);
        settings.setShowInNotch(true);
        settings.setHomeAddress(QStringLiteral("1 Peachtree St NW, Atlanta"));
        settings.setHomeCoordinate(Coordinate{33.7553, -84.3886});
        settings.setWorkAddress(QStringLiteral("200 Perimeter Center, Dunwoody"));
        settings.setWorkCoordinate(Coordinate{33.9266, -84.3414});
        settings.setWorkCoordinatePinned(true);
        settings.resolveDiagnosticsConsent(true);

        GallerySheet sheet(QStringLiteral("preference-panes"), 2);
        const auto addPane = [&](const QString &caption, const std::function<QWidget *()> &make) {
            for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
                QWidget window;
                auto *environment = new ViewEnvironment();
                environment->setColorScheme(scheme);
                ViewEnvironment::install(&window, environment);
                auto *layout = new QVBoxLayout(&window);
                layout->setContentsMargins(0, 0, 0, 0);
                QWidget *pane = make();
                layout->addWidget(pane);
                window.resize(kPaneWidth, 100);
                // The window holds the focus, as one the user clicked into: an address field that
                // took it would start a look-up when left, and the sheet would show that look-up.
                window.setFocusPolicy(Qt::StrongFocus);
                window.setFocus();
                window.show();
                QVERIFY(QTest::qWaitForWindowExposed(&window));
                QCoreApplication::processEvents();
                QCoreApplication::processEvents();
                // The whole form, not a scrolled window of it.
                const QWidget *form = static_cast<QScrollArea *>(pane)->widget();
                window.resize(kPaneWidth,
                              std::max(form->sizeHint().height(), form->heightForWidth(kPaneWidth)));
                QCoreApplication::processEvents();
                if (QWidget *focused = window.focusWidget())
                    focused->clearFocus();
                sheet.add(caption + (scheme == ColorScheme::dark ? QStringLiteral(" (dark)")
                                                                 : QStringLiteral(" (light)")),
                          &window);
            }
        };

        const auto makeGeneral = [&]() -> QWidget * {
            GeneralPane::Services general;
            general.updates = new UpdaterSection(nullptr, {});
            return new GeneralPane(settings, viewModel.get(), general);
        };
        addPane(QStringLiteral("General, developer mode on"), makeGeneral);
        {
            const test::ScaledDesktopFont large(2.0);
            addPane(QStringLiteral("General, desktop font 2\u00d7"), makeGeneral);
        }

        // A failed look-up of the work address next to the found home one.
        settings.setWorkCoordinatePinned(false);
        settings.setWorkAddress(QStringLiteral("nowhere at all"));
        viewModel->geocode(SettingsStore::AddressKind::work);
        QTRY_VERIFY(viewModel->workGeocodingError().has_value());
        addPane(QStringLiteral("Routes, found and failed, override on"),
                [&] { return new RoutesPane(settings, viewModel.get(), &location); });
        {
            const test::ScaledDesktopFont large(2.0);
            addPane(QStringLiteral("Routes, found and failed, desktop font 2\u00d7"),
                    [&] { return new RoutesPane(settings, viewModel.get(), &location); });
        }

        // The work place pinned the way a user pins it ("Use Where I Am"), which also ends the failed
        // look-up's warning.
        settings.setDevAddressOverrideEnabled(false);
        positions.setStatus(LocationAuthorization::authorizedAlways);
        server.setRoute(QStringLiteral("/reverse"),
                        LocalHttpServer::Response::json(
                            R"({"lat":"33.9266","lon":"-84.3414","display_name":"200 Perimeter Center",)"
                            R"("address":{"house_number":"200","road":"Perimeter Center","city":"Dunwoody",)"
                            R"("state":"Georgia"}})"));
        viewModel->useCurrentLocation(SettingsStore::AddressKind::work);
        QTRY_VERIFY(positions.locationRequests > 0);
        positions.deliver(33.9266, -84.3414, clock.now());
        clock.advance(std::chrono::milliseconds(250)); // the look for a fix waits in steps
        QTRY_VERIFY(settings.workCoordinatePinned());
        QVERIFY(!viewModel->workGeocodingError());
        addPane(QStringLiteral("Routes, pinned work, location allowed"),
                [&] { return new RoutesPane(settings, viewModel.get(), &location); });

        // "Use Where I Am" again with the location service gone (and the last fix too old to use):
        // the pinned work place keeps its mark and the failure is written under it.
        positions.setServiceAvailable(false);
        clock.advance(std::chrono::seconds(61));
        viewModel->useCurrentLocation(SettingsStore::AddressKind::work);
        QTRY_VERIFY(viewModel->workGeocodingError().has_value());
        QTRY_VERIFY(!viewModel->isGeocodingWork());
        addPane(QStringLiteral("Routes, pinned work, no location service"),
                [&] { return new RoutesPane(settings, viewModel.get(), &location); });
        positions.setServiceAvailable(true);

        viewModel->copyRecentDiagnostics();
        addPane(QStringLiteral("Privacy, just copied"),
                [&] { return new PrivacyPane(settings, viewModel.get(), clock); });
        {
            const test::ScaledDesktopFont large(2.0);
            addPane(QStringLiteral("Privacy, desktop font 2\u00d7"),
                    [&] { return new PrivacyPane(settings, viewModel.get(), clock); });
        }

        QVERIFY(!sheet.write().isEmpty());
    }
};

QTEST_MAIN(PreferencePanesGalleryTest)
#include "tst_preferencepanesgallery.moc"
