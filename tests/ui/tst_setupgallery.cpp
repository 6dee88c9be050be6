// Review sheet of what a new user meets while setting up, in both colour schemes: look-up failures
// written under the address rows, a desktop without a location service, a build without feedback,
// update feed or analytics, a bundle saved where nothing could show it, the consent question, the
// feedback form of a build that cannot send, and the traffic map and the popover before and after
// the addresses are set.

#include "FeedbackFormFixture.h"
#include "TrafficMapFixture.h"
#include "platform/net/Geocoder.h"
#include "platform/net/HttpClient.h"
#include "providers/GeocodingService.h"
#include "support/GallerySheet.h"
#include "ui/DiagnosticsConsentSheet.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/maps/DetachedMapView.h"
#include "ui/popover/PopoverView.h"
#include "ui/preferences/GeneralPane.h"
#include "ui/preferences/PreferencesViewModel.h"
#include "ui/preferences/PrivacyPane.h"
#include "ui/preferences/RoutesPane.h"
#include "ui/preferences/UpdaterSection.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using namespace tolvane;
using tolvane::test::LocalHttpServer;

namespace {

// Width of each pane's window. Its height isn't fixed: addPane works it out from what the form
// needs at this width.
constexpr int kPaneWidth = 520;
// Light comes before dark in each loop, so the two pictures of a state are added one right after
// the other. The list's backing array lives as long as this namespace-scope object, so looping
// over it later is valid.
const auto kSchemes = {ColorScheme::light, ColorScheme::dark};

// The leading space lets the result be appended to a caption as it is: "Consent question" becomes
// "Consent question (dark)".
QString schemeName(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QStringLiteral(" (dark)") : QStringLiteral(" (light)");
}

ViewEnvironment *installEnvironment(QWidget *widget, ColorScheme scheme)
{
    auto *environment = new ViewEnvironment();
    environment->setColorScheme(scheme);
    ViewEnvironment::install(widget, environment);
    return environment;
}

} // namespace

// One slot builds all the pictures because the pane states follow on from each other. The Routes,
// General and Privacy panes share one settings store and one view model, so whatever an earlier
// step sets is still there for later ones, and reordering the steps changes the pictures. The
// consent, feedback, map and popover loops build their own objects for each scheme.
class SetupGalleryTest : public QObject {
    Q_OBJECT
private slots:
    void sheet()
    {
        GallerySheet sheet(QStringLiteral("setup-states"), 2);

        QTemporaryDir dir;
        // A fixed time, so that nothing drawn from this clock depends on the day of the run. The
        // bundle's file name below spells out the same date and hour by hand; change them
        // together.
        test::FakeClock clock{QDateTime(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC)};
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
        SettingsStore settings(defaults, clock);
        test::FakePositionSource positions;
        positions.setServiceAvailable(false);
        LocationManager location(positions, clock);
        LocalHttpServer server;
        QVERIFY(server.start());
        // The look-up server answers every search with status 429, which gives the "refused"
        // state.
        server.setRoute(QStringLiteral("/search"), LocalHttpServer::Response::text("slow down", 429));
        HttpClient http;
        RequestThrottle throttle(std::chrono::milliseconds(0));
        PreferencesViewModel::Services services;
        // The services hold plain pointers and references to these locals, so the locals are
        // declared before the view model and outlive it.
        services.http = &http;
        services.geocoder = std::make_shared<GeocodingService>(http, server.url(QString()), clock, throttle);
        services.clock = &clock;
        // Reports at once that nothing could show the file, which leads to the "saved unshown"
        // note.
        services.desktop.revealInFileManager = [](const QString &, std::function<void()> notShown) {
            notShown();
        };
        // Saved under the home folder, which the note shortens to "~": no path of this run shows.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Documents")));
        const QByteArray home = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(dir.path()));
        // Restores HOME on every way out of the slot, including the early return of a failed
        // QVERIFY. The old value is captured by copy.
        const auto restoreHome = qScopeGuard([home] { qputenv("HOME", home); });
        services.desktop.chooseSaveLocation = [&dir](const SavePanelRequest &,
                                                     std::function<void(std::optional<QString>)> done) {
            done(dir.filePath(QStringLiteral("Documents/tolvane-diagnostics-2026-12-16-0900")));
        };
        const auto viewModel = PreferencesViewModel::create(settings, &location, services);

        // Calls make once per scheme, since each pane is taken over by its window's layout and
        // deleted with that window at the end of the round.
        const auto addPane = [&](const QString &caption, const std::function<QWidget *()> &make) {
            for (const ColorScheme scheme : kSchemes) {
                QWidget window;
                installEnvironment(&window, scheme);
                auto *layout = new QVBoxLayout(&window);
                layout->setContentsMargins(0, 0, 0, 0);
                QWidget *pane = make();
                layout->addWidget(pane);
                window.resize(kPaneWidth, 100);
                // The window holds the focus, as one the user clicked into: a field that took it
                // would start a look-up when left, and the sheet would show that look-up instead.
                window.setFocusPolicy(Qt::StrongFocus);
                window.setFocus();
                window.show();
                QVERIFY(QTest::qWaitForWindowExposed(&window));
                QCoreApplication::processEvents();
                // The cast is unchecked: make must return a QScrollArea that already has its
                // widget set.
                const QWidget *form = static_cast<QScrollArea *>(pane)->widget();
                // The height of 100 was only a start. The window now grows to the whole form, so
                // nothing is left to scroll. heightForWidth() gives -1 for a form whose height
                // doesn't depend on its width, and the larger value wins: a hint of 480 with -1
                // gives 480, with 530 gives 530.
                window.resize(kPaneWidth, std::max(form->sizeHint().height(), form->heightForWidth(kPaneWidth)));
                QCoreApplication::processEvents();
                if (QWidget *focused = window.focusWidget())
                    focused->clearFocus();
                sheet.add(caption + schemeName(scheme), &window);
            }
        };

        // The home look-up refused (429); the work one with no service to reach; no location service.
        settings.setHomeAddress(QStringLiteral("1 Peachtree St NW, Atlanta"));
        viewModel->geocode(SettingsStore::AddressKind::home);
        QTRY_VERIFY(viewModel->homeGeocodingError().has_value());
        // Stopped only once the home error is in; any earlier, the home look-up could fail as
        // unreachable instead of refused. The geocoder keeps the address it was built with, so the
        // work look-up goes to a port where this server no longer answers.
        server.stop();
        settings.setWorkAddress(QStringLiteral("200 Perimeter Center, Dunwoody"));
        viewModel->geocode(SettingsStore::AddressKind::work);
        QTRY_VERIFY(viewModel->workGeocodingError().has_value());
        addPane(QStringLiteral("Routes: refused, unreachable, no location service"),
                [&] { return new RoutesPane(settings, viewModel.get(), &location); });

        // "Use Where I Am" on a desktop without a location service.
        viewModel->useCurrentLocation(SettingsStore::AddressKind::home);
        QTRY_VERIFY(!viewModel->isGeocodingHome());
        addPane(QStringLiteral("Routes: Use Where I Am without a location service"),
                [&] { return new RoutesPane(settings, viewModel.get(), &location); });

        // Stays on in the shared settings from here, so the Privacy pane below is built with it
        // too.
        settings.setDeveloperModeEnabled(true);
        addPane(QStringLiteral("General: no feedback address, no update feed, developer mode on"), [&] {
            GeneralPane::Services general;
            general.updates = new UpdaterSection(nullptr, {});
            general.updatesConfigured = [] { return false; };
            general.feedbackAvailable = [] { return false; };
            return new GeneralPane(settings, viewModel.get(), general);
        });

        // The note is checked right after this call, without waiting. That works because both
        // desktop callbacks above answer before they return.
        viewModel->exportDiagnosticsBundle();
        QVERIFY(viewModel->exportedBundleNote().has_value());
        // Proves that the replaced HOME took effect; otherwise the picture would show a temporary
        // path that differs on each run.
        QVERIFY2(viewModel->exportedBundleNote()->contains(QStringLiteral("~/Documents")), qPrintable(*viewModel->exportedBundleNote()));
        addPane(QStringLiteral("Privacy: no analytics in this build, bundle saved unshown"),
                [&] { return new PrivacyPane(settings, viewModel.get(), clock); });

        for (const ColorScheme scheme : kSchemes) {
            QWidget window;
            installEnvironment(&window, scheme);
            // The scheme is installed on the parent window, which is itself never shown. Declared
            // after its parent, the sheet is destroyed first, so the parent never deletes an
            // object on the stack.
            DiagnosticsConsentSheet consent([] {}, [] {}, &window);
            consent.show();
            QVERIFY(QTest::qWaitForWindowExposed(&consent));
            sheet.add(QStringLiteral("Consent question") + schemeName(scheme), &consent);
        }

        for (const ColorScheme scheme : kSchemes) {
            test::FeedbackFormFixture fixture(204);
            // Comes after the fixture and before the form, so the form is built with no bundle
            // set.
            ProductAnalyticsTesting::setBundle(nullptr);
            FeedbackForm form(*fixture.settings, *fixture.delivery, fixture.clock);
            installEnvironment(&form, scheme);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            form.findChild<QPlainTextEdit *>(QStringLiteral("messageWell"))
                ->setPlainText(QStringLiteral("The map stays grey after waking up."));
            // Typed key by key, because QLineEdit emits textEdited for typing but not for
            // setText(). The address stops after the "@" to stay incomplete. The field is found by
            // type alone, so this takes the first QLineEdit in the form.
            QTest::keyClicks(form.findChild<QLineEdit *>(), QStringLiteral("ann@"));
            QCoreApplication::processEvents();
            sheet.add(QStringLiteral("Feedback: nowhere to send, partly typed e-mail") + schemeName(scheme), &form);
        }

        for (const ColorScheme scheme : kSchemes) {
            test::TrafficMapFixture engine;
            // Both coordinates are cleared before the view is built, so it starts without
            // addresses.
            engine.settings->setHomeCoordinate(std::nullopt);
            engine.settings->setWorkCoordinate(std::nullopt);
            DetachedMapView map(*engine.vm, engine.clock, nullptr);
            installEnvironment(&map, scheme);
            map.resize(600, 450);
            map.show();
            map.flush();
            sheet.add(QStringLiteral("Traffic map: no addresses") + schemeName(scheme), &map, 1);
        }

        for (const ColorScheme scheme : kSchemes) {
            test::TrafficMapFixture engine;
            // The fixture's coordinates are left alone here, unlike in the map loop. The state is
            // forced before the popover is made, and fields not named keep their defaults.
            engine.vm->applyForcedState(
                {.consecutiveFailures = 1, .lastErrorKind = QStringLiteral("offline")});
            PopoverView popover(*engine.vm, engine.clock);
            installEnvironment(&popover, scheme);
            popover.show();
            popover.flush();
            // The size hint is read after flush(), not before.
            popover.resize(popover.sizeHint());
            sheet.add(QStringLiteral("Popover: addresses set, one failed refresh") + schemeName(scheme), &popover);
        }

        // A QVERIFY that fails directly in this slot returns before this point, so write() isn't
        // reached.
        QVERIFY(!sheet.write().isEmpty());
    }
};

// The class has Q_OBJECT inside a .cpp file, so the .moc include below has to stay for its
// meta-object code to be built.
QTEST_MAIN(SetupGalleryTest)
#include "tst_setupgallery.moc"
