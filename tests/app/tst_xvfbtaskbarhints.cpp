// Runs on a private Xvfb display with its own session bus and a window manager, under xfce4-panel
// with its task list: with "Show icon in taskbar" off the program's windows have no button there
// (nor in pagers), with it on each has one. Label "xvfb" in CTest.
#include "app/SceneRegistry.h"
#include "app/Scenes.h"
#include "app/TrayItem.h"
#include "support/ScreenGrab.h"
#include "support/TrayTestProgram.h"
#include "support/XfcePanel.h"
#include "support/XvfbSession.h"
#include "support/XvfbTestMain.h"
#include "ui/kit/TaskbarHints.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;

namespace {

// Every wait below polls; the panel is slow to come up on a loaded machine.
constexpr int kWaitMs = 30000;

// The window states the window manager keeps for the window.
QString windowStates(QWidget *window)
{
    QString output;
    test::XvfbSession::run(QStringLiteral("xprop"),
                           {"-id", QString::number(window->winId()), "_NET_WM_STATE"}, &output, 5000);
    return output;
}

} // namespace

class XvfbTaskbarHintsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(test::XfcePanel::isInstalled(), "xfce4-panel is not installed (package xfce4-panel)");
        QVERIFY(QDir(m_dir.path()).mkpath("container"));
        qputenv("TOLVANE_CONTAINER_DIR", QFile::encodeName(m_dir.filePath("container")));
    }

    void taskListFollowsTheSetting()
    {
        test::XfcePanel panel(m_dir.filePath("panel"),
                              {QStringLiteral("tasklist"), QStringLiteral("systray")});
        QVERIFY2(panel.start(kWaitMs), qPrintable(panel.error()));
        QRect bar;
        QTRY_VERIFY_WITH_TIMEOUT((bar = panel.geometry()).height() > 0, kWaitMs);

        const QImage bare = test::settledGrab(bar, kWaitMs);
        QVERIFY(!bare.isNull());

        QTemporaryDir folder;
        test::TrayTestProgram program(folder.path());
        QTRY_COMPARE_WITH_TIMEOUT(program.tray().place(), TrayItem::Place::statusNotifier, kWaitMs);
        QVERIFY(!program.settings.showDockIcon());
        // The panel with the program's item and no window at all.
        QTRY_VERIFY_WITH_TIMEOUT(test::grab(bar) != bare, kWaitMs);
        const QImage empty = test::settledGrab(bar, kWaitMs);
        QVERIFY(!empty.isNull());

        SceneRegistry &scenes = *program.app->scenes();
        QWidget *settings = scenes.open(SceneIdentifier::preferences);
        QWidget *map = scenes.open(SceneIdentifier::trafficMap);
        QVERIFY(QTest::qWaitForWindowExposed(settings, kWaitMs));
        QVERIFY(QTest::qWaitForWindowExposed(map, kWaitMs));
        QVERIFY(skipsTaskbar(settings));
        QTRY_VERIFY_WITH_TIMEOUT(
            windowStates(settings).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(windowStates(map).contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER")),
                                 kWaitMs);

        // An ordinary window opened after them gets its button; once it closes the task list is
        // empty again, so neither of the program's windows ever had one.
        {
            QWidget reference;
            reference.setWindowTitle(QStringLiteral("Reference"));
            reference.resize(300, 200);
            reference.show();
            QVERIFY(QTest::qWaitForWindowExposed(&reference, kWaitMs));
            QTRY_VERIFY_WITH_TIMEOUT(test::grab(bar) != empty, kWaitMs);
        }
        QTRY_VERIFY_WITH_TIMEOUT(test::grab(bar) == empty, kWaitMs);
        QVERIFY(settings->isVisible() && map->isVisible());

        // On: each window shows as an ordinary one, with its button.
        program.settings.setShowDockIcon(true);
        QTRY_VERIFY_WITH_TIMEOUT(settings->isVisible() && map->isVisible(), kWaitMs);
        QVERIFY(!skipsTaskbar(settings));
        QTRY_VERIFY_WITH_TIMEOUT(!windowStates(settings).contains(QStringLiteral("SKIP_TASKBAR")), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(test::grab(bar) != empty, kWaitMs);
        const QImage both = test::settledGrab(bar, kWaitMs);
        map->close();
        QTRY_VERIFY_WITH_TIMEOUT(test::grab(bar) != both, kWaitMs);
        const QImage settingsAlone = test::settledGrab(bar, kWaitMs);
        QVERIFY(settingsAlone != empty);
        settings->close();
        QTRY_VERIFY_WITH_TIMEOUT(test::grab(bar) == empty, kWaitMs);

        // Off again, on a window already on screen: it leaves the task list at once.
        QWidget *again = scenes.open(SceneIdentifier::preferences);
        QVERIFY(QTest::qWaitForWindowExposed(again, kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(test::grab(bar) != empty, kWaitMs);
        program.settings.setShowDockIcon(false);
        QTRY_VERIFY_WITH_TIMEOUT(test::grab(bar) == empty, kWaitMs);
        QVERIFY(again->isVisible());
    }

private:
    QTemporaryDir m_dir;
};

int main(int argc, char **argv)
{
    test::XvfbTestOptions options;
    options.windowManager = true;
    return test::runOnXvfb<XvfbTaskbarHintsTest>(argc, argv, options);
}

#include "tst_xvfbtaskbarhints.moc"
