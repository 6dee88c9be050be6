// A new user's first look, on a private Xvfb display with a tray host: developer mode on the mock
// provider, a click on the real tray icon (xdotool) opens the whole popover; a click on its route
// opens the map card and the panel grows downwards. Both shots go to the gallery. Label "xvfb".
#include "app/TolvaneApp.h"
#include "app/TrayItem.h"
#include "engine/PollTrigger.h"
#include "platform/net/HttpClient.h"
#include "platform/storage/UserDefaults.h"
#include "platform/system/Clock.h"
#include "providers/MockTrafficProvider.h"
#include "settings/SettingsStore.h"
#include "support/FakePositionSource.h"
#include "support/GallerySheet.h"
#include "support/XvfbSession.h"
#include "support/XvfbTestMain.h"
#include "ui/maps/ExpandableMapView.h"
#include "ui/popover/MoodBadge.h"
#include "ui/popover/PopoverFooter.h"
#include "ui/popover/PopoverView.h"
#include "ui/popover/SingleRouteCard.h"

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

using namespace tolvane;

namespace {

void click(const QPoint &point)
{
    QCOMPARE(test::XvfbSession::run("xdotool", {"mousemove", QString::number(point.x()),
                                                QString::number(point.y()), "click", "1"}),
             0);
}

QImage shotAround(const QRect &area)
{
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    return screen.copy(area.intersected(screen.rect()));
}

} // namespace

class XvfbPopoverTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(QDir(m_dir.path()).mkpath("container"));
        qputenv("TOLVANE_CONTAINER_DIR", QFile::encodeName(m_dir.filePath("container")));
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    }

    void trayClickShowsTheWholePopover()
    {
        UserDefaults defaults(m_dir.filePath("defaults.plist"));
        SettingsStore settings(defaults, Clock::system());
        settings.setHomeCoordinate(MockTrafficProvider::samplePolyline().first());
        settings.setWorkCoordinate(MockTrafficProvider::samplePolyline().last());
        HttpClient http;
        TolvaneApp::Hooks hooks;
        hooks.engineDependencies.http = &http;
        hooks.configureDiagnostics = [](bool) {};
        hooks.makePositionSource = [] { return std::make_unique<test::FakePositionSource>(); };
        // Until developer mode starts, the engine asks a provider that never answers.
        hooks.engineDependencies.providerFactory = [](const SettingsStore &) {
            return std::make_shared<MockTrafficProvider>();
        };
        TolvaneApp app(settings, LaunchArguments{}, hooks);
        app.showScenes();

        // Developer mode, as its switch in the settings does it: the mock provider answers.
        CommuteViewModel &engine = app.viewModel();
        settings.setDeveloperModeEnabled(true);
        app.mockProvider().setAlternateRouteCount(0);
        app.mockProvider().setIncludeCongestion(true);
        engine.enableDevMode(app.mockProviderPointer());
        engine.requestPoll(PollTrigger::manual);
        QTRY_VERIFY_WITH_TIMEOUT(engine.currentResult().has_value(), 15000);

        TrayItem *tray = app.trayItem();
        QVERIFY(tray->usesTray());
        QSystemTrayIcon *icon = tray->trayIcon();
        QTRY_COMPARE(icon->toolTip(), engine.menuBarLabelText());
        const QRect iconRect = test::settledTrayIconGeometry(*icon);
        QVERIFY(iconRect.isValid());

        // The pointer rests on the icon first, as a hand would: once its tool tip shows, the icon
        // takes the pointer's events.
        QCOMPARE(
            test::XvfbSession::run("xdotool", {"mousemove", "--sync", QString::number(iconRect.center().x()),
                                               QString::number(iconRect.center().y())}),
            0);
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 15000);
        click(iconRect.center());
        QTRY_VERIFY_WITH_TIMEOUT(tray->popover() && tray->popover()->isVisible(), 15000);
        QWidget *popover = tray->popover();
        QVERIFY(QTest::qWaitForWindowExposed(popover, test::kWindowWaitMs));
        auto *view = popover->findChild<PopoverView *>();
        QVERIFY(view);
        // The whole popover: the drive time, the badge, the route, the footer with the DEV badge.
        QCOMPARE(view->model().status.kind, PopoverHeaderStatus::Kind::route);
        QVERIFY(view->badge()->isVisible());
        QVERIFY(view->singleRouteCard()->isVisible());
        QVERIFY(view->footer()->model().showsDevBadge);
        QCOMPARE(view->fitPass(), 1);
        QTRY_COMPARE(popover->height(), view->sizeHint().height());
        popover->repaint();

        GallerySheet sheet(QStringLiteral("app-tray-popover-xvfb"), 2);
        const QRect area = popover->frameGeometry().united(iconRect).adjusted(-24, -8, 24, 24);
        sheet.add(QStringLiteral("Developer mode: tray icon clicked"), shotAround(area));

        // A click on the route opens its map; the panel grows downwards, its top edge staying.
        const int top = popover->geometry().top();
        const int closedHeight = popover->height();
        SingleRouteCard *card = view->singleRouteCard();
        click(card->mapToGlobal(QPoint(card->width() / 3, 12)));
        QTRY_VERIFY_WITH_TIMEOUT(view->local().showMap, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(view->mapCard()->currentHeight(), 200.0, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(popover->height() >= closedHeight + 200, 15000);
        QCOMPARE(popover->geometry().top(), top);
        popover->repaint();
        const QRect grown = popover->frameGeometry().united(iconRect).adjusted(-24, -8, 24, 24);
        sheet.add(QStringLiteral("Route clicked: its map"), shotAround(grown));
        QVERIFY(!sheet.write().isEmpty());

        QCOMPARE(test::XvfbSession::run("xdotool", {"key", "Escape"}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!popover->isVisible(), 15000);
    }

private:
    QTemporaryDir m_dir;
};

int main(int argc, char **argv)
{
    return test::runOnXvfb<XvfbPopoverTest>(argc, argv, {.trayHost = true});
}

#include "tst_xvfbpopovergallery.moc"
