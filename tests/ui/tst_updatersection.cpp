// The update controls: the section's rules as a table, its wiring to a real checker over the local
// test server, and the beta switch bound to the settings.

#include "diagnostics/CheckForUpdatesViewModel.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UpdateChecker.h"
#include "platform/storage/UserDefaults.h"
#include "settings/SettingsStore.h"
#include "support/FakeClock.h"
#include "support/LocalHttpServer.h"
#include "ui/forms/PreferenceSwitch.h"
#include "ui/preferences/BetaUpdatesToggle.h"
#include "ui/preferences/GeneralPane.h"
#include "ui/preferences/UpdaterSection.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;
using tolvane::test::LocalHttpServer;

namespace {

const QString kFeedPath = QStringLiteral("/appcast.xml");

QByteArray feedOffering(const QByteArray &version)
{
    return "<rss xmlns:s=\"" + QByteArray(Appcast::kNamespace) +
           "\"><channel><item><link>https://tolvane.example/releases/" + version + "</link><s:version>" +
           version + "</s:version></item></channel></rss>";
}

using Outcome = UpdateChecker::Outcome;

} // namespace

class UpdaterSectionTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    test::FakeClock m_clock;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<UpdateChecker> m_checker;
    QList<QUrl> m_opened;

    std::unique_ptr<UpdaterSection> makeSection()
    {
        return std::make_unique<UpdaterSection>(m_checker.get(), [this](const QUrl &url) {
            m_opened.append(url);
            return true;
        });
    }

private slots:
    void init()
    {
        QFile::remove(m_dir.filePath(QStringLiteral("defaults.plist")));
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("defaults.plist")));
        m_server = std::make_unique<LocalHttpServer>();
        QVERIFY(m_server->start());
        m_http = std::make_unique<HttpClient>();
        UpdateChecker::Configuration configuration{m_server->url(kFeedPath), QStringLiteral("1.1")};
        m_checker = std::make_unique<UpdateChecker>(configuration, *m_http, m_clock, *m_defaults, nullptr);
        m_opened.clear();
    }

    void cleanup()
    {
        m_checker.reset();
        m_http.reset();
        m_server.reset();
        m_defaults.reset();
    }

    void presenter_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::addColumn<bool>("canCheck");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("checkNowEnabled");
        QTest::addColumn<bool>("switchEnabled");
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("releaseButton");

        const QString off = UpdaterSectionText::checksOff;
        QTest::newRow("build without feed")
            << false << false << true << int(Outcome::none) << false << false << false << off << false;
        QTest::newRow("not yet able to check")
            << true << false << true << int(Outcome::none) << false << true << true << "" << false;
        QTest::newRow("ready, automatic off")
            << true << true << false << int(Outcome::none) << true << true << false << "" << false;
        QTest::newRow("update found") << true << true << true << int(Outcome::updateAvailable) << true << true
                                      << true << "Version 1.2.0 is available." << true;
        QTest::newRow("checking again") << true << false << true << int(Outcome::updateAvailable) << false
                                        << true << true << "Version 1.2.0 is available." << true;
        QTest::newRow("up to date") << true << true << true << int(Outcome::upToDate) << true << true << true
                                    << "Tolvane is up to date." << false;
        QTest::newRow("failed") << true << true << true << int(Outcome::failed) << true << true << true
                                << "The update check failed. Try again later." << false;
    }

    void presenter()
    {
        QFETCH(bool, configured);
        QFETCH(bool, canCheck);
        QFETCH(bool, automatic);
        QFETCH(int, outcome);
        QFETCH(bool, checkNowEnabled);
        QFETCH(bool, switchEnabled);
        QFETCH(bool, switchOn);
        QFETCH(QString, status);
        QFETCH(bool, releaseButton);

        UpdaterSectionState state{configured, canCheck, automatic, Outcome(outcome), std::nullopt};
        if (state.outcome == Outcome::updateAvailable) {
            AppcastItem update;
            update.version = QStringLiteral("120");
            update.displayVersion = QStringLiteral("1.2.0");
            update.releasePage = QUrl(QStringLiteral("https://tolvane.example/releases/1.2.0"));
            state.availableUpdate = update;
        }
        const UpdaterSectionModel model = presentUpdaterSection(state);
        QCOMPARE(model.checkNowEnabled, checkNowEnabled);
        QCOMPARE(model.automaticEnabled, switchEnabled);
        QCOMPARE(model.automaticChecked, switchOn);
        QCOMPARE(model.status, status);
        QCOMPARE(model.releasePage.has_value(), releaseButton);
        // Without a feed the section is its sentence alone.
        QCOMPARE(model.controlsShown, configured);
    }

    void checkNowWaitsUntilACheckCanStart()
    {
        LocalHttpServer::Response late = LocalHttpServer::Response::text(feedOffering("1.2.0"));
        late.delayMs = 150;
        m_server->setRoute(kFeedPath, late);
        auto section = makeSection();
        auto *checkNow = section->findChild<QPushButton *>(QStringLiteral("checkNow"));
        QVERIFY(checkNow);
        QVERIFY(!checkNow->isEnabled());

        // Shown, but the checker has not reported that a check can start.
        section->show();
        QVERIFY(QTest::qWaitForWindowExposed(section.get()));
        QVERIFY(section->viewModel());
        QCoreApplication::processEvents();
        QVERIFY(!checkNow->isEnabled());

        m_checker->startUpdater();
        QTRY_VERIFY(checkNow->isEnabled());

        QSignalSpy finished(m_checker.get(), &UpdateChecker::checkFinished);
        QTest::mouseClick(checkNow, Qt::LeftButton);
        QTRY_VERIFY(!checkNow->isEnabled());
        QVERIFY(finished.wait(5000));
        QTRY_VERIFY(checkNow->isEnabled());

        auto *status = section->findChild<QLabel *>(QStringLiteral("status"));
        QTRY_COMPARE(status->text(), QStringLiteral("Version 1.2.0 is available."));
        auto *open = section->findChild<QPushButton *>(QStringLiteral("openReleasePage"));
        QVERIFY(open->isVisible());
        QTest::mouseClick(open, Qt::LeftButton);
        QCOMPARE(m_opened, QList<QUrl>{QUrl(QStringLiteral("https://tolvane.example/releases/1.2.0"))});
        QCOMPARE(m_server->requestCount(), 1);
    }

    void switchWritesTheAutomaticSetting()
    {
        m_checker->startUpdater();
        auto section = makeSection();
        section->show();
        QVERIFY(QTest::qWaitForWindowExposed(section.get()));
        auto *automatic = section->findChild<PreferenceSwitch *>(QStringLiteral("checkAutomatically"));
        QVERIFY(automatic);
        QCOMPARE(automatic->accessibleName(), QStringLiteral("Check automatically"));
        QCOMPARE(automatic->text(), QStringLiteral("Check automatically"));
        QTRY_VERIFY(automatic->isChecked());

        QTest::mouseClick(automatic, Qt::LeftButton);
        QVERIFY(!m_checker->automaticallyChecksForUpdates());
        QCOMPARE(m_defaults->object(UpdateChecker::kAutomaticChecksKey), QVariant(false));
        QTRY_VERIFY(!section->viewModel()->automaticallyChecksForUpdates());
        QTRY_VERIFY(!automatic->isChecked());

        // By keyboard: focus the switch and press Space.
        automatic->setFocus();
        QTest::keyClick(automatic, Qt::Key_Space);
        QVERIFY(m_checker->automaticallyChecksForUpdates());
        QTRY_VERIFY(automatic->isChecked());
    }

    void withoutFeedTheControlsSaySo()
    {
        UpdateChecker::Configuration none{QUrl(), QStringLiteral("1.1")};
        m_checker = std::make_unique<UpdateChecker>(none, *m_http, m_clock, *m_defaults, nullptr);
        m_checker->startUpdater();
        auto section = makeSection();
        section->show();
        QVERIFY(QTest::qWaitForWindowExposed(section.get()));
        QCoreApplication::processEvents();
        // The sentence alone: no switch and no button that could never do anything.
        QVERIFY(!section->findChild<QPushButton *>(QStringLiteral("checkNow"))->isVisible());
        QVERIFY(!section->findChild<PreferenceSwitch *>(QStringLiteral("checkAutomatically"))->isVisible());
        auto *status = section->findChild<QLabel *>(QStringLiteral("status"));
        QCOMPARE(status->text(), UpdaterSectionText::checksOff);
        QVERIFY(status->isVisible());
    }

    // The General pane shows the checker start-up hands it: its section drives that checker, and
    // the beta switch is there only when that checker has a feed (none handed: no checker at all).
    void generalPaneShowsTheCheckerItIsHanded_data()
    {
        QTest::addColumn<int>("handed"); // 0: none, 1: a checker without a feed, 2: one with a feed
        QTest::addColumn<bool>("betaShown");
        QTest::newRow("no checker") << 0 << false;
        QTest::newRow("checker without a feed") << 1 << false;
        QTest::newRow("checker with a feed") << 2 << true;
    }

    void generalPaneShowsTheCheckerItIsHanded()
    {
        QFETCH(int, handed);
        QFETCH(bool, betaShown);
        if (handed == 1) {
            UpdateChecker::Configuration none{QUrl(), QStringLiteral("1.1")};
            m_checker = std::make_unique<UpdateChecker>(none, *m_http, m_clock, *m_defaults, nullptr);
        }
        SettingsStore settings(*m_defaults, m_clock);
        settings.setDeveloperModeEnabled(true);
        GeneralPane pane(settings, nullptr, {.updater = handed > 0 ? m_checker.get() : nullptr});
        pane.resize(520, 700);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QCoreApplication::processEvents();
        QCOMPARE(pane.findChild<PreferenceSwitch *>(QStringLiteral("receiveBetaUpdates"))->isVisible(),
                 betaShown);
        auto *section = pane.findChild<UpdaterSection *>();
        QVERIFY(section);
        QCOMPARE(section->viewModel() != nullptr, handed > 0);
        if (handed == 2) {
            // "Check Now" asks the handed checker's feed.
            m_checker->startUpdater();
            auto *checkNow = section->findChild<QPushButton *>(QStringLiteral("checkNow"));
            QTRY_VERIFY_WITH_TIMEOUT(checkNow->isEnabled(), 20000);
            const int asked = m_server->requestCount();
            checkNow->click();
            QVERIFY(m_server->waitForRequests(asked + 1, 20000));
        }
    }

    void betaSwitchIsBoundToTheSetting()
    {
        SettingsStore settings(*m_defaults, m_clock);
        BetaUpdatesToggle toggle(settings);
        toggle.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toggle));
        QCOMPARE(toggle.toggle()->text(), QStringLiteral("Receive beta updates"));
        QCOMPARE(toggle.caption()->text(),
                 QStringLiteral(
                     "Beta builds arrive before general release. Stable releases still install as usual."));
        QCOMPARE(toggle.caption()->font().pointSizeF(), toggle.font().pointSizeF() * 11.0 / 13.0);
        QVERIFY(!toggle.toggle()->isChecked());

        QTest::mouseClick(toggle.toggle(), Qt::LeftButton);
        QVERIFY(settings.betaUpdatesEnabled());
        settings.setBetaUpdatesEnabled(false);
        QVERIFY(!toggle.toggle()->isChecked());
        toggle.toggle()->setFocus();
        QTest::keyClick(toggle.toggle(), Qt::Key_Space);
        QVERIFY(settings.betaUpdatesEnabled());
    }
};

QTEST_MAIN(UpdaterSectionTest)
#include "tst_updatersection.moc"
