// Runs on a private Xvfb display with its own session bus and a window manager, under the hosts
// that open an item's menu on a click: Debian's Ayatana indicator service with xfce4-panel's
// indicator plugin, as XFCE, MATE and Budgie have them. The menu's first entry and a middle click
// open the popover below the panel; the panel shows the mood glyph as the icon and the drive time
// beside it, the glyph once. Label "xvfb" in CTest.
#include "app/Scenes.h"
#include "app/StatusNotifierItem.h"
#include "app/TrayItem.h"
#include "support/Contrast.h"
#include "support/GallerySheet.h"
#include "support/IndicatorService.h"
#include "support/ScreenGrab.h"
#include "support/TrayTestProgram.h"
#include "support/XfcePanel.h"
#include "support/XvfbSession.h"
#include "support/XvfbTestMain.h"
#include "ui/kit/PanelLabel.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;

namespace {

// Every wait below polls; the panel and the indicator service are slow to come up on a loaded
// machine, so the waits are long.
constexpr int kWaitMs = 30000;

// The menu the panel's plugin opened for the item: a window of the plugin's process below the panel,
// at least one entry high. Empty when none shows.
QRect pluginMenu(const QRect &panel)
{
    QString shell;
    if (test::XvfbSession::run(
            QStringLiteral("xdotool"),
            {"search", "--onlyvisible", "--classname", "wrapper-2.0", "getwindowgeometry", "--shell"}, &shell,
            5000) != 0)
        return {};
    QRect found;
    QRect window;
    for (const QString &line : shell.split(u'\n')) {
        if (line.startsWith(QStringLiteral("WINDOW="))) {
            window = QRect();
        } else if (line.startsWith(QStringLiteral("X="))) {
            window.moveLeft(line.mid(2).toInt());
        } else if (line.startsWith(QStringLiteral("Y="))) {
            window.moveTop(line.mid(2).toInt());
        } else if (line.startsWith(QStringLiteral("WIDTH="))) {
            window.setWidth(line.mid(6).toInt());
        } else if (line.startsWith(QStringLiteral("HEIGHT="))) {
            window.setHeight(line.mid(7).toInt());
            if (window.top() >= panel.bottom() - 1 && window.height() >= 20)
                found = window;
        }
    }
    return found;
}

bool xdotool(const QStringList &arguments)
{
    return test::XvfbSession::run(QStringLiteral("xdotool"), arguments) == 0;
}

bool click(const QPoint &at, int button)
{
    return xdotool(
        {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", QString::number(button)});
}

} // namespace

class XvfbIndicatorTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(test::XfcePanel::isInstalled(), "xfce4-panel is not installed (package xfce4-panel)");
        QVERIFY2(test::XfcePanel::hasPlugin(QStringLiteral("indicator")),
                 "the panel's indicator plugin is not installed (package xfce4-indicator-plugin)");
        QVERIFY2(test::IndicatorService::isInstalled(),
                 "the indicator service is not installed (package ayatana-indicator-application)");
        QVERIFY(QDir(m_dir.path()).mkpath("container"));
        qputenv("TOLVANE_CONTAINER_DIR", QFile::encodeName(m_dir.filePath("container")));
    }

    void menuAndMiddleClickOpenThePopover()
    {
        test::IndicatorService service;
        QVERIFY2(service.start(kWaitMs), qPrintable(service.error()));
        test::XfcePanel panel(m_dir.filePath("panel"), {QStringLiteral("indicator")});
        QVERIFY2(panel.start(kWaitMs), qPrintable(panel.error()));
        QRect bar;
        QTRY_VERIFY_WITH_TIMEOUT((bar = panel.geometry()).height() > 0, kWaitMs);
        // The panel reserves its edge: the screen's free area starts below it.
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::primaryScreen()->availableGeometry().top() > bar.top(),
                                 kWaitMs);
        const QImage empty = test::settledGrab(bar, kWaitMs);
        QVERIFY(!empty.isNull());

        QTemporaryDir folder;
        test::TrayTestProgram program(folder.path());
        TrayItem &tray = program.tray();
        QCOMPARE(tray.place(), TrayItem::Place::statusNotifier);
        QVERIFY(tray.hostDrawsLabels());

        // What the host holds: the drive time alone as the label, the mood glyph as the icon.
        const QString glyph = panelGlyph(program.label());
        const QString driveTime = panelDriveTime(program.label());
        QCOMPARE(driveTime, QStringLiteral("42m"));
        QTRY_VERIFY_WITH_TIMEOUT(service.shownItems().size() == 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(service.shownItems().constFirst().label, driveTime, kWaitMs);
        QVERIFY(!service.shownItems().constFirst().label.contains(glyph));
        QCOMPARE(service.shownItems().constFirst().iconName, TrayItem::symbolicIconName(glyph));
        // The tool tip keeps the whole label.
        QCOMPARE(tray.statusNotifierItem()->toolTip().title, program.label());

        // The panel draws it.
        QRect item;
        QTRY_VERIFY_WITH_TIMEOUT((item = test::differences(empty, test::grab(bar))).isValid(), kWaitMs);
        const QImage shown = test::settledGrab(bar, kWaitMs);
        item = test::differences(empty, shown);
        QVERIFY(item.isValid());
        const QPoint centre = bar.topLeft() + item.center();
        // The glyph and the drive time in the panel's own ink, read against the panel.
        const QColor panelColour = empty.pixelColor(empty.width() - 4, empty.height() / 2);
        double strongest = 0;
        for (int y = item.top(); y <= item.bottom(); ++y) {
            for (int x = item.left(); x <= item.right(); ++x)
                strongest = std::max(strongest, test::contrast(shown.pixelColor(x, y), panelColour));
        }
        qInfo("the item's ink on the indicator plugin's panel %s: %.2f:1", qPrintable(panelColour.name()),
              strongest);
        QVERIFY2(strongest >= 4.5, qPrintable(QStringLiteral("the item's ink reaches %1:1").arg(strongest)));

        GallerySheet sheet(QStringLiteral("app-indicator-xvfb"), 1);
        const QRect corner =
            QRect(qMax(0, item.left() - 60), 0, qMin(bar.width(), item.width() + 120), bar.height());
        sheet.add(QStringLiteral("xfce4-panel indicator plugin, 42m"),
                  shown.copy(corner).scaled(corner.size() * 4, Qt::KeepAspectRatio, Qt::FastTransformation));

        const auto hangsBelowTheItem = [&] {
            const QRect popover = tray.popover()->geometry();
            return popover.top() > bar.bottom() && popover.top() <= bar.bottom() + 40 &&
                   popover.left() <= centre.x() && popover.right() >= centre.x();
        };

        // A middle click opens the popover, below the panel at the item.
        QVERIFY(click(centre, 2));
        QTRY_VERIFY_WITH_TIMEOUT(tray.popover() && tray.popover()->isVisible(), kWaitMs);
        QVERIFY2(hangsBelowTheItem(),
                 qPrintable(QStringLiteral("the popover is at %1,%2 %3x%4, the item at %5,%6")
                                .arg(tray.popover()->x())
                                .arg(tray.popover()->y())
                                .arg(tray.popover()->width())
                                .arg(tray.popover()->height())
                                .arg(centre.x())
                                .arg(centre.y())));
        QVERIFY(xdotool({"key", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(!tray.popover()->isVisible(), kWaitMs);

        // The panel's click opens the menu; its first entry names what the popover shows and
        // opens it. A separator follows it.
        const DBusMenuLayoutItem layout = tray.statusNotifierItem()->menuLayout();
        QVERIFY(layout.children.size() > 2);
        const QString entryText =
            trayOpenEntryText(program.app->viewModel().menuBarText(), program.app->viewModel().direction());
        QCOMPARE(layout.children.at(0).properties.value(QStringLiteral("label")).toString(), entryText);
        QCOMPARE(layout.children.at(1).properties.value(QStringLiteral("type")).toString(),
                 QStringLiteral("separator"));
        QVERIFY(click(centre, 1));
        QRect menu;
        QTRY_VERIFY_WITH_TIMEOUT((menu = pluginMenu(bar)).isValid(), kWaitMs);
        const QImage menuShot = test::settledGrab(menu, kWaitMs);
        sheet.add(QStringLiteral("its menu: \"%1\" first").arg(entryText), menuShot);
        QVERIFY(!sheet.write().isEmpty());
        QVERIFY(!tray.popover()->isVisible());
        // The first entry sits at the menu's top, below its frame.
        QVERIFY(click(QPoint(menu.center().x(), menu.top() + 14), 1));
        QTRY_VERIFY_WITH_TIMEOUT(tray.popover()->isVisible(), kWaitMs);
        QVERIFY(hangsBelowTheItem());
        QTRY_VERIFY_WITH_TIMEOUT(!pluginMenu(bar).isValid(), kWaitMs);
    }

private:
    QTemporaryDir m_dir;
};

int main(int argc, char **argv)
{
    test::XvfbTestOptions options;
    options.windowManager = true;
    return test::runOnXvfb<XvfbIndicatorTest>(argc, argv, options);
}

#include "tst_xvfbindicator.moc"
