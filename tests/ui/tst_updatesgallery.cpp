// Review sheet of the update controls: the section in its states (a build without a feed, ready,
// checking, an update found, up to date, failed) and the beta switch, in both colour schemes.

#include "platform/net/HttpClient.h"
#include "platform/net/UpdateChecker.h"
#include "platform/storage/UserDefaults.h"
#include "settings/SettingsStore.h"
#include "support/FakeClock.h"
#include "support/GallerySheet.h"
#include "support/LocalHttpServer.h"
#include "ui/kit/FormPalette.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/preferences/BetaUpdatesToggle.h"
#include "ui/preferences/UpdaterSection.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <QVBoxLayout>

using namespace tolvane;
using tolvane::test::LocalHttpServer;

namespace {

constexpr int kFormWidth = 460;
constexpr int kPadding = 20;

// A piece of the preferences form in one scheme.
class FormBackdrop : public QWidget {
public:
    FormBackdrop(ColorScheme scheme, QWidget *content)
    {
        auto *environment = new ViewEnvironment();
        environment->setColorScheme(scheme);
        ViewEnvironment::install(this, environment);
        setPalette(formPalette(scheme));
        setAutoFillBackground(true);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
        content->setParent(this);
        column->addWidget(content);
        setFixedWidth(kFormWidth);
    }
};

QByteArray feedOffering(const QByteArray &version)
{
    return "<rss xmlns:s=\"" + QByteArray(Appcast::kNamespace) +
           "\"><channel><item><link>https://tolvane.example/releases/" + version + "</link><s:version>" +
           version + "</s:version></item></channel></rss>";
}

} // namespace

class UpdatesGalleryTest : public QObject {
    Q_OBJECT

private slots:
    void updatesGallery()
    {
        QTemporaryDir dir;
        test::FakeClock clock;
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
        SettingsStore settings(defaults, clock);
        LocalHttpServer server;
        QVERIFY(server.start());
        HttpClient http;

        LocalHttpServer::Response stall;
        stall.stall = true;
        server.setRoute(QStringLiteral("/newer.xml"), LocalHttpServer::Response::text(feedOffering("1.2.0")));
        server.setRoute(QStringLiteral("/same.xml"), LocalHttpServer::Response::text(feedOffering("1.1")));
        server.setRoute(QStringLiteral("/broken.xml"), LocalHttpServer::Response::text("<rss><channel>"));
        server.setRoute(QStringLiteral("/stall.xml"), stall);

        struct State {
            QString caption;
            QString feedPath; // empty: a build without a feed
            bool check = false;
            bool waitForEnd = true;
        };
        const QList<State> states{
            {QStringLiteral("Build without a feed"), QString()},
            {QStringLiteral("Ready"), QStringLiteral("/same.xml")},
            {QStringLiteral("Checking"), QStringLiteral("/stall.xml"), true, false},
            {QStringLiteral("Update found"), QStringLiteral("/newer.xml"), true},
            {QStringLiteral("Up to date"), QStringLiteral("/same.xml"), true},
            {QStringLiteral("Check failed"), QStringLiteral("/broken.xml"), true},
        };

        GallerySheet sheet(QStringLiteral("updates"), 2);
        std::vector<std::unique_ptr<UpdateChecker>> checkers;
        std::vector<std::unique_ptr<QWidget>> views;
        for (const State &state : states) {
            UpdateChecker::Configuration configuration;
            if (!state.feedPath.isEmpty())
                configuration.feedURL = server.url(state.feedPath);
            configuration.currentVersion = QStringLiteral("1.1");
            auto checker = std::make_unique<UpdateChecker>(configuration, http, clock, defaults, nullptr);
            checker->startUpdater();
            if (state.check) {
                QSignalSpy finished(checker.get(), &UpdateChecker::checkFinished);
                checker->checkForUpdates();
                if (state.waitForEnd)
                    QVERIFY(finished.wait(5000));
            }
            for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
                auto view = std::make_unique<FormBackdrop>(scheme, new UpdaterSection(checker.get(), {}));
                view->show();
                QVERIFY(QTest::qWaitForWindowExposed(view.get()));
                QCoreApplication::processEvents();
                QCoreApplication::processEvents();
                view->adjustSize();
                if (QWidget *focused = view->focusWidget())
                    focused->clearFocus();
                sheet.add(state.caption + (scheme == ColorScheme::dark ? QStringLiteral(" (dark)")
                                                                       : QStringLiteral(" (light)")),
                          view.get());
                views.push_back(std::move(view));
            }
            checkers.push_back(std::move(checker));
        }
        for (const bool beta : {false, true}) {
            settings.setBetaUpdatesEnabled(beta);
            for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
                auto view = std::make_unique<FormBackdrop>(scheme, new BetaUpdatesToggle(settings));
                view->show();
                QVERIFY(QTest::qWaitForWindowExposed(view.get()));
                view->adjustSize();
                sheet.add(
                    QStringLiteral("Beta switch %1 (%2)")
                        .arg(beta ? QStringLiteral("on") : QStringLiteral("off"),
                             scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light")),
                    view.get());
                views.push_back(std::move(view));
            }
        }
        const QString path = sheet.write();
        QVERIFY(!path.isEmpty());
        views.clear();
        checkers.clear();
    }
};

QTEST_MAIN(UpdatesGalleryTest)
#include "tst_updatesgallery.moc"
