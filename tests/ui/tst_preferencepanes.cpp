// The General, Routes and Privacy panes over a real settings store and view model: which control writes which
// setting (a table), start at login through the view model, the beta switch under developer mode, look-ups on
// Return, "Look Up" and leaving a field, the location-access row, the consent switch and the copy
// confirmation, and keyboard reach with accessible names.

#include "platform/net/Geocoder.h"
#include "platform/net/HttpClient.h"
#include "platform/storage/UserDefaults.h"
#include "providers/GeocodingService.h"
#include "providers/LocationManager.h"
#include "settings/LoginItem.h"
#include "settings/SettingsStore.h"
#include "support/FakeClock.h"
#include "support/FakePositionSource.h"
#include "support/LocalHttpServer.h"
#include "support/ProductAnalyticsTesting.h"
#include "ui/forms/FormLabel.h"
#include "ui/forms/PreferenceSwitch.h"
#include "ui/forms/SegmentedPicker.h"
#include "ui/forms/SettingsSection.h"
#include "ui/forms/SettingsValue.h"
#include "ui/kit/ButtonKeys.h"
#include "ui/kit/RenderWidget.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/preferences/GeneralPane.h"
#include "ui/preferences/GeneralPanePresenter.h"
#include "ui/preferences/LookUpFailure.h"
#include "ui/preferences/PreferencesViewModel.h"
#include "ui/preferences/PrivacyPane.h"
#include "ui/preferences/RoutesPane.h"
#include "ui/preferences/UpdaterSection.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace tolvane;
using tolvane::test::LocalHttpServer;
using AddressKind = SettingsStore::AddressKind;

namespace {

// A setting as text, so one table can hold settings of every type.
QString settingText(const SettingsStore &settings, const QString &name)
{
    // Theme and maps app are read through rawValue(), so the tables compare the stored spelling,
    // such as "dark" or "googleMaps".
    if (name == QStringLiteral("theme"))
        return rawValue(settings.theme());
    if (name == QStringLiteral("preferredMapsApp"))
        return rawValue(settings.preferredMapsApp());
    // Consent is two booleans in one text, and arg() writes each as 0 or 1. Enabled but not yet
    // resolved reads "1/0"; switched on by the user it reads "1/1".
    if (name == QStringLiteral("diagnosticsConsent"))
        return QStringLiteral("%1/%2")
            .arg(settings.diagnosticsEnabled())
            .arg(settings.diagnosticsConsentResolved());
    // Every other name is looked up as a Qt property of the store. A name that is no property
    // gives an invalid QVariant and so an empty text, which makes a misspelt table row fail its
    // comparison.
    const QVariant value = settings.property(name.toLatin1().constData());
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function, and once per data row. The
// same object serves them all, so whatever a test changes in a member stays until init() sets it
// again. Tests build their pane with makePane(), bring it up with show(), and hold it in a local,
// so the pane is gone before cleanup() releases what it points to.
class PreferencePanesTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Starts at a fixed instant and is shared by the settings, the location manager, the geocoder,
    // the view model and the privacy pane. A test moves time on with advance() instead of
    // sleeping.
    test::FakeClock m_clock{QDateTime(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC)};
    // From here to the view model, later objects are built on earlier ones by reference or raw
    // pointer. init() fills them in that order and cleanup() releases the users before what they
    // use.
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<test::FakePositionSource> m_positions;
    std::unique_ptr<LocationManager> m_location;
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<RequestThrottle> m_throttle;
    std::unique_ptr<LoginItem> m_loginItem;
    // The panes receive only the raw pointer from get(), so this has to outlive any pane made in a
    // test.
    std::shared_ptr<PreferencesViewModel> m_viewModel;
    // Takes the place of the desktop clipboard: each copy made through the view model is appended,
    // so the size tells how often it happened.
    QStringList m_clipboard;
    // Counts the calls that would otherwise open the desktop's location settings.
    int m_openedLocationSettings = 0;
    int m_openedFeedback = 0;
    // What the build carries: an update feed, a place to send feedback to, an analytics service.
    bool m_updatesConfigured = true;
    // makePane() hands this to the pane as a callback that reads the member when called, so a test
    // has to set it before it builds the pane.
    bool m_feedbackAvailable = true;
    // Filled by init() for every test. A test for a build without analytics empties it before
    // making its pane.
    std::optional<test::ConfiguredAnalytics> m_analytics;

    // Builds a pane over the current fixture. "general" and "routes" are matched by name; any
    // other text gives the privacy pane, so a misspelt name does not fail here. The caller owns
    // the result.
    std::unique_ptr<QWidget> makePane(const QString &pane)
    {
        if (pane == QStringLiteral("general")) {
            GeneralPane::Services services;
            services.updates = new UpdaterSection(nullptr, {});
            services.updatesConfigured = [this] { return m_updatesConfigured; };
            services.feedbackAvailable = [this] { return m_feedbackAvailable; };
            return std::make_unique<GeneralPane>(*m_settings, m_viewModel.get(), services);
        }
        if (pane == QStringLiteral("routes")) {
            RoutesPane::Services services;
            services.openLocationSettings = [this] { ++m_openedLocationSettings; };
            return std::make_unique<RoutesPane>(*m_settings, m_viewModel.get(), m_location.get(), services);
        }
        return std::make_unique<PrivacyPane>(*m_settings, m_viewModel.get(), m_clock);
    }

    // Gives each pane the same size and waits until the window system has exposed it, so that
    // checks of visibility, focus and geometry run against a window that is really up.
    static void show(QWidget *pane)
    {
        pane->resize(520, 700);
        pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane));
    }

private slots:
    void init()
    {
        // The build flags go back to the full build first, because tests such as
        // betaSwitchNeedsAFeed() leave them changed.
        m_updatesConfigured = true;
        m_feedbackAvailable = true;
        // emplace() destroys an instance left from the previous test before it makes the new one,
        // and fills the optional again after a test that emptied it.
        m_analytics.emplace();
        // The temporary directory lasts as long as the test object, so the file of the previous
        // test has to go before UserDefaults opens the same path. Otherwise stored settings would
        // leak from one test into the next.
        QFile::remove(m_dir.filePath(QStringLiteral("defaults.plist")));
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("defaults.plist")));
        m_settings = std::make_unique<SettingsStore>(*m_defaults, m_clock);
        m_positions = std::make_unique<test::FakePositionSource>();
        m_location = std::make_unique<LocationManager>(*m_positions, m_clock);
        m_server = std::make_unique<LocalHttpServer>();
        QVERIFY(m_server->start());
        // The look-up route stalls, so a look-up that has started stays in progress. Tests can
        // then check isGeocodingHome() and isGeocodingWork() without racing against an answer.
        LocalHttpServer::Response stall;
        stall.stall = true;
        m_server->setRoute(QStringLiteral("/search"), stall);
        m_http = std::make_unique<HttpClient>();
        // A spacing of zero keeps the throttle from delaying look-ups, even when two addresses
        // start together.
        m_throttle = std::make_unique<RequestThrottle>(std::chrono::milliseconds(0));
        // Removes entries registered by an earlier test, so the login item starts out
        // unregistered. Its directory lies in the temporary one, which keeps the tests away from
        // the user's own autostart entries.
        QDir(m_dir.filePath(QStringLiteral("autostart"))).removeRecursively();
        m_loginItem = std::make_unique<LoginItem>(m_dir.filePath(QStringLiteral("autostart")),
                                                  QStringLiteral("/usr/bin/tolvane"));
        PreferencesViewModel::Services services;
        services.http = m_http.get();
        // The geocoder is aimed at the local server, whose address is asked for only after start()
        // has succeeded.
        services.geocoder =
            std::make_shared<GeocodingService>(*m_http, m_server->url(QString()), m_clock, *m_throttle);
        services.loginItem = m_loginItem.get();
        services.clock = &m_clock;
        services.desktop.copyToClipboard = [this](const QString &text) { m_clipboard << text; };
        m_viewModel = PreferencesViewModel::create(*m_settings, m_location.get(), services);
        // Recorded calls are cleared last, so counts such as "exactly one" refer to the current
        // test alone.
        m_clipboard.clear();
        m_openedLocationSettings = 0;
        m_openedFeedback = 0;
    }

    // Releases users before what they use. The view model goes first, since it was given raw
    // pointers to the login item, the HTTP client and the location manager. The client goes before
    // the server it talks to, the location manager before its position source, and the settings
    // before the defaults they are stored in.
    void cleanup()
    {
        m_viewModel.reset();
        m_loginItem.reset();
        m_http.reset();
        m_throttle.reset();
        m_server.reset();
        m_location.reset();
        m_positions.reset();
        m_settings.reset();
        m_defaults.reset();
    }

    // Each control writes its own setting, and only through the user's action.
    void controlWritesItsSetting_data()
    {
        // "control" is the object name of the widget. "input" depends on its kind: a segment index
        // for a picker, the text to type for a field, and empty for a switch. "expected" is
        // written the way settingText() spells the value.
        QTest::addColumn<QString>("pane");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("expected");

        // Segment 2 of the picker has to store "dark"; the next row does the same for segment 1
        // and "light". The two rows together catch a picker that always writes one value.
        QTest::newRow("theme: Dark") << "general"
                                     << "theme"
                                     << "2"
                                     << "theme"
                                     << "dark";
        QTest::newRow("theme: Light") << "general"
                                      << "theme"
                                      << "1"
                                      << "theme"
                                      << "light";
        QTest::newRow("show in the notch") << "general"
                                           << "showInNotch"
                                           << ""
                                           << "showInNotch"
                                           << "true";
        // The control and the setting have different names here: the taskbar switch writes
        // showDockIcon.
        QTest::newRow("show icon in taskbar") << "general"
                                              << "showInTaskbar"
                                              << ""
                                              << "showDockIcon"
                                              << "true";
        QTest::newRow("start at login") << "general"
                                        << "startAtLogin"
                                        << ""
                                        << "launchAtLogin"
                                        << "true";
        QTest::newRow("developer mode") << "general"
                                        << "developerMode"
                                        << ""
                                        << "developerModeEnabled"
                                        << "true";
        QTest::newRow("beta updates") << "general"
                                      << "receiveBetaUpdates"
                                      << ""
                                      << "betaUpdatesEnabled"
                                      << "true";
        QTest::newRow("home address") << "routes"
                                      << "homeAddress"
                                      << "1 Main St"
                                      << "homeAddress"
                                      << "1 Main St";
        QTest::newRow("work address") << "routes"
                                      << "workAddress"
                                      << "200 Pine Ave"
                                      << "workAddress"
                                      << "200 Pine Ave";
        // The input is not used for a combo box, which gets a single press of Down. That moves it
        // one entry on from the default, and the entry it lands on has to store "googleMaps".
        QTest::newRow("open routes in") << "routes"
                                        << "openRoutesIn"
                                        << "1"
                                        << "preferredMapsApp"
                                        << "googleMaps";
        // A fresh store reads "1/0", enabled but unresolved, so the click has to resolve the
        // consent to reach "1/1".
        QTest::newRow("share diagnostics") << "privacy"
                                           << "shareDiagnostics"
                                           << ""
                                           << "diagnosticsConsent"
                                           << "1/1";
    }

    void controlWritesItsSetting()
    {
        QFETCH(QString, pane);
        QFETCH(QString, control);
        QFETCH(QString, input);
        QFETCH(QString, setting);
        QFETCH(QString, expected);

        // Switches start from the opposite of what the click should store.
        const QByteArray property = setting.toLatin1();
        // Done before the pane is built, so the pane already shows the starting value. With "true"
        // expected the setting starts as false. Settings that are not boolean keep their defaults.
        if (m_settings->property(property.constData()).typeId() == QMetaType::Bool)
            m_settings->setProperty(property.constData(), expected != QStringLiteral("true"));
        const auto view = makePane(pane);
        show(view.get());
        // Without this guard, a control that writes nothing would pass whenever the default
        // happened to equal the expected value.
        const QString before = settingText(*m_settings, setting);
        QVERIFY(before != expected);

        QWidget *widget = view->findChild<QWidget *>(control);
        QVERIFY2(widget, qPrintable(control));
        // The kind of widget picks the gesture. A widget that matches none of the kinds gets no
        // input, and the comparison below then fails because the setting still has its old value.
        if (auto *picker = qobject_cast<SegmentedPicker *>(widget)) {
            picker->segment(input.toInt())->click();
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            combo->setFocus();
            QTest::keyClick(combo, Qt::Key_Down);
        } else if (auto *field = qobject_cast<QLineEdit *>(widget)) {
            field->setFocus();
            // No Return and no change of focus follows, so the address has to be stored while it
            // is being typed.
            QTest::keyClicks(field, input);
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            // Keyboard: focus and Space, as a user without a pointer would.
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Space);
        }
        // Checked before any events are processed: the write has to happen within the user's
        // action, not in a later redraw.
        QCOMPARE(settingText(*m_settings, setting), expected);
        // Lets queued redraws run, since a redraw from stale state could put the control back. The
        // second pass picks up work that the first one queued.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // The control still shows the stored value after the redraw.
        if (auto *toggle = qobject_cast<PreferenceSwitch *>(widget))
            QCOMPARE(toggle->isChecked(),
                     expected == QStringLiteral("true") || expected == QStringLiteral("1/1"));
        // For a picker the input is the segment index, so the same number tells which segment must
        // still be selected.
        if (auto *picker = qobject_cast<SegmentedPicker *>(widget))
            QCOMPARE(picker->currentIndex(), input.toInt());
    }

    // The login switch goes through the view model: the autostart entry follows it.
    void startAtLoginRegistersTheEntry()
    {
        const auto view = makePane(QStringLiteral("general"));
        show(view.get());
        auto *toggle = view->findChild<PreferenceSwitch *>(QStringLiteral("startAtLogin"));
        toggle->click();
        QVERIFY(m_settings->launchAtLogin());
        // The stored flag and the entry are checked after both clicks, so neither can change
        // without the other. init() has emptied the autostart directory, so the entry found here
        // comes from this click.
        QCOMPARE(m_loginItem->status(), LoginItem::Status::enabled);
        toggle->click();
        QVERIFY(!m_settings->launchAtLogin());
        QCOMPARE(m_loginItem->status(), LoginItem::Status::notRegistered);
        QVERIFY(!toggle->isChecked());
    }

    void betaSwitchFollowsDeveloperMode()
    {
        // Set explicitly, so the test does not depend on the default of developer mode.
        m_settings->setDeveloperModeEnabled(false);
        const auto view = makePane(QStringLiteral("general"));
        show(view.get());
        auto *beta = view->findChild<PreferenceSwitch *>(QStringLiteral("receiveBetaUpdates"));
        QVERIFY(!beta->isVisible());
        view->findChild<PreferenceSwitch *>(QStringLiteral("developerMode"))->click();
        // A click in the pane shows the beta switch at once, so no waiting is needed here.
        QVERIFY(beta->isVisible());
        // This time the setting changes from outside the pane, which follows by way of the event
        // loop. Hence the check below waits.
        m_settings->setDeveloperModeEnabled(false);
        QTRY_VERIFY(!beta->isVisible());
    }

    // Without an update feed the beta switch never shows, not even in developer mode.
    void betaSwitchNeedsAFeed()
    {
        // Developer mode is on below, so the missing feed is the only reason left for hiding the
        // switch.
        m_updatesConfigured = false;
        m_settings->setDeveloperModeEnabled(true);
        const auto view = makePane(QStringLiteral("general"));
        show(view.get());
        QVERIFY(!view->findChild<PreferenceSwitch *>(QStringLiteral("receiveBetaUpdates"))->isVisible());
    }

    // With somewhere to send feedback the row is the button; without, it says so and offers nothing
    // that could only fail, and the footer claims nothing about sending.
    void feedbackRowFollowsTheBuild_data()
    {
        QTest::addColumn<bool>("available");
        QTest::newRow("endpoint") << true;
        QTest::newRow("no endpoint") << false;
    }
    void feedbackRowFollowsTheBuild()
    {
        QFETCH(bool, available);
        m_feedbackAvailable = available;
        const auto view = makePane(QStringLiteral("general"));
        show(view.get());
        // The button exists in both builds and is merely hidden when there is nowhere to send to.
        QCOMPARE(view->findChild<QPushButton *>(QStringLiteral("sendFeedback"))->isVisible(), available);
        auto *unavailable = view->findChild<SettingsValue *>(QStringLiteral("feedbackUnavailable"));
        // The replacement text, unlike the button, is created only when it is needed, so here its
        // existence is compared and not its visibility.
        QCOMPARE(unavailable != nullptr, !available);
        if (unavailable) {
            QVERIFY(unavailable->isVisible());
            QCOMPARE(unavailable->text(), QStringLiteral("Not available in this build"));
        }
        // Collects the footer of every section, with an empty string for a section that has none.
        // The two checks below then require one of the about texts to be present and the other
        // absent.
        QStringList footers;
        for (const SettingsSection *section : view->findChildren<SettingsSection *>())
            footers << section->footer().value_or(QString());
        QCOMPARE(footers.contains(GeneralPaneText::aboutFooter), available);
        QCOMPARE(footers.contains(GeneralPaneText::aboutFooterWithoutFeedback), !available);
    }

    void sendFeedbackOpensTheWindowOnly()
    {
        const auto view = makePane(QStringLiteral("general"));
        // Installed before the pane is shown and the button pressed, so the click finds the
        // callback that counts.
        auto *environment = new ViewEnvironment();
        environment->setOpenFeedbackWindow([this] { ++m_openedFeedback; });
        ViewEnvironment::install(view.get(), environment);
        show(view.get());
        view->findChild<QPushButton *>(QStringLiteral("sendFeedback"))->click();
        QCOMPARE(m_openedFeedback, 1);
    }

    // Offline, an address typed and looked up with Return says under its row, without hovering, that
    // the address service cannot be reached; the field's description says the same to assistive
    // technology.
    void failedLookUpIsWrittenUnderTheRow()
    {
        // With the server stopped the connection fails. Left running, the stalled route would keep
        // the look-up in progress and no message would appear.
        m_server->stop();
        const auto view = makePane(QStringLiteral("routes"));
        show(view.get());
        auto *home = view->findChild<QLineEdit *>(QStringLiteral("homeAddress"));
        auto *message = view->findChild<QLabel *>(QStringLiteral("homeMessage"));
        QVERIFY(home && message);
        QVERIFY(!message->isVisible());
        home->setFocus();
        QTest::keyClicks(home, QStringLiteral("1 Main St"));
        QTest::keyClick(home, Qt::Key_Return);
        // The failure arrives through the event loop, so the test waits for the label before it
        // reads the text.
        QTRY_VERIFY(message->isVisible());
        QCOMPARE(message->text(), LookUpFailureText::unreachable);
        QVERIFY(message->text().contains(QStringLiteral("Tolvane won't retry by itself")));
        QCOMPARE(home->accessibleDescription(), LookUpFailureText::unreachable);
        // The error belongs to one address, so the other row stays quiet.
        QVERIFY(!view->findChild<QLabel *>(QStringLiteral("workMessage"))->isVisible());
        // Below the field, inside the pane.
        QVERIFY(message->mapTo(view.get(), QPoint()).y() > home->mapTo(view.get(), QPoint()).y());
    }

    // A desktop without a location service says so, and offers no button that would do nothing.
    void locationRowWithoutALocationService()
    {
        // Set before the pane is built, so the row starts out in this state.
        m_positions->setServiceAvailable(false);
        const auto view = makePane(QStringLiteral("routes"));
        show(view.get());
        QCOMPARE(view->findChild<QLabel *>(QStringLiteral("locationStatus"))->text(),
                 QStringLiteral("Not available on this desktop"));
        // The button is still there as a child, only hidden, so it can be looked up without a null
        // check.
        QVERIFY(!view->findChild<QPushButton *>(QStringLiteral("locationAction"))->isVisible());
    }

    // Return, "Look Up" and leaving a field start look-ups; entering a field from elsewhere does not.
    void lookUpsStartFromTheRightGestures()
    {
        // Both addresses have text but no coordinate, so there is something to look up for each.
        m_settings->setHomeAddress(QStringLiteral("1 Main St"));
        m_settings->setWorkAddress(QStringLiteral("200 Pine Ave"));
        const auto view = makePane(QStringLiteral("routes"));
        // The cast holds because makePane() returns a RoutesPane for "routes".
        auto *routes = static_cast<RoutesPane *>(view.get());
        QLineEdit *home = routes->addressField(AddressKind::home);
        QLineEdit *work = routes->addressField(AddressKind::work);
        auto *maps = view->findChild<QComboBox *>(QStringLiteral("openRoutesIn"));
        // The window opens with the focus outside the address fields.
        maps->setFocus();
        show(view.get());
        QVERIFY(!m_viewModel->isGeocodingHome() && !m_viewModel->isGeocodingWork());

        // The focus comes from the combo box, so an address field is entered but none is left.
        home->setFocus();
        QVERIFY(!m_viewModel->isGeocodingHome() && !m_viewModel->isGeocodingWork());

        // Moving from home to work leaves a field, and that starts both addresses, not just the
        // one that was left. The stalled route keeps them in progress for the checks that follow.
        work->setFocus();
        QVERIFY(m_viewModel->isGeocodingHome());
        QVERIFY(m_viewModel->isGeocodingWork());
        auto *lookUp = view->findChild<QPushButton *>(QStringLiteral("homeLookUp"));
        // The button is disabled by a redraw after the look-up has started, hence the wait. By
        // then the locate button is off too, while the field stays editable so the address can be
        // corrected meanwhile.
        QTRY_VERIFY(!lookUp->isEnabled());
        QVERIFY(!view->findChild<QToolButton *>(QStringLiteral("homeUseWhereIAm"))->isEnabled());
        QVERIFY(!home->isReadOnly());
    }

    void returnAndLookUpButton_data()
    {
        QTest::addColumn<bool>("byReturn");
        QTest::newRow("Return") << true;
        QTest::newRow("Look Up") << false;
    }

    // Both gestures act on their own row only, unlike leaving a field, which starts both
    // addresses.
    void returnAndLookUpButton()
    {
        QFETCH(bool, byReturn);
        m_settings->setWorkAddress(QStringLiteral("200 Pine Ave"));
        const auto view = makePane(QStringLiteral("routes"));
        show(view.get());
        if (byReturn)
            QTest::keyClick(static_cast<RoutesPane *>(view.get())->addressField(AddressKind::work),
                            Qt::Key_Return);
        else
            view->findChild<QPushButton *>(QStringLiteral("workLookUp"))->click();
        QVERIFY(m_viewModel->isGeocodingWork());
        QVERIFY(!m_viewModel->isGeocodingHome());
    }

    void blankAddressDisablesLookUp()
    {
        // The text is not empty but holds only spaces and a tab, so a plain check for an empty
        // string would let it through.
        m_settings->setHomeAddress(QStringLiteral("  \t "));
        const auto view = makePane(QStringLiteral("routes"));
        show(view.get());
        QVERIFY(!view->findChild<QPushButton *>(QStringLiteral("homeLookUp"))->isEnabled());
        // Return takes another way in than the button, so it has to refuse a blank address on its
        // own.
        QTest::keyClick(static_cast<RoutesPane *>(view.get())->addressField(AddressKind::home),
                        Qt::Key_Return);
        QVERIFY(!m_viewModel->isGeocodingHome());
    }

    void statusIconHelpTexts()
    {
        m_settings->setHomeAddress(QStringLiteral("1 Main St"));
        // An address with a coordinate counts as found. Work gets a coordinate and the pinned
        // flag, which selects the other help text.
        m_settings->setHomeCoordinate(Coordinate{42.0, -83.0});
        m_settings->setWorkCoordinate(Coordinate{42.3, -83.2});
        m_settings->setWorkCoordinatePinned(true);
        const auto view = makePane(QStringLiteral("routes"));
        show(view.get());
        QCOMPARE(view->findChild<QLabel *>(QStringLiteral("homeStatus"))->toolTip(),
                 QStringLiteral("Found and ready."));
        QCOMPARE(view->findChild<QLabel *>(QStringLiteral("workStatus"))->toolTip(),
                 QStringLiteral("Pinned to an exact location. Edit the address to "
                                "go back to looking it up."));
    }

    // Return on "Use Where I Am" of a found address on a desktop with no location service: the
    // address stays found, and its mark says so; the failure is written under the row.
    void useWhereIAmWithoutLocationKeepsTheFoundMark_data()
    {
        QTest::addColumn<bool>("pinned");
        QTest::newRow("found") << false;
        QTest::newRow("pinned") << true;
    }
    void useWhereIAmWithoutLocationKeepsTheFoundMark()
    {
        QFETCH(bool, pinned);
        m_positions->setServiceAvailable(false);
        m_settings->setHomeAddress(QStringLiteral("1 Main St"));
        m_settings->setHomeCoordinate(Coordinate{42.0, -83.0});
        m_settings->setHomeCoordinatePinned(pinned);
        const auto view = makePane(QStringLiteral("routes"));
        show(view.get());
        auto *status = view->findChild<QLabel *>(QStringLiteral("homeStatus"));
        auto *message = view->findChild<QLabel *>(QStringLiteral("homeMessage"));
        // The mark and its symbol are recorded before the failure, to be compared afterwards. The
        // symbol is kept as a QImage because images compare by their pixels, which QPixmap does
        // not offer.
        const QString mark = status->toolTip();
        const QImage symbol = status->pixmap().toImage();
        QCOMPARE(mark, pinned ? RoutesPaneText::pinnedHelp : RoutesPaneText::foundHelp);

        // Return presses the focused button, as in the program.
        ButtonKeys::installReturnPresses(qApp);
        auto *locate = view->findChild<QToolButton *>(QStringLiteral("homeUseWhereIAm"));
        locate->setFocus(Qt::TabFocusReason);
        QTest::keyClick(locate, Qt::Key_Return);
        // Waits step by step: the error is recorded, the attempt ends, and the row is redrawn.
        // Only then are the texts stable enough to compare.
        QTRY_VERIFY(m_viewModel->homeGeocodingError().has_value());
        QTRY_VERIFY(!m_viewModel->isGeocodingHome());
        QTRY_VERIFY(message->isVisible());
        QCOMPARE(message->text(), LocationFailureText::unavailable);
        QVERIFY(status->isVisible());
        QCOMPARE(status->toolTip(), mark);
        QCOMPARE(status->pixmap().toImage(), symbol);
        // Assistive technology gets both facts in one text: the mark first, then a space and the
        // failure.
        QCOMPARE(
            static_cast<RoutesPane *>(view.get())->addressField(AddressKind::home)->accessibleDescription(),
            mark + u' ' + LocationFailureText::unavailable);
        // The failed attempt must not discard the coordinate that was already stored.
        QVERIFY(m_settings->homeCoordinate().has_value());
    }

    void devOverrideWarning()
    {
        // Developer mode is on from the start, so the override is the only thing that changes
        // between the two checks.
        m_settings->setDeveloperModeEnabled(true);
        m_settings->setDevAddressOverrideEnabled(false);
        const auto view = makePane(QStringLiteral("routes"));
        show(view.get());
        auto *warning = view->findChild<QWidget *>(QStringLiteral("devOverrideWarning"));
        QVERIFY(!warning->isVisible());
        m_settings->setDevAddressOverrideEnabled(true);
        QTRY_VERIFY(warning->isVisible());
    }

    void locationAccessRow()
    {
        const auto view = makePane(QStringLiteral("routes"));
        show(view.get());
        auto *status = view->findChild<QLabel *>(QStringLiteral("locationStatus"));
        auto *action = view->findChild<QPushButton *>(QStringLiteral("locationAction"));
        QCOMPARE(status->text(), QStringLiteral("Not asked yet"));
        QCOMPARE(action->text(), QStringLiteral("Ask Now"));
        // Set before the click, so the request made by the button is answered with a grant.
        m_positions->grantOnRequest = true;
        action->click();
        QCOMPARE(m_positions->authorizationRequests, 1);
        QTRY_COMPARE(status->text(), QStringLiteral("Allowed"));
        // Once access is allowed there is nothing left to ask for, so the button disappears.
        QVERIFY(!action->isVisible());

        // Access withdrawn from outside brings the same button back with another job: it now opens
        // the settings instead of asking again.
        m_positions->setStatus(LocationAuthorization::denied);
        QTRY_COMPARE(status->text(), QStringLiteral("Off"));
        QCOMPARE(action->text(), QStringLiteral("Open Location Settings"));
        action->click();
        QCOMPARE(m_openedLocationSettings, 1);
    }

    void withoutLocationManager()
    {
        // A separate view model without a location manager; m_viewModel from init() has one. It is
        // declared before the pane, so it is destroyed after it.
        auto noLocation = PreferencesViewModel::create(*m_settings, nullptr, {.http = m_http.get()});
        RoutesPane view(*m_settings, noLocation.get(), nullptr);
        show(&view);
        // The whole access row is left out, whereas the two locate buttons below exist and are
        // only hidden.
        QVERIFY(!view.findChild<QWidget *>(QStringLiteral("locationAccess")));
        QVERIFY(!view.findChild<QToolButton *>(QStringLiteral("homeUseWhereIAm"))->isVisible());
        QVERIFY(!view.findChild<QToolButton *>(QStringLiteral("workUseWhereIAm"))->isVisible());
    }

    void captureRenderShowsSamples()
    {
        m_settings->setHomeAddress(QStringLiteral("my real home"));
        RoutesPane::Services services;
        // Makes the pane believe it is being drawn for a picture, which replaces the stored
        // addresses with samples.
        services.isRenderingOffscreen = [] { return true; };
        RoutesPane view(*m_settings, m_viewModel.get(), m_location.get(), services);
        show(&view);
        QLineEdit *home = view.addressField(AddressKind::home);
        QCOMPARE(home->text(), QStringLiteral("1 Peachtree St NW, Atlanta"));
        QCOMPARE(view.addressField(AddressKind::work)->text(),
                 QStringLiteral("200 Perimeter Center, Dunwoody"));
        // Typing into a sample must not reach the store, or taking a picture could overwrite the
        // user's real address.
        QTest::keyClicks(home, QStringLiteral("x"));
        QCOMPARE(m_settings->homeAddress(), QStringLiteral("my real home"));
    }

    // The switch is off until consent is resolved; switching resolves it either way.
    void consentSwitch()
    {
        // A fresh store is enabled but unresolved. The switch needs both to show as on, so it
        // starts off and the first click turns sharing on.
        QVERIFY(m_settings->diagnosticsEnabled());
        QVERIFY(!m_settings->diagnosticsConsentResolved());
        const auto view = makePane(QStringLiteral("privacy"));
        show(view.get());
        auto *share = view->findChild<PreferenceSwitch *>(QStringLiteral("shareDiagnostics"));
        QVERIFY(!share->isChecked());
        share->click();
        QVERIFY(m_settings->diagnosticsEnabled() && m_settings->diagnosticsConsentResolved());
        share->click();
        // Switching off clears only the enabled flag. The consent stays resolved, because the user
        // has made a choice.
        QVERIFY(!m_settings->diagnosticsEnabled());
        QVERIFY(m_settings->diagnosticsConsentResolved());
        QVERIFY(!share->isChecked());
    }

    // A build without an analytics service shows the switch off and disabled, whatever is stored.
    void consentSwitchWithoutAnalytics()
    {
        // Emptied before the pane is built. The consent stored next would show the switch as on if
        // there were a service.
        m_analytics.reset();
        m_settings->resolveDiagnosticsConsent(true);
        const auto view = makePane(QStringLiteral("privacy"));
        show(view.get());
        auto *share = view->findChild<PreferenceSwitch *>(QStringLiteral("shareDiagnostics"));
        QVERIFY(!share->isChecked());
        QVERIFY(!share->isEnabled());
        // QAbstractButton ignores click() while it is disabled, so the stored consent has to
        // survive unchanged.
        share->click();
        QVERIFY(m_settings->diagnosticsEnabled());
        QVERIFY(!share->isChecked());
    }

    void copyShowsCopiedUntilCleared()
    {
        const auto view = makePane(QStringLiteral("privacy"));
        show(view.get());
        auto *copied = static_cast<PrivacyPane *>(view.get())->copiedLabel();
        QVERIFY(!copied->isVisible());
        // One click makes one copy. The label follows through the event loop, so its check waits.
        view->findChild<QPushButton *>(QStringLiteral("copy"))->click();
        QCOMPARE(m_clipboard.size(), 1);
        QTRY_VERIFY(copied->isVisible());
        // A picture of the pane shows the word too: its label's area holds the green text.
        const QImage picture = renderWidget(view.get(), 2);
        // The picture is drawn at scale 2, so position and size are doubled to match. A label at
        // (10, 20) measuring 30 by 12 covers 60 by 24 pixels from (20, 40).
        const QRect area(copied->mapTo(view.get(), QPoint(0, 0)) * 2, copied->size() * 2);
        int green = 0;
        // QRect's bottom() and right() are the last row and column inside the rectangle, hence the
        // comparison with <=.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor pixel = picture.pixelColor(x, y);
                // Adds 1 for a pixel that is clearly green. (40, 160, 80) counts, since 160
                // exceeds both 80 and 100; a grey (120, 120, 120) does not, since 120 is not above
                // 160. Plain text and background are thus left out.
                green += pixel.green() > pixel.red() + 40 && pixel.green() > pixel.blue() + 20;
            }
        // A few stray pixels are not enough; the word itself has to be drawn.
        QVERIFY2(green > 20, qPrintable(QString::number(green)));
        // Moves the fake clock instead of waiting for real. The label has to be gone once these
        // 2100 ms have passed.
        m_clock.advance(std::chrono::milliseconds(2100));
        QTRY_VERIFY(!copied->isVisible());
    }

    // Tab reaches every control of a pane, and each has an accessible name.
    void keyboardReachAndNames_data()
    {
        QTest::addColumn<QString>("pane");
        QTest::newRow("general") << "general";
        QTest::newRow("routes") << "routes";
        QTest::newRow("privacy") << "privacy";
    }

    void keyboardReachAndNames()
    {
        QFETCH(QString, pane);
        // Shows the controls that depend on developer mode, such as the beta switch, so they are
        // checked as well.
        m_settings->setDeveloperModeEnabled(true);
        const auto view = makePane(pane);
        show(view.get());
        QSet<QWidget *> reached;
        // The focus chain is a ring, so the walk ends when it is back at its first widget. The do
        // loop makes sure that this first widget is looked at too.
        QWidget *first = view->nextInFocusChain();
        QWidget *current = first;
        do {
            // Keeps only what Tab would stop at: visible, enabled and accepting focus by Tab.
            if (current->isVisible() && current->isEnabled() && (current->focusPolicy() & Qt::TabFocus) &&
                !qobject_cast<QScrollBar *>(current))
                reached.insert(current);
            current = current->nextInFocusChain();
        } while (current != first);
        int controls = 0;
        for (QWidget *widget : view->findChildren<QWidget *>()) {
            // The same conditions as in the walk, applied to all children of the pane. Scroll
            // areas are skipped as well, since they are containers and need no name of their own.
            if (!widget->isVisible() || !widget->isEnabled() || !(widget->focusPolicy() & Qt::TabFocus) ||
                qobject_cast<QScrollBar *>(widget) || qobject_cast<QAbstractScrollArea *>(widget))
                continue;
            ++controls;
            // The object name is printed on failure, because the row only tells which pane is
            // affected.
            QVERIFY2(reached.contains(widget), qPrintable(widget->objectName()));
            QVERIFY2(
                !widget->accessibleName().isEmpty(),
                qPrintable(widget->metaObject()->className() + QStringLiteral(" ") + widget->objectName()));
        }
        // Guards against an empty pass: if the filter skipped everything, the loop above would
        // check nothing and still succeed.
        QVERIFY2(controls >= 3, qPrintable(QString::number(controls)));
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(PreferencePanesTest)
#include "tst_preferencepanes.moc"
