// Runs on a private Xvfb display (a small 1000 x 700 screen) with a window manager: the program's
// windows open wholly on screen, over the window they were opened from: the feedback window over
// Settings, the Traffic Map over the window in front, or in the middle of the screen when opened
// from no window (a link). Label "xvfb" in CTest.
#include "app/SceneRegistry.h"
#include "app/Scenes.h"
#include "support/TrayTestProgram.h"
#include "support/SettledWindow.h"
#include "support/XvfbTestMain.h"
#include "ui/kit/ViewEnvironment.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;

namespace {

QRect available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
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
        QVERIFY(test::settledWindow(settings));
        settings->move(settingsAt);
        QTRY_COMPARE_WITH_TIMEOUT(settings->frameGeometry().topLeft(), settingsAt, test::kWindowWaitMs);
        settings->activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), settings, test::kWindowWaitMs);
        const QRect opener = settings->frameGeometry();
        const auto checkPlacement = [&](QWidget *window) {
            const QRect frame = window->frameGeometry();
            const QString where = QStringLiteral("%1 at %2, Settings at %3, screen %4")
                                      .arg(window->windowTitle(), test::describeRect(frame), test::describeRect(opener),
                                           test::describeRect(available()));
            QVERIFY2(available().contains(frame), qPrintable(where));
            QVERIFY2(frame.intersects(opener & available()), qPrintable(where));
            if (!clamped)
                QVERIFY2((frame.center() - opener.center()).manhattanLength() <= 40, qPrintable(where));
        };

        // "Send Feedback…" in Settings.
        ViewEnvironment::of(settings)->openFeedbackWindow();
        QWidget *feedback = scenes.window(SceneIdentifier::feedback);
        QVERIFY(feedback);
        QVERIFY(test::settledWindow(feedback));
        checkPlacement(feedback);
        feedback->close();

        // The Traffic Map, asked for (through the popover's actions) while Settings is in front.
        settings->activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), settings, test::kWindowWaitMs);
        program.app->popoverEnvironment()->openMapWindow();
        QWidget *map = scenes.window(SceneIdentifier::trafficMap);
        QVERIFY(map);
        QVERIFY(test::settledWindow(map));
        checkPlacement(map);
    }

    // Opened from no window (a link, the desktop's launcher): in the middle of the screen.
    void windowFromNowhereOpensInTheMiddle()
    {
        test::TrayTestProgram program(m_dir.path());
        QWidget *map = program.app->scenes()->open(SceneIdentifier::trafficMap);
        QVERIFY(test::settledWindow(map));
        const QRect frame = map->frameGeometry();
        QVERIFY2(available().contains(frame), qPrintable(test::describeRect(frame)));
        QVERIFY2((frame.center() - available().center()).manhattanLength() <= 40, qPrintable(test::describeRect(frame)));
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
