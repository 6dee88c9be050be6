// Runs on a private Xvfb display with its own session bus and a window manager, under a real
// StatusNotifierItem host: Debian's xfce4-panel with its status tray. The item shows in the panel,
// the panel's own click and menu reach the program, and a program started before the panel moves
// into it once it is up. Label "xvfb" in CTest.
#include "app/SceneRegistry.h"
#include "app/StatusNotifierItem.h"
#include "app/TrayItem.h"
#include "support/Contrast.h"
#include "support/GallerySheet.h"
#include "support/ScreenGrab.h"
#include "support/TrayTestProgram.h"
#include "support/XfcePanel.h"
#include "support/XvfbSession.h"
#include "support/XvfbTestMain.h"
#include "ui/kit/PanelLabel.h"
#include "ui/popover/QuickSettingsPresenter.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>

using namespace tolvane;

namespace {

// Every wait below polls; none needs more than this on a slow machine.
constexpr int kWaitMs = 30000;

using test::contrast;

// Whether the program's item (and no other) is registered at the panel's watcher.
bool registeredAlone(const test::XfcePanel &panel, const StatusNotifierItem *item)
{
    const QStringList items = panel.registeredItems();
    return item && items.size() == 1 &&
           (items.first() == item->serviceName() ||
            items.first().startsWith(item->serviceName() + StatusNotifierItem::kItemPath));
}

// Whether a window of the panel's plugins shows below the panel, tall enough for `entries` menu
// entries: the menu the panel opened for an item (its tool tips are one line high).
bool pluginMenuShows(const QRect &panel, int entries)
{
    QString shell;
    if (test::XvfbSession::run(QStringLiteral("xdotool"),
                               {"search", "--onlyvisible", "--classname", "wrapper-2.0", "getwindowgeometry",
                                "--shell"},
                               &shell, 5000) != 0)
        return false;
    int top = -1;
    for (const QString &line : shell.split(u'\n')) {
        if (line.startsWith(QStringLiteral("WINDOW=")))
            top = -1;
        else if (line.startsWith(QStringLiteral("Y=")))
            top = line.mid(2).toInt();
        else if (line.startsWith(QStringLiteral("HEIGHT=")) && top >= panel.bottom() - 1 &&
                 line.mid(7).toInt() >= entries * 16)
            return true;
    }
    return false;
}

// Whether another client holds the keyboard, as a menu that is up does: a grab of our own is then
// refused (one that succeeds is let go at once).
bool keyboardHeldElsewhere()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_grab_keyboard_reply_t *reply = xcb_grab_keyboard_reply(
        connection,
        xcb_grab_keyboard(connection, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool held = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        xcb_flush(connection);
    }
    std::free(reply);
    return held;
}

bool xdotool(const QStringList &arguments)
{
    return test::XvfbSession::run(QStringLiteral("xdotool"), arguments) == 0;
}

} // namespace

class XvfbXfcePanelTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(test::XfcePanel::isInstalled(), "xfce4-panel is not installed (package xfce4-panel)");
        QVERIFY(QDir(m_dir.path()).mkpath("container"));
        qputenv("TOLVANE_CONTAINER_DIR", QFile::encodeName(m_dir.filePath("container")));
    }

    // The item shows in the running panel; the panel's click opens the popover below the panel,
    // and the panel's menu for it holds the quick settings, which act.
    void itemShowsInThePanel()
    {
        test::XfcePanel panel(m_dir.filePath("panel"));
        QVERIFY2(panel.start(kWaitMs), qPrintable(panel.error()));
        QRect bar;
        QTRY_VERIFY_WITH_TIMEOUT((bar = panel.geometry()).height() > 0, kWaitMs);
        const QImage empty = test::settledGrab(bar, kWaitMs);
        QVERIFY(!empty.isNull());

        QTemporaryDir folder;
        test::TrayTestProgram program(folder.path());
        TrayItem &tray = program.tray();
        QCOMPARE(tray.place(), TrayItem::Place::statusNotifier);
        QVERIFY(!tray.fallbackWindow());
        QTRY_VERIFY_WITH_TIMEOUT(registeredAlone(panel, tray.statusNotifierItem()), kWaitMs);

        // The panel draws it: its pixels change where the item went, in ink that stands out from
        // the panel (the glyph, never dark on the dark panel).
        QRect item;
        QTRY_VERIFY_WITH_TIMEOUT((item = test::differences(empty, test::grab(bar))).isValid(), kWaitMs);
        const QImage shown = test::settledGrab(bar, kWaitMs);
        item = test::differences(empty, shown);
        QVERIFY(item.isValid());
        QVERIFY2(item.width() >= 8 && item.height() >= 8, qPrintable(QStringLiteral("the item takes %1x%2 px")
                                                                       .arg(item.width())
                                                                       .arg(item.height())));
        const QColor panelColour = empty.pixelColor(empty.width() - 4, empty.height() / 2);
        double strongest = 0;
        for (int y = item.top(); y <= item.bottom(); ++y) {
            for (int x = item.left(); x <= item.right(); ++x)
                strongest = std::max(strongest, contrast(shown.pixelColor(x, y), panelColour));
        }
        qInfo("the item's ink on the status tray's panel %s: %.2f:1", qPrintable(panelColour.name()),
              strongest);
        QVERIFY2(strongest >= 3.0, qPrintable(QStringLiteral("the item's ink reaches %1:1").arg(strongest)));

        // The status tray draws no labels: the drive time is drawn into the icon, so a new drive
        // time with the same mood glyph changes the panel's pixels.
        QVERIFY(!tray.hostDrawsLabels());
        const QString glyph = panelGlyph(program.label());
        program.showMinutes(75);
        QCOMPARE(panelGlyph(program.label()), glyph);
        QTRY_VERIFY_WITH_TIMEOUT(test::differences(shown, test::grab(bar)).isValid(), kWaitMs);
        const QImage later = test::settledGrab(bar, kWaitMs);
        QVERIFY(test::differences(shown, later).isValid());

        GallerySheet sheet(QStringLiteral("app-xfcepanel-xvfb"), 2);
        const QRect corner = QRect(0, 0, qMin(bar.width(), item.right() + 40), bar.height());
        sheet.add(QStringLiteral("xfce4-panel, 42m"),
                  shown.copy(corner).scaled(corner.size() * 4, Qt::KeepAspectRatio, Qt::FastTransformation));
        sheet.add(QStringLiteral("xfce4-panel, 1h15m"),
                  later.copy(corner).scaled(corner.size() * 4, Qt::KeepAspectRatio, Qt::FastTransformation));
        QVERIFY(!sheet.write().isEmpty());

        // A click on the item, as a user makes it: the popover opens below the panel.
        const QPoint centre = bar.topLeft() + item.center();
        QVERIFY(xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"}));
        QTRY_VERIFY_WITH_TIMEOUT(tray.popover() && tray.popover()->isVisible(), kWaitMs);
        QVERIFY2(tray.popover()->geometry().top() > bar.bottom(),
                 qPrintable(QStringLiteral("the popover's top is at %1, the panel ends at %2")
                                .arg(tray.popover()->geometry().top())
                                .arg(bar.bottom())));
        // Another click on the item closes it, and it stays closed.
        QVERIFY(xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"}));
        QTRY_VERIFY_WITH_TIMEOUT(!tray.popover()->isVisible(), kWaitMs);
        // Longer than the program's guard against a click that closes the popover opening it again.
        QTest::qWait(600);
        QVERIFY(!tray.popover()->isVisible());

        // The panel's own menu for the item: the entry that opens the popover, then the quick
        // settings. The keyboard walks to "Settings…".
        QVERIFY(!program.app->scenes()->hasVisibleWindow());
        const QList<QuickSettingsEntry> entries = presentQuickSettings(program.app->viewModel().direction(),
                                                                       program.app->viewModel().directionOverride());
        QVERIFY(xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "3"}));
        // The menu is up with its entries and holds the keyboard, on two looks in a row (the panel
        // builds it in steps, and may build it again when the entries come anew).
        int looksUp = 0;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         looksUp = pluginMenuShows(bar, int(entries.size()) + 1) && keyboardHeldElsewhere()
                                       ? looksUp + 1
                                       : 0;
                         return looksUp >= 2;
                     },
                     kWaitMs),
                 "the panel's menu for the item never stayed up with the keyboard");
        // The first entry opens the popover; the quick settings follow it.
        int steps = 1;
        for (const QuickSettingsEntry &entry : entries) {
            ++steps;
            if (entry.item == QuickSettingsItem::preferences)
                break;
        }
        QStringList keys = {QStringLiteral("key")};
        for (int step = 0; step < steps; ++step)
            keys.append(QStringLiteral("Down"));
        keys.append(QStringLiteral("Return"));
        QVERIFY(xdotool(keys));
        QTRY_VERIFY_WITH_TIMEOUT(program.app->scenes()->hasVisibleWindow(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!pluginMenuShows(bar, int(entries.size()) + 1), kWaitMs);
    }

    // Started before the panel, as at a login where autostarted programs win the race: the window
    // stands in, then the item joins the panel once it is up and the window closes.
    void startedBeforeThePanel()
    {
        QTemporaryDir folder;
        test::TrayTestProgram program(folder.path());
        TrayItem &tray = program.tray();
        QCOMPARE(tray.place(), TrayItem::Place::window);
        QVERIFY(tray.fallbackWindow());
        QVERIFY(QTest::qWaitForWindowExposed(tray.fallbackWindow(), kWaitMs));

        test::XfcePanel panel(m_dir.filePath("panel"));
        QVERIFY2(panel.start(kWaitMs), qPrintable(panel.error()));
        QTRY_COMPARE_WITH_TIMEOUT(tray.place(), TrayItem::Place::statusNotifier, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(registeredAlone(panel, tray.statusNotifierItem()), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!tray.fallbackWindow(), kWaitMs);
        QVERIFY(!tray.trayIcon());
        QCOMPARE(tray.statusNotifierItem()->label(), panelDriveTime(program.label()));
    }

private:
    QTemporaryDir m_dir;
};

int main(int argc, char **argv)
{
    test::XvfbTestOptions options;
    options.windowManager = true;
    return test::runOnXvfb<XvfbXfcePanelTest>(argc, argv, options);
}

#include "tst_xvfbxfcepanel.moc"
