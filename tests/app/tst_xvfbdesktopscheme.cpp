// Runs on a private Xvfb display with a tray host and a stand-in of the desktop portal on the
// display's session bus: with the theme on "System", the desktop switching between light and dark
// (the portal's "color-scheme" changing) redraws every open window in the new scheme at once:
// Settings, the Traffic Map with its card and buttons, the popover shown and the popover prepared;
// the widget program starts dark under a dark desktop and turns light with it. Measured on the
// screen's pixels. Label "xvfb" in CTest.
#include "app/SceneRegistry.h"
#include "app/Scenes.h"
#include "app/TrayItem.h"
#include "support/Contrast.h"
#include "support/DrawnTextContrast.h"
#include "support/FakeSettingsPortal.h"
#include "support/GallerySheet.h"
#include "support/ScreenGrab.h"
#include "support/StartedWidgetProgram.h"
#include "support/TrayTestProgram.h"
#include "support/XvfbSession.h"
#include "support/XvfbTestMain.h"
#include "ui/maps/DetachedMapView.h"
#include "ui/maps/MapSummaryCard.h"
#include "ui/popover/HeroTimeView.h"
#include "ui/preferences/PreferencesView.h"
#include "ui/preferences/TrafficPane.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;

namespace {

// The portal's values: GNOME's switch moves between "default" and "prefer-dark".
constexpr uint kNoPreference = 0;
constexpr uint kPrefersDark = 1;

// The strongest contrast any pixel of `image` has against its ground: what the eye gets from the
// stems of the text drawn there.
double inkContrast(const QImage &image)
{
    const QColor ground = test::commonestColor(image);
    double best = 1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, test::contrast(QColor::fromRgb(image.pixel(x, y)), ground));
    }
    return best;
}

// The parts of the program's windows whose ground is looked at.
struct Part {
    QString name;
    QPointer<QWidget> widget;
};

// Every part is drawn on a ground of `dark` and the drive time reads on it; what was found, for
// the failure message.
bool allIn(const QList<Part> &parts, const QWidget *driveTime, bool dark, QString *found)
{
    found->clear();
    bool all = true;
    for (const Part &part : parts) {
        if (!part.widget || !part.widget->isVisible()) {
            *found += part.name + QStringLiteral(" not shown; ");
            all = false;
            continue;
        }
        const QColor ground = test::commonestColor(test::grab(test::screenArea(part.widget)));
        *found += QStringLiteral("%1 %2; ").arg(part.name, ground.name());
        all = all && test::isDark(ground) == dark;
    }
    const double ratio = inkContrast(test::grab(test::screenArea(driveTime)));
    *found += QStringLiteral("drive time %1:1").arg(ratio, 0, 'f', 2);
    return all && ratio >= 4.5;
}

// Every text the windows draw, measured against what is drawn around it: a text left in the other
// scheme's ink fails.
QStringList unreadTexts(const QList<QWidget *> &windows)
{
    QStringList failures;
    for (QWidget *window : windows) {
        for (const QString &failure : test::contrastFailures(test::measureDrawnTexts(window)))
            failures.append(window->windowTitle() + QStringLiteral(": ") + failure);
    }
    return failures;
}

// The same for every pane of Settings, each shown in turn (a pane is made as it is shown, in the
// scheme in effect then). The pane shown before is shown again.
QStringList unreadPanes(PreferencesView *preferences, QWidget *settings)
{
    const std::optional<SettingsPane> shown = preferences->selection();
    QStringList failures;
    for (const SettingsPane pane : SettingsPanes::alwaysVisible()) {
        preferences->select(pane);
        QCoreApplication::processEvents();
        for (const QString &failure : test::contrastFailures(test::measureDrawnTexts(settings)))
            failures.append(SettingsPanes::title(pane) + QStringLiteral(": ") + failure);
    }
    preferences->select(shown);
    return failures;
}

} // namespace

class XvfbDesktopSchemeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(QDir(m_dir.path()).mkpath("container"));
        qputenv("TOLVANE_CONTAINER_DIR", QFile::encodeName(m_dir.filePath("container")));
        QVERIFY2(m_portal.start(), "the portal stand-in did not take its name on the bus");
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), test::kWindowWaitMs);
    }

    void openWindowsFollowTheDesktop()
    {
        m_portal.setColorScheme(kNoPreference);
        test::TrayTestProgram program(m_dir.path());
        QCOMPARE(program.settings.theme(), AppTheme::system);
        QTRY_VERIFY_WITH_TIMEOUT(program.tray().usesTray(), test::kWindowWaitMs);

        // Side by side, the popover at the tray in the top right corner.
        SceneRegistry &scenes = *program.app->scenes();
        QWidget *settings = scenes.open(SceneIdentifier::preferences);
        settings->move(0, 40);
        QWidget *map = scenes.open(SceneIdentifier::trafficMap);
        map->move(0, settings->frameGeometry().bottom() + 20);
        QVERIFY(QTest::qWaitForWindowExposed(settings, test::kWindowWaitMs));
        QVERIFY(QTest::qWaitForWindowExposed(map, test::kWindowWaitMs));

        // Settings with a sheet open over it.
        auto *preferences = settings->findChild<PreferencesView *>();
        QVERIFY(preferences);
        QPointer<QWidget> sheet;
        const auto openSheet = [&] {
            preferences->select(SettingsPane::traffic);
            // The pane made for it, once shown (the one shown before may still wait for its deletion).
            TrafficPane *traffic = nullptr;
            const bool shown = QTest::qWaitFor([&] {
                for (TrafficPane *pane : settings->findChildren<TrafficPane *>()) {
                    if (pane->isVisible())
                        traffic = pane;
                }
                return traffic != nullptr;
            });
            if (!shown)
                return false;
            traffic->openThresholds();
            sheet = traffic->thresholdSheet();
            return sheet && QTest::qWaitForWindowExposed(sheet, test::kWindowWaitMs) &&
                   QTest::qWaitForWindowActive(sheet, test::kWindowWaitMs);
        };
        QVERIFY(openSheet());

        // The popover last: a modal sheet's opening puts popups away.
        program.tray().openPopover();
        QTRY_VERIFY_WITH_TIMEOUT(program.tray().popover() && program.tray().popover()->isVisible(),
                                 test::kWindowWaitMs);
        QWidget *popover = program.tray().popover();
        QVERIFY(QTest::qWaitForWindowExposed(popover, test::kWindowWaitMs));
        QVERIFY(!popover->frameGeometry().intersects(settings->frameGeometry()));
        QVERIFY(!popover->frameGeometry().intersects(map->frameGeometry()));

        auto *card = map->findChild<MapSummaryCard *>();
        auto *buttons = map->findChild<MapCircleButton *>();
        auto *hero = popover->findChild<HeroTimeView *>();
        QVERIFY(card && buttons && hero);
        const auto windows = [&] { return QList<QWidget *>{settings, sheet, map, popover}; };
        const auto parts = [&] {
            return QList<Part>{{QStringLiteral("Settings"), settings},
                               {QStringLiteral("Settings sheet"), sheet},
                               {QStringLiteral("Traffic Map card"), card},
                               {QStringLiteral("Traffic Map buttons"), buttons->parentWidget()},
                               {QStringLiteral("popover"), popover}};
        };
        QString found;
        GallerySheet shots(QStringLiteral("app-desktop-scheme-xvfb"), 3);
        const auto shoot = [&](const QString &when) {
            for (const auto &[name, window] : {std::pair{QStringLiteral("Settings"), settings},
                                               std::pair{QStringLiteral("Traffic Map"), map},
                                               std::pair{QStringLiteral("Popover"), popover}})
                shots.add(QStringLiteral("%1: %2").arg(name, when), test::grab(window->frameGeometry()));
        };

        QTRY_VERIFY2_WITH_TIMEOUT(allIn(parts(), hero, false, &found), qPrintable(found),
                                  test::kWindowWaitMs);
        qInfo("light: %s", qPrintable(found));
        QStringList unread = unreadTexts(windows());
        QVERIFY2(unread.isEmpty(), qPrintable(unread.join(u'\n')));
        shoot(QStringLiteral("light"));

        // The desktop turns dark with every window open.
        m_portal.changeColorScheme(kPrefersDark);
        QTRY_VERIFY2_WITH_TIMEOUT(allIn(parts(), hero, true, &found), qPrintable(found), test::kWindowWaitMs);
        qInfo("dark: %s", qPrintable(found));
        unread = unreadTexts(windows());
        QVERIFY2(unread.isEmpty(), qPrintable(unread.join(u'\n')));
        shoot(QStringLiteral("dark"));
        // Every pane made now (the sheet goes with its pane).
        unread = unreadPanes(preferences, settings);
        QVERIFY2(unread.isEmpty(), qPrintable(unread.join(u'\n')));

        // Back to light with the sheet open again and the popover put away (prepared, not shown):
        // it opens light.
        QVERIFY(openSheet());
        if (popover->isVisible())
            program.tray().togglePopover();
        QTRY_VERIFY_WITH_TIMEOUT(!popover->isVisible(), test::kWindowWaitMs);
        m_portal.changeColorScheme(kNoPreference);
        QTRY_VERIFY_WITH_TIMEOUT(!test::isDark(test::commonestColor(test::grab(test::screenArea(card)))),
                                 test::kWindowWaitMs);
        // Once a click could no longer be the one that closed it.
        QTRY_VERIFY_WITH_TIMEOUT(!program.tray().closedJustNow(), test::kWindowWaitMs);
        program.tray().openPopover();
        QTRY_VERIFY_WITH_TIMEOUT(popover->isVisible(), test::kWindowWaitMs);
        QVERIFY(QTest::qWaitForWindowExposed(popover, test::kWindowWaitMs));
        QTRY_VERIFY2_WITH_TIMEOUT(allIn(parts(), hero, false, &found), qPrintable(found),
                                  test::kWindowWaitMs);
        qInfo("light again: %s", qPrintable(found));
        unread = unreadTexts(windows()) + unreadPanes(preferences, settings);
        QVERIFY2(unread.isEmpty(), qPrintable(unread.join(u'\n')));
        shoot(QStringLiteral("light again"));
        QVERIFY(!shots.write().isEmpty());
    }

    void widgetProgramFollowsTheDesktop()
    {
        m_portal.setColorScheme(kPrefersDark);
        test::StartedWidgetProgram widget(TOLVANE_WIDGET_PROGRAM);
        QVERIFY(widget.started());
        const QRect area = widget.windowArea(test::kWindowWaitMs);
        QVERIFY(!area.isEmpty());

        GallerySheet sheet(QStringLiteral("widget-desktop-scheme-xvfb"), 2);
        QColor ground;
        QTRY_VERIFY2_WITH_TIMEOUT(test::isDark(ground = test::commonestColor(test::grab(area))),
                                  qPrintable(ground.name()), test::kWindowWaitMs);
        sheet.add(QStringLiteral("desktop dark at start"), test::grab(area));

        m_portal.changeColorScheme(kNoPreference);
        QTRY_VERIFY2_WITH_TIMEOUT(!test::isDark(ground = test::commonestColor(test::grab(area))),
                                  qPrintable(ground.name()), test::kWindowWaitMs);
        sheet.add(QStringLiteral("desktop light"), test::grab(area));
        QVERIFY(!sheet.write().isEmpty());
    }

private:
    QTemporaryDir m_dir;
    test::FakeSettingsPortal m_portal;
};

int main(int argc, char **argv)
{
    test::XvfbTestOptions options;
    options.width = 1600;
    options.height = 1200;
    options.trayHost = true;
    return test::runOnXvfb<XvfbDesktopSchemeTest>(argc, argv, options);
}

#include "tst_xvfbdesktopscheme.moc"
