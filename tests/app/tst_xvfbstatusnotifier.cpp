// Runs on a private Xvfb display with its own session bus: the tray item as a StatusNotifierItem
// under a fake watcher and host, and following trays that come and go. Label "xvfb" in CTest.
#include "app/SceneRegistry.h"
#include "app/Scenes.h"
#include "app/StatusNotifierItem.h"
#include "app/TolvaneApp.h"
#include "app/TrayItem.h"
#include "diagnostics/FeedbackDelivery.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/TrayTestProgram.h"
#include "support/XvfbSession.h"
#include "support/XvfbTestMain.h"
#include "ui/kit/Animation.h"
#include "ui/kit/PanelLabel.h"
#include "ui/popover/QuickSettingsActions.h"
#include "ui/popover/QuickSettingsPresenter.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QVariantAnimation>
#include <QtTest>

using namespace tolvane;

namespace {

using Program = test::TrayTestProgram;

QStringList expectedMenu(const CommuteViewModel &engine)
{
    // First the entry that opens the popover, set apart.
    QStringList labels = {trayOpenEntryText(engine.menuBarText(), engine.direction())};
    // As the tray builds it: the direction on show, and feedback only where the build can send it.
    for (const QuickSettingsEntry &entry : presentQuickSettings(shownDirection(engine), engine.directionOverride(),
                                                                FeedbackDelivery::isAvailable())) {
        if (entry.separatorBefore && !labels.isEmpty())
            labels.append(QStringLiteral("-"));
        labels.append(entry.label);
    }
    return labels;
}

} // namespace

class XvfbStatusNotifierTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(QDir(m_dir.path()).mkpath("container"));
        qputenv("TOLVANE_CONTAINER_DIR", QFile::encodeName(m_dir.filePath("container")));
    }

    // Started before the panel: the window stands in, then the item joins the watcher that comes
    // up, with the label as text, the glyph as icon, the quick settings as menu.
    void startedBeforeThePanel()
    {
        QTemporaryDir folder;
        Program program(folder.path());
        TrayItem &tray = program.tray();
        QCOMPARE(tray.place(), TrayItem::Place::window);
        QVERIFY(tray.fallbackWindow() && tray.fallbackWindow()->isVisible());
        // A host that draws labels, as GNOME Shell's extension.
        tray.setHostDrawsLabels([] { return true; });

        test::FakeStatusNotifierWatcher watcher;
        QVERIFY(watcher.start());
        QTRY_COMPARE_WITH_TIMEOUT(watcher.items().size(), 1, 10000);
        QTRY_COMPARE(tray.place(), TrayItem::Place::statusNotifier);
        QVERIFY(!tray.fallbackWindow());
        QVERIFY(!tray.trayIcon());

        // The label as the host reads it (the drive time: the glyph is the icon), the tool tip
        // (the whole label), the glyph icon.
        QCOMPARE(watcher.itemProperty("XAyatanaLabel").toString(), QStringLiteral("42m"));
        QVERIFY(program.label().startsWith(QStringLiteral("42m ")));
        QVERIFY(!watcher.itemProperty("XAyatanaLabelGuide").toString().isEmpty());
        QCOMPARE(tray.statusNotifierItem()->toolTip().title, program.label());
        QCOMPARE(watcher.itemProperty("Status").toString(), QStringLiteral("Active"));
        const QString iconName = watcher.itemProperty("IconName").toString();
        QVERIFY(iconName.endsWith(QStringLiteral("-symbolic")));
        QVERIFY(QFileInfo::exists(watcher.itemProperty("IconThemePath").toString() + u'/' + iconName + ".svg"));
        QVERIFY(!tray.statusNotifierItem()->iconPixmaps().isEmpty());

        // A new label is announced with the label signal.
        program.showMinutes(75);
        QTRY_VERIFY(watcher.announcedLabels().contains(QStringLiteral("1h15m")));
        QVERIFY(program.label().startsWith(QStringLiteral("1h15m ")));
        QCOMPARE(watcher.itemProperty("XAyatanaLabel").toString(), QStringLiteral("1h15m"));
        // While the island shows the drive time, the item shows the glyph alone; its tool tip
        // keeps the drive time.
        program.app->viewModel().applyForcedState({.notchActive = true});
        QTRY_COMPARE(watcher.itemProperty("XAyatanaLabel").toString(), QString());
        QCOMPARE(tray.statusNotifierItem()->toolTip().title, program.app->viewModel().menuBarText());
        QVERIFY(tray.statusNotifierItem()->toolTip().title.startsWith(QStringLiteral("1h15m ")));
        program.app->viewModel().applyForcedState({.notchActive = false});
        QTRY_COMPARE(watcher.itemProperty("XAyatanaLabel").toString(), QStringLiteral("1h15m"));

        // A click opens the popover; another closes it.
        QVERIFY(watcher.activate(300, 10));
        QTRY_VERIFY(tray.popover() && tray.popover()->isVisible());
        tray.popover()->close();
        QTRY_VERIFY(!tray.popover()->isVisible());

        // A middle click that says nothing of where: the popover hangs from the screen's top edge
        // (no panel reserves an edge here) where the pointer is, never in the middle of the screen.
        QVERIFY(test::XvfbSession::run(QStringLiteral("xdotool"), {"mousemove", "700", "300"}) == 0);
        QTRY_COMPARE(QCursor::pos(), QPoint(700, 300));
        // The guard against the closing click reopening it is a time since the close: its passing
        // is the condition.
        QTest::qWait(TrayItem::kReopenGuardMs + 100);
        QVERIFY(watcher.secondaryActivateWithoutPoint());
        QTRY_VERIFY(tray.popover()->isVisible());
        QVERIFY2(
            tray.popover()->geometry().top() < 20 && tray.popover()->geometry().left() <= 700 &&
                tray.popover()->geometry().right() >= 700,
            qPrintable(
                QStringLiteral("the popover is at %1,%2").arg(tray.popover()->x()).arg(tray.popover()->y())));
        tray.popover()->close();
        QTRY_VERIFY(!tray.popover()->isVisible());

        // The menu's first entry opens it too.
        QTest::qWait(TrayItem::kReopenGuardMs + 100);
        QVERIFY(watcher.clickMenuEntry(watcher.menuLabels().constFirst()));
        QTRY_VERIFY(tray.popover()->isVisible());
        QVERIFY(tray.popover()->geometry().top() < 20);
        tray.popover()->close();
        QTRY_VERIFY(!tray.popover()->isVisible());

        // The menu holds the quick settings; its entries act.
        QCOMPARE(watcher.menuLabels(), expectedMenu(program.app->viewModel()));
        QString preferences;
        QString direction;
        for (const QuickSettingsEntry &entry : presentQuickSettings(program.app->viewModel().direction(),
                                                                    program.app->viewModel().directionOverride())) {
            if (entry.item == QuickSettingsItem::preferences)
                preferences = entry.label;
            if (entry.item == QuickSettingsItem::direction)
                direction = entry.label;
        }
        QVERIFY(watcher.clickMenuEntry(preferences));
        QTRY_VERIFY(program.app->scenes()->hasVisibleWindow());
        // Hosts built on libdbusmenu (XFCE, MATE) send their clicks as a group.
        QVERIFY(!program.app->viewModel().directionOverride());
        QVERIFY(watcher.clickMenuEntry(direction, true));
        QTRY_VERIFY(program.app->viewModel().directionOverride().has_value());
    }

    // The icon a host shows: the glyph beside the label where the host draws labels, else the label
    // drawn into the icon, so the drive time shows either way. 42 and 75 minutes share a glyph.
    void iconFollowsTheHost_data()
    {
        QTest::addColumn<bool>("drawsLabels");
        QTest::newRow("host draws labels") << true;
        QTest::newRow("host draws none") << false;
    }
    void iconFollowsTheHost()
    {
        QFETCH(bool, drawsLabels);
        QTemporaryDir folder;
        Program program(folder.path());
        TrayItem &tray = program.tray();
        tray.setHostDrawsLabels([drawsLabels] { return drawsLabels; });
        test::FakeStatusNotifierWatcher watcher;
        QVERIFY(watcher.start());
        QTRY_COMPARE_WITH_TIMEOUT(watcher.items().size(), 1, 10000);
        QCOMPARE(tray.hostDrawsLabels(), drawsLabels);
        QCOMPARE(watcher.itemProperty("XAyatanaLabel").toString(), panelDriveTime(program.label()));
        // Hosts prefer an icon name to pixmaps: a name only where the glyph alone is meant.
        QCOMPARE(watcher.itemProperty("IconName").toString().isEmpty(), !drawsLabels);

        // The pixmaps in the panels' icon sizes, as the host reads them.
        const SniIconPixmapList before = tray.statusNotifierItem()->iconPixmaps();
        QList<int> sizes;
        for (const SniIconPixmap &pixmap : before) {
            QCOMPARE(pixmap.height, pixmap.width);
            QCOMPARE(pixmap.bytes.size(), qsizetype(pixmap.width) * pixmap.height * 4);
            sizes.append(pixmap.width);
        }
        QCOMPARE(sizes, QList<int>(std::begin(TrayItem::kStatusNotifierIconSizes),
                                   std::end(TrayItem::kStatusNotifierIconSizes)));

        // A new drive time with the same glyph: a new icon only where the label is in it, and the
        // glyph icon is the one drawn before, not drawn again.
        QSignalSpy newIcons(tray.statusNotifierItem(), &StatusNotifierItem::iconChanged);
        const QString glyph = panelGlyph(program.label());
        program.showMinutes(75);
        QTRY_COMPARE(watcher.itemProperty("XAyatanaLabel").toString(), panelDriveTime(program.label()));
        QCOMPARE(panelGlyph(program.label()), glyph);
        QCOMPARE(newIcons.size(), drawsLabels ? 0 : 1);
        const SniIconPixmapList after = tray.statusNotifierItem()->iconPixmaps();
        QCOMPARE(after.size(), before.size());
        bool same = true;
        bool sameBuffers = true;
        for (qsizetype i = 0; i < after.size(); ++i) {
            same = same && after[i].bytes == before[i].bytes;
            sameBuffers = sameBuffers && after[i].bytes.constData() == before[i].bytes.constData();
        }
        QCOMPARE(same, drawsLabels);
        QCOMPARE(sameBuffers, drawsLabels);
    }

    // A glyph that comes back (the mood changed and changed back) is announced each time it
    // changes, and its pixmaps are the ones drawn when it first showed.
    void aGlyphThatComesBackIsNotDrawnAgain()
    {
        QTemporaryDir folder;
        Program program(folder.path());
        TrayItem &tray = program.tray();
        tray.setHostDrawsLabels([] { return true; });
        program.app->mockProvider().setNormalTimeMinutes(40);
        program.showMinutes(42);
        test::FakeStatusNotifierWatcher watcher;
        QVERIFY(watcher.start());
        QTRY_COMPARE_WITH_TIMEOUT(watcher.items().size(), 1, 10000);
        const QString firstName = watcher.itemProperty("IconName").toString();
        const SniIconPixmapList first = tray.statusNotifierItem()->iconPixmaps();
        QSignalSpy newIcons(tray.statusNotifierItem(), &StatusNotifierItem::iconChanged);

        // Far over the usual time: another mood, another glyph; then back.
        const QString firstGlyph = panelGlyph(program.label());
        program.showMinutes(95);
        QVERIFY(panelGlyph(program.label()) != firstGlyph);
        QTRY_VERIFY(watcher.itemProperty("IconName").toString() != firstName);
        QCOMPARE(newIcons.size(), 1);
        const SniIconPixmapList other = tray.statusNotifierItem()->iconPixmaps();
        QVERIFY(!other.isEmpty() && other.constFirst().bytes != first.constFirst().bytes);

        program.showMinutes(42);
        QCOMPARE(panelGlyph(program.label()), firstGlyph);
        QTRY_COMPARE(watcher.itemProperty("IconName").toString(), firstName);
        QCOMPARE(newIcons.size(), 2);
        const SniIconPixmapList again = tray.statusNotifierItem()->iconPixmaps();
        QCOMPARE(again.size(), first.size());
        for (qsizetype i = 0; i < again.size(); ++i)
            QVERIFY(again[i].bytes.constData() == first[i].bytes.constData());
    }

    // The popover kept ready while closed takes a new drive time and mood without animating
    // unseen (each frame would wake the program); open, the same change animates.
    void aClosedPopoverAnimatesNothing()
    {
        Animation::setEnabled(true);
        const auto restore = qScopeGuard([] { Animation::setEnabled(false); });
        QTemporaryDir folder;
        test::FakeStatusNotifierWatcher watcher;
        QVERIFY(watcher.start());
        Program program(folder.path());
        TrayItem &tray = program.tray();
        QTRY_COMPARE(tray.place(), TrayItem::Place::statusNotifier);
        tray.preparePopover();
        QVERIFY(tray.popover() && !tray.popover()->isVisible());
        const auto running = [&tray] {
            int count = 0;
            for (const QVariantAnimation *animation : tray.popover()->findChildren<QVariantAnimation *>())
                count += animation->state() == QAbstractAnimation::Running ? 1 : 0;
            return count;
        };
        QTRY_COMPARE(running(), 0);
        program.app->mockProvider().setNormalTimeMinutes(40);
        program.showMinutes(95);
        QCoreApplication::processEvents();
        QCOMPARE(running(), 0);

        tray.openPopover();
        QTRY_VERIFY(tray.popover()->isVisible());
        program.showMinutes(42);
        QVERIFY(running() > 0);
        tray.popover()->close();
    }

    // A panel that restarts gets the item again; when every tray is gone the window stands in.
    void followsTheWatcher()
    {
        QTemporaryDir folder;
        test::FakeStatusNotifierWatcher first;
        QVERIFY(first.start());
        Program program(folder.path());
        TrayItem &tray = program.tray();
        QCOMPARE(tray.place(), TrayItem::Place::statusNotifier);
        QTRY_COMPARE(first.items().size(), 1);
        QVERIFY(!tray.fallbackWindow());

        first.stop();
        test::FakeStatusNotifierWatcher second;
        QVERIFY(second.start());
        QTRY_COMPARE_WITH_TIMEOUT(second.items().size(), 1, 10000);
        QCOMPARE(second.itemProperty("XAyatanaLabel").toString(), panelDriveTime(program.label()));
        QCOMPARE(tray.place(), TrayItem::Place::statusNotifier);
        QVERIFY(!tray.fallbackWindow());

        second.stop();
        QTRY_VERIFY_WITH_TIMEOUT(tray.fallbackWindow() && tray.fallbackWindow()->isVisible(),
                                 TrayItem::kTrayGoneGraceMs + 5000);
        QCOMPARE(tray.place(), TrayItem::Place::window);
    }

    // Any program on the session bus may call the item. Calls from another connection (as another
    // program makes them) naming a million entries, a property an entry lacks, an entry or a scroll
    // direction the item does not have, or overlong names, each get their error at once; and the
    // menu is laid out no more often than the calls that may ask for it.
    void everyCallFromTheBusIsAnsweredAtOnce()
    {
        test::FakeStatusNotifierWatcher watcher;
        QVERIFY(watcher.start());
        StatusNotifierItem item(QDBusConnection::sessionBus());
        int layouts = 0;
        item.setMenuItems([&layouts] {
            ++layouts;
            return QList<TrayMenuItem>{{QStringLiteral("Open"), {}, false},
                                       {QStringLiteral("Quit"), {}, true}};
        });
        QVERIFY(item.registerWithWatcher());

        QDBusConnection other =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
        QVERIFY(other.isConnected());
        QVERIFY(other.baseService() != QDBusConnection::sessionBus().baseService());
        const auto call = [&](const QString &path, const QString &interface, const QString &method,
                              const QVariantList &arguments) {
            QDBusMessage message =
                QDBusMessage::createMethodCall(item.serviceName(), path, interface, method);
            message.setArguments(arguments);
            const QDBusPendingCall pending = other.asyncCall(message, 20000);
            QDBusPendingCallWatcher waiting(pending);
            QSignalSpy finished(&waiting, &QDBusPendingCallWatcher::finished);
            if (!waiting.isFinished())
                finished.wait(30000);
            return waiting.reply();
        };
        const QString menu = QStringLiteral("com.canonical.dbusmenu");
        const auto menuCall = [&](const QString &method, const QVariantList &arguments) {
            return call(StatusNotifierItem::kMenuPath, menu, method, arguments);
        };
        const auto isError = [](const QDBusMessage &reply, const char *name) {
            return reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == QLatin1String(name);
        };
        const char *limits = "org.freedesktop.DBus.Error.LimitsExceeded";
        const char *invalid = "org.freedesktop.DBus.Error.InvalidArgs";

        QCOMPARE(menuCall(QStringLiteral("GetLayout"), {0, -1, QStringList()}).type(),
                 QDBusMessage::ReplyMessage);
        const int laidOut = layouts;

        // A million entries: refused unread.
        const QList<int> million(1'000'000, 0);
        QVERIFY(
            isError(menuCall(QStringLiteral("AboutToShowGroup"), {QVariant::fromValue(million)}), limits));
        QVERIFY(isError(
            menuCall(QStringLiteral("GetGroupProperties"), {QVariant::fromValue(million), QStringList()}),
            limits));
        QCOMPARE(layouts, laidOut);
        // As many as allowed, every one naming the menu: laid out once. Unknown entries are named back.
        const QList<int> most(StatusNotifierItem::kMostMenuIdsPerCall, 0);
        QCOMPARE(menuCall(QStringLiteral("AboutToShowGroup"), {QVariant::fromValue(most)}).type(),
                 QDBusMessage::ReplyMessage);
        QCOMPARE(layouts, laidOut + 1);
        const QDBusMessage partly =
            menuCall(QStringLiteral("AboutToShowGroup"), {QVariant::fromValue(QList<int>{1, 4242})});
        QCOMPARE(partly.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(qdbus_cast<QList<int>>(partly.arguments().value(1)), QList<int>{4242});
        QVERIFY(isError(menuCall(QStringLiteral("AboutToShowGroup"), {QVariant::fromValue(QList<int>{4242})}),
                        invalid));
        QVERIFY(isError(menuCall(QStringLiteral("AboutToShow"), {4242}), invalid));

        // Properties: one the entry has, one it lacks, an entry that is not there, an overlong name.
        const QDBusMessage label = menuCall(QStringLiteral("GetProperty"), {1, QStringLiteral("label")});
        QCOMPARE(label.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(qdbus_cast<QDBusVariant>(label.arguments().value(0)).variant().toString(),
                 QStringLiteral("Open"));
        QVERIFY(isError(menuCall(QStringLiteral("GetProperty"), {1, QStringLiteral("no-such-property")}),
                        invalid));
        QVERIFY(isError(menuCall(QStringLiteral("GetProperty"), {4242, QStringLiteral("label")}), invalid));
        QVERIFY(isError(menuCall(QStringLiteral("GetProperty"), {1, QString(100'000, u'x')}), invalid));
        QVERIFY(isError(
            menuCall(QStringLiteral("GetLayout"), {0, -1, QStringList(1000, QStringLiteral("label"))}),
            limits));
        QVERIFY(isError(menuCall(QStringLiteral("GetLayout"), {4242, -1, QStringList()}), invalid));

        // Events for entries that are not there, or with overlong names, act on nothing.
        const QVariant data = QVariant::fromValue(QDBusVariant(QVariant(0)));
        QVERIFY(
            isError(menuCall(QStringLiteral("Event"), {4242, QStringLiteral("clicked"), data, 0u}), invalid));
        QVERIFY(isError(menuCall(QStringLiteral("Event"), {1, QString(100'000, u'x'), data, 0u}), invalid));
        QCOMPARE(menuCall(QStringLiteral("Event"), {0, QStringLiteral("opened"), data, 0u}).type(),
                 QDBusMessage::ReplyMessage);

        // The item's own interface: a scroll in a direction that is none.
        const QString sni = QStringLiteral("org.kde.StatusNotifierItem");
        QVERIFY(isError(call(StatusNotifierItem::kItemPath, sni, QStringLiteral("Scroll"),
                             {1, QStringLiteral("sideways")}),
                        invalid));
        QCOMPARE(call(StatusNotifierItem::kItemPath, sni, QStringLiteral("Scroll"),
                      {1, QStringLiteral("vertical")})
                     .type(),
                 QDBusMessage::ReplyMessage);
        QDBusConnection::disconnectFromBus(QStringLiteral("other"));
    }

    // Without a watcher, an XEmbed tray that appears later takes the item, and the window closes.
    void xembedTrayAppearsLater()
    {
        QTemporaryDir folder;
        Program program(folder.path());
        TrayItem &tray = program.tray();
        QCOMPARE(tray.place(), TrayItem::Place::window);

        QProcess trayer;
        trayer.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                                "--SetDockType", "true", "--transparent", "false"});
        QVERIFY(trayer.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(tray.place(), TrayItem::Place::xembed, 15000);
        QVERIFY(!tray.fallbackWindow());
        QVERIFY(tray.trayIcon() && tray.trayIcon()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(test::settledTrayIconGeometry(*tray.trayIcon()).isValid(), 15000);

        trayer.terminate();
        QVERIFY(trayer.waitForFinished(15000));
        QTRY_VERIFY_WITH_TIMEOUT(tray.fallbackWindow() && tray.fallbackWindow()->isVisible(),
                                 TrayItem::kTrayGoneGraceMs + 5000);
        QCOMPARE(tray.place(), TrayItem::Place::window);
    }

private:
    QTemporaryDir m_dir;
};

int main(int argc, char **argv)
{
    return test::runOnXvfb<XvfbStatusNotifierTest>(argc, argv);
}

#include "tst_xvfbstatusnotifier.moc"
