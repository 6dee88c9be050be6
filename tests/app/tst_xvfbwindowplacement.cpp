// Runs on a private Xvfb display (a small 1000 x 700 screen) with a window manager: the program's
// windows open wholly on screen, over the window they were opened from: the feedback window over
// Settings, the Traffic Map over the window in front, or in the middle of the screen when opened
// from no window (a link). Label "xvfb" in CTest.
#include "app/SceneRegistry.h"
#include "app/Scenes.h"
#include "support/TrayTestProgram.h"
#include "support/XvfbTestMain.h"
#include "ui/kit/ViewEnvironment.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;

namespace {

constexpr int kWaitMs = 30000;

QString describe(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QRect available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The window, framed by the window manager and settled where it was put.
bool settled(QWidget *window)
{
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    QRect last;
    for (int look = 0; look < 100; ++look) {
        const QRect now = window->frameGeometry();
        if (now == last && now != window->geometry())
            return true;
        last = now;
        QTest::qWait(100);
    }
    return true; // a desktop that frames nothing
}

} // namespace

class XvfbWindowPlacementTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(QDir(m_dir.path()).mkpath("container"));
        qputenv("TOLVANE_CONTAINER_DIR", QFile::encodeName(m_dir.filePath("container")));
    }

    void windowsOpenOnScreenOverTheirOpener_data()
    {
        QTest::addColumn<QPoint>("settingsAt");
        QTest::addColumn<bool>("clamped");
        // Settings (720 x 560) reaching past the bottom-right corner of the small screen.
        QTest::newRow("Settings partly off the bottom-right corner") << QPoint(600, 420) << true;
        // Room all around: the new window sits over the middle of Settings.
        QTest::newRow("Settings in the middle") << QPoint(140, 60) << false;
    }
    void windowsOpenOnScreenOverTheirOpener()
    {
        QFETCH(QPoint, settingsAt);
        QFETCH(bool, clamped);
        test::TrayTestProgram program(m_dir.path());
        SceneRegistry &scenes = *program.app->scenes();

        QWidget *settings = scenes.open(SceneIdentifier::preferences);
        QVERIFY(settled(settings));
        settings->move(settingsAt);
        QTRY_COMPARE_WITH_TIMEOUT(settings->frameGeometry().topLeft(), settingsAt, kWaitMs);
        settings->activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), settings, kWaitMs);
        const QRect opener = settings->frameGeometry();
        const auto checkPlacement = [&](QWidget *window) {
            const QRect frame = window->frameGeometry();
            const QString where = QStringLiteral("%1 at %2, Settings at %3, screen %4")
                                      .arg(window->windowTitle(), describe(frame), describe(opener),
                                           describe(available()));
            QVERIFY2(available().contains(frame), qPrintable(where));
            QVERIFY2(frame.intersects(opener & available()), qPrintable(where));
            if (!clamped)
                QVERIFY2((frame.center() - opener.center()).manhattanLength() <= 40, qPrintable(where));
        };

        // "Send Feedback…" in Settings.
        ViewEnvironment::of(settings)->openFeedbackWindow();
        QWidget *feedback = scenes.window(SceneIdentifier::feedback);
        QVERIFY(feedback);
        QVERIFY(settled(feedback));
        checkPlacement(feedback);
        feedback->close();

        // The Traffic Map, asked for (through the popover's actions) while Settings is in front.
        settings->activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), settings, kWaitMs);
        program.app->popoverEnvironment()->openMapWindow();
        QWidget *map = scenes.window(SceneIdentifier::trafficMap);
        QVERIFY(map);
        QVERIFY(settled(map));
        checkPlacement(map);
    }

    // Opened from no window (a link, the desktop's launcher): in the middle of the screen.
    void windowFromNowhereOpensInTheMiddle()
    {
        test::TrayTestProgram program(m_dir.path());
        QWidget *map = program.app->scenes()->open(SceneIdentifier::trafficMap);
        QVERIFY(settled(map));
        const QRect frame = map->frameGeometry();
        QVERIFY2(available().contains(frame), qPrintable(describe(frame)));
        QVERIFY2((frame.center() - available().center()).manhattanLength() <= 40, qPrintable(describe(frame)));
    }

private:
    QTemporaryDir m_dir;
};

int main(int argc, char **argv)
{
    test::XvfbTestOptions options;
    options.width = 1000;
    options.height = 700;
    options.windowManager = true;
    return test::runOnXvfb<XvfbWindowPlacementTest>(argc, argv, options);
}

#include "tst_xvfbwindowplacement.moc"
