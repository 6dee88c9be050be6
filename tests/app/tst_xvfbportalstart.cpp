// Runs on a private Xvfb display whose session bus starts a stand-in of the desktop portal on
// demand, as a desktop's bus starts the portal: Settings and the widget program, started while no
// portal runs, ask for the colour scheme, which starts the portal, come up in its dark and follow
// its change; a portal that takes its name only after the programs are up is followed from then on.
// Measured on the screen's pixels. Label "xvfb" in CTest.
#include "app/SceneRegistry.h"
#include "app/Scenes.h"
#include "support/FakeSettingsPortal.h"
#include "support/ScreenGrab.h"
#include "support/StartedWidgetProgram.h"
#include "support/TrayTestProgram.h"
#include "support/XvfbTestMain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;

namespace {

// The portal's values: GNOME's switch moves between "default" and "prefer-dark".
constexpr uint kNoPreference = 0;
constexpr uint kPrefersDark = 1;

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kControl = QStringLiteral("app.tolvane.TestPortal");

// The folder of the services the display's bus starts on demand.
QString &servicesFolder()
{
    static QString folder;
    return folder;
}

bool portalRuns()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kPortal);
}

// Lets the bus start the stand-in, stating `colorScheme` (none: nothing to start).
bool makeStartable(std::optional<uint> colorScheme)
{
    QFile service(servicesFolder() + QStringLiteral("/org.freedesktop.portal.Desktop.service"));
    if (colorScheme) {
        if (!service.open(QIODevice::WriteOnly))
            return false;
        service.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2 %3\n")
                          .arg(kPortal, QStringLiteral(TOLVANE_TEST_PORTAL))
                          .arg(*colorScheme)
                          .toUtf8());
        service.close();
    } else if (service.exists() && !service.remove()) {
        return false;
    }
    // The bus reads its folder of services again.
    const QDBusMessage reload = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig"));
    return QDBusConnection::sessionBus().call(reload).type() == QDBusMessage::ReplyMessage;
}

// Asks the started stand-in to change its colour scheme, as the desktop's switch does.
bool changeStartedPortal(uint colorScheme)
{
    QDBusMessage change = QDBusMessage::createMethodCall(kControl, QStringLiteral("/"), kControl,
                                                         QStringLiteral("ChangeColorScheme"));
    change << colorScheme;
    return QDBusConnection::sessionBus().call(change).type() == QDBusMessage::ReplyMessage;
}

// Ends the started stand-in, if it runs, and waits until its name is free.
bool endStartedPortal()
{
    QDBusConnection::sessionBus().send(
        QDBusMessage::createMethodCall(kControl, QStringLiteral("/"), kControl, QStringLiteral("Quit")));
    return QTest::qWaitFor([] { return !portalRuns(); }, test::kWindowWaitMs);
}

} // namespace

class XvfbPortalStartTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(QDir(m_dir.path()).mkpath("container"));
        qputenv("TOLVANE_CONTAINER_DIR", QFile::encodeName(m_dir.filePath("container")));
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), test::kWindowWaitMs);
    }

    // No portal runs and none can be started as a case begins.
    void init()
    {
        QVERIFY(makeStartable(std::nullopt));
        QVERIFY(endStartedPortal());
    }

    void cleanup()
    {
        QVERIFY(makeStartable(std::nullopt));
        QVERIFY(endStartedPortal());
    }

    void widgetProgramStartsThePortal()
    {
        QVERIFY(makeStartable(kPrefersDark));
        QVERIFY(!portalRuns());
        test::StartedWidgetProgram widget(TOLVANE_WIDGET_PROGRAM);
        QVERIFY(widget.started());
        const QRect area = widget.windowArea(test::kWindowWaitMs);
        QVERIFY(!area.isEmpty());
        QString found;
        QVERIFY2(test::groundBecomes(area, test::Ground::dark, test::kWindowWaitMs, &found),
                 qPrintable(found));
        qInfo("widget with the portal started on demand: %s", qPrintable(found));
        // Its question started the portal.
        QVERIFY(portalRuns());

        QVERIFY(changeStartedPortal(kNoPreference));
        QVERIFY2(test::groundBecomes(area, test::Ground::light, test::kWindowWaitMs, &found),
                 qPrintable(found));
    }

    void settingsStartTheirPortal()
    {
        QVERIFY(makeStartable(kPrefersDark));
        QVERIFY(!portalRuns());
        test::TrayTestProgram program(m_dir.path());
        QCOMPARE(program.settings.theme(), AppTheme::system);
        QWidget *settings = program.app->scenes()->open(SceneIdentifier::preferences);
        QVERIFY(QTest::qWaitForWindowExposed(settings, test::kWindowWaitMs));
        QString found;
        QVERIFY2(
            test::groundBecomes(test::screenArea(settings), test::Ground::dark, test::kWindowWaitMs, &found),
            qPrintable(found));
        qInfo("Settings with the portal started on demand: %s", qPrintable(found));
        QVERIFY(portalRuns());

        QVERIFY(changeStartedPortal(kNoPreference));
        QVERIFY2(
            test::groundBecomes(test::screenArea(settings), test::Ground::light, test::kWindowWaitMs, &found),
            qPrintable(found));
    }

    void portalArrivingLaterIsFollowed()
    {
        // Nothing to start: both programs come up in the platform's light palette.
        test::StartedWidgetProgram widget(TOLVANE_WIDGET_PROGRAM);
        QVERIFY(widget.started());
        test::TrayTestProgram program(m_dir.path());
        QWidget *settings = program.app->scenes()->open(SceneIdentifier::preferences);
        QVERIFY(QTest::qWaitForWindowExposed(settings, test::kWindowWaitMs));
        const QRect area = widget.windowArea(test::kWindowWaitMs);
        QVERIFY(!area.isEmpty());
        QString found;
        QVERIFY2(test::groundBecomes(area, test::Ground::light, test::kWindowWaitMs, &found),
                 qPrintable(found));
        QVERIFY2(
            test::groundBecomes(test::screenArea(settings), test::Ground::light, test::kWindowWaitMs, &found),
            qPrintable(found));
        QVERIFY(!portalRuns());

        // The desktop's portal comes up late, its desktop dark.
        test::FakeSettingsPortal portal;
        portal.setColorScheme(kPrefersDark);
        QVERIFY(portal.start());
        QVERIFY2(test::groundBecomes(area, test::Ground::dark, test::kWindowWaitMs, &found),
                 qPrintable(found));
        qInfo("widget after the portal came: %s", qPrintable(found));
        QVERIFY2(
            test::groundBecomes(test::screenArea(settings), test::Ground::dark, test::kWindowWaitMs, &found),
            qPrintable(found));
        qInfo("Settings after the portal came: %s", qPrintable(found));

        portal.changeColorScheme(kNoPreference);
        QVERIFY2(test::groundBecomes(area, test::Ground::light, test::kWindowWaitMs, &found),
                 qPrintable(found));
        QVERIFY2(
            test::groundBecomes(test::screenArea(settings), test::Ground::light, test::kWindowWaitMs, &found),
            qPrintable(found));
    }

private:
    QTemporaryDir m_dir;
};

int main(int argc, char **argv)
{
    QTemporaryDir services;
    servicesFolder() = services.path();
    test::XvfbTestOptions options;
    options.trayHost = true;
    options.busServices = services.path();
    return test::runOnXvfb<XvfbPortalStartTest>(argc, argv, options);
}

#include "tst_xvfbportalstart.moc"
