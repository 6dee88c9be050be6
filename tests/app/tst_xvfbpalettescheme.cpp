// Runs on a private Xvfb display with no desktop portal, on a desktop whose Qt palette is dark (KDE's
// colours, read by Qt's own KDE theme): with the theme forced to Light and then back on "System",
// the windows take the desktop's dark again. Measured on the screen's pixels. Label "xvfb" in CTest.
#include "app/SceneRegistry.h"
#include "app/Scenes.h"
#include "support/ScreenGrab.h"
#include "support/TrayTestProgram.h"
#include "support/XvfbTestMain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;

namespace {

// The colours of KDE's dark scheme, in the form KDE keeps them.
const char kDarkColours[] = "[Colors:Window]\nBackgroundNormal=35,38,41\nForegroundNormal=239,240,241\n"
                            "[Colors:View]\nBackgroundNormal=27,30,32\nForegroundNormal=239,240,241\n"
                            "[Colors:Button]\nBackgroundNormal=49,54,59\nForegroundNormal=239,240,241\n"
                            "[Colors:Selection]\nBackgroundNormal=61,174,233\nForegroundNormal=255,255,255\n";

} // namespace

class XvfbPaletteSchemeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(QDir(m_dir.path()).mkpath("container"));
        qputenv("TOLVANE_CONTAINER_DIR", QFile::encodeName(m_dir.filePath("container")));
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.portal.Desktop")));
        QVERIFY2(test::isDark(QApplication::palette().color(QPalette::Window)),
                 "the platform's palette is not dark: Qt's KDE theme did not read the colours");
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), test::kWindowWaitMs);
    }

    void systemAfterForcedLightTakesTheDesktopPalette()
    {
        test::TrayTestProgram program(m_dir.path());
        program.settings.setTheme(AppTheme::light);
        QWidget *settings = program.app->scenes()->open(SceneIdentifier::preferences);
        QVERIFY(QTest::qWaitForWindowExposed(settings, test::kWindowWaitMs));
        QString found;
        QVERIFY2(
            test::groundBecomes(test::screenArea(settings), test::Ground::light, test::kWindowWaitMs, &found),
            qPrintable(found));

        program.settings.setTheme(AppTheme::system);
        QVERIFY2(
            test::groundBecomes(test::screenArea(settings), test::Ground::dark, test::kWindowWaitMs, &found),
            qPrintable(found));
        qInfo("Settings back on System: %s", qPrintable(found));
    }

private:
    QTemporaryDir m_dir;
};

int main(int argc, char **argv)
{
    // Qt takes KDE's colours as the platform's palette on a KDE desktop.
    QTemporaryDir config;
    QFile colours(config.filePath(QStringLiteral("kdeglobals")));
    if (!colours.open(QIODevice::WriteOnly) || colours.write(kDarkColours) < 0)
        return 1;
    colours.close();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    qputenv("KDE_SESSION_VERSION", "5");
    // A bus that starts no portal of the machine's.
    QTemporaryDir noServices;
    test::XvfbTestOptions options;
    options.trayHost = true;
    options.busServices = noServices.path();
    return test::runOnXvfb<XvfbPaletteSchemeTest>(argc, argv, options);
}

#include "tst_xvfbpalettescheme.moc"
