// Runs on a private Xvfb display with a tray host ("trayer"): the real tray item, clicked through
// xdotool. Label "xvfb" in CTest.
#include "app/SceneRegistry.h"
#include "app/TolvaneApp.h"
#include "app/TrayItem.h"
#include "platform/net/HttpClient.h"
#include "platform/storage/UserDefaults.h"
#include "providers/MockTrafficProvider.h"
#include "settings/SettingsStore.h"
#include "support/FakeClock.h"
#include "support/FakePositionSource.h"
#include "support/GallerySheet.h"
#include "support/XvfbSession.h"
#include "support/XvfbTestMain.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

using namespace tolvane;

namespace {

// QRect::center() rounds down to a whole pixel: an icon 24 wide from x = 100 spans 100 to 123 and
// gives 111, which still lies inside it.
QPoint centre(const QRect &rect)
{
    return rect.center();
}

// Clicks the screen point with the real X pointer. (No "--sync": it waits forever when the pointer
// is there already.)
void click(const QPoint &point, int button = 1)
{
    // A failing QCOMPARE marks the test as failed but by default returns only from click(), so the
    // caller runs on to its own next check.
    QCOMPARE(
        test::XvfbSession::run("xdotool", {"mousemove", QString::number(point.x()),
                                           QString::number(point.y()), "click", QString::number(button)}),
        0);
}

} // namespace

// One test slot takes a single running program through a fixed sequence: hover, open, close in
// three ways, then the menu. Each step starts from the state the step before left, so reordering
// them changes what is tested.
class XvfbTrayTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(QDir(m_dir.path()).mkpath("container"));
        qputenv("TOLVANE_CONTAINER_DIR", QFile::encodeName(m_dir.filePath("container")));
        // The tray host is a separate process that may come up late. A failure here skips the test
        // below, which needs a tray.
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    }

    void trayIconClickOpensThePopover()
    {
        // Declared first so that it outlives the settings, the hooks and the app, which refer to
        // it. Locals are destroyed in reverse order, so the app goes before all it was given.
        test::FakeClock clock;
        UserDefaults defaults(m_dir.filePath("defaults.plist"));
        SettingsStore settings(defaults, clock);
        settings.setHomeCoordinate(Coordinate{42.0, -83.0});
        settings.setWorkCoordinate(Coordinate{42.3, -83.2});
        HttpClient http;
        TolvaneApp::Hooks hooks;
        hooks.engineDependencies.http = &http;
        hooks.configureDiagnostics = [](bool) {};
        hooks.makePositionSource = [] { return std::make_unique<test::FakePositionSource>(); };
        hooks.engineDependencies.clock = &clock;
        hooks.engineDependencies.providerFactory = [&clock](const SettingsStore &) {
            return std::make_shared<MockTrafficProvider>(clock);
        };
        TolvaneApp app(settings, LaunchArguments{}, hooks);
        app.showScenes();
        CommuteViewModel &engine = app.viewModel();
        // Polling stops before the state is forced, so that no later poll replaces the result the
        // labels are compared with.
        engine.stopPolling();
        engine.applyForcedState({.currentResult = app.mockProvider().makeResult()});
        // Follows the forced result, since the tool tip checked below has to end with the glyph of
        // the current mood.
        engine.updateMood();

        TrayItem *tray = app.trayItem();
        QVERIFY(tray->usesTray());
        QVERIFY(!tray->fallbackWindow());
        QSystemTrayIcon *icon = tray->trayIcon();
        QVERIFY(icon->isVisible());
        QTRY_COMPARE(icon->toolTip(), engine.menuBarLabelText());
        QVERIFY(icon->toolTip().endsWith(moodGlyph(engine.mood())));
        // Every later click aims at this one rectangle, so it is read only once the icon has
        // settled in the tray.
        const QRect iconRect = test::settledTrayIconGeometry(*icon);
        QVERIFY(iconRect.isValid());

        // Hovering shows the label as tool tip.
        QCOMPARE(
            test::XvfbSession::run("xdotool", {"mousemove", "--sync", QString::number(centre(iconRect).x()),
                                               QString::number(centre(iconRect).y())}),
            0);
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 15000);
        QCOMPARE(QToolTip::text(), engine.menuBarLabelText());

        // The popover was built while the program was idle after start-up; the click only shows it.
        QTRY_VERIFY(tray->popover());
        // Kept to show below that the click brings up this same widget and not a newly built one.
        QWidget *const prepared = tray->popover();
        QVERIFY(!prepared->isVisible());

        click(centre(iconRect));
        QTRY_VERIFY_WITH_TIMEOUT(tray->popover() && tray->popover()->isVisible(), 15000);
        QWidget *popover = tray->popover();
        QCOMPARE(popover, prepared);
        QVERIFY(popover->windowFlags().testFlag(Qt::FramelessWindowHint));
        // Beside the icon, on the screen.
        QVERIFY(QGuiApplication::primaryScreen()->geometry().contains(popover->frameGeometry()));
        // With an icon from y = 0 and 32 high, bottom() is 31, so the popover's top may be at most
        // 70.
        QVERIFY(qAbs(popover->geometry().top() - iconRect.bottom()) < 40);

        QVERIFY(QTest::qWaitForWindowExposed(popover, test::kWindowWaitMs));
        popover->repaint();
        // Window 0 grabs the whole screen, so the picture holds the tray around the icon as well
        // as the popover.
        QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QRect area = popover->frameGeometry().united(iconRect).adjusted(-24, -8, 24, 24);
        GallerySheet sheet(QStringLiteral("app-tray-xvfb"), 1);
        // The margins can reach past the screen: an icon at y = 0 puts the area's top at -8.
        // Clipping to the shot keeps copy() from padding the picture with empty pixels.
        sheet.add(QStringLiteral("Tray icon clicked: the popover"), shot.copy(area.intersected(shot.rect())));

        // A second click on the icon closes it again; Escape too, and a click beside it. Each
        // keeps its X window for the next opening.
        const WId xWindow = popover->internalWinId();
        // internalWinId() gives 0 where there is no native window, while winId() would create one.
        // That makes it fit to show that closing keeps the window.
        QVERIFY(xWindow);
        click(centre(iconRect));
        QTRY_VERIFY_WITH_TIMEOUT(!popover->isVisible(), 15000);
        QCOMPARE(popover->internalWinId(), xWindow);
        // Past the guard that keeps the closing click from reopening.
        QTRY_VERIFY_WITH_TIMEOUT(!tray->closedJustNow(), 15000);
        click(centre(iconRect));
        QTRY_VERIFY_WITH_TIMEOUT(popover->isVisible(), 15000);
        QCOMPARE(popover->internalWinId(), xWindow);
        QCOMPARE(test::XvfbSession::run("xdotool", {"key", "Escape"}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!popover->isVisible(), 15000);
        QCOMPARE(popover->internalWinId(), xWindow);
        QTRY_VERIFY_WITH_TIMEOUT(!tray->closedJustNow(), 15000);
        click(centre(iconRect));
        QTRY_VERIFY_WITH_TIMEOUT(popover->isVisible(), 15000);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QRect opened = popover->frameGeometry();
        // Picks the half of the screen away from the popover. On a screen 1280 wide, a popover
        // centred at x = 1000 gives x = 10, and one centred at 300 gives 1269.
        const QPoint beside(opened.center().x() < screen.center().x() ? screen.right() - 10 : screen.left() + 10,
                            screen.center().y());
        // On the popover the click would not count as outside, and on the icon it would repeat the
        // earlier check.
        QVERIFY(!opened.contains(beside) && !iconRect.contains(beside));
        click(beside);
        QTRY_VERIFY_WITH_TIMEOUT(!popover->isVisible(), 15000);
        QCOMPARE(popover->internalWinId(), xWindow);

        // The right click shows the menu.
        click(centre(iconRect), 3);
        QTRY_VERIFY_WITH_TIMEOUT(tray->menu()->isVisible(), 15000);
        QVERIFY(!tray->menu()->actions().isEmpty());
        QVERIFY(QTest::qWaitForWindowExposed(tray->menu(), test::kWindowWaitMs));
        tray->menu()->repaint();
        // A fresh grab, as the first shot was taken with the popover open.
        QImage menuShot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QRect menuArea = tray->menu()->geometry().united(iconRect).adjusted(-24, -8, 24, 24);
        sheet.add(QStringLiteral("Right click: the menu"),
                  menuShot.copy(menuArea.intersected(menuShot.rect())));
        QCOMPARE(test::XvfbSession::run("xdotool", {"key", "Escape"}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!tray->menu()->isVisible(), 15000);
        // Reached only when every check above has passed, since a failing one returns from the
        // test first.
        QVERIFY(!sheet.write().isEmpty());
    }

private:
    // Lives as long as the test object, so the container folder and the defaults file outlast the
    // app that is run on them.
    QTemporaryDir m_dir;
};

int main(int argc, char **argv)
{
    // Asks for the tray host that initTestCase() waits for; the other options keep their defaults.
    return test::runOnXvfb<XvfbTrayTest>(argc, argv, {.trayHost = true});
}

#include "tst_xvfbtraygallery.moc"
