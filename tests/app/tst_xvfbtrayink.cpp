// Runs on a private Xvfb display: the label drawn into the tray icon keeps its contrast on a light
// and on a dark panel ("trayer --tint"), whatever the program's own theme and the desktop's scheme,
// with and without colours published by the tray, measured on the screen's pixels. Label "xvfb" in
// CTest.
#include "app/TolvaneApp.h"
#include "app/TrayItem.h"
#include "platform/net/HttpClient.h"
#include "platform/storage/UserDefaults.h"
#include "providers/MockTrafficProvider.h"
#include "settings/SettingsStore.h"
#include "support/Contrast.h"
#include "support/FakeClock.h"
#include "support/FakePositionSource.h"
#include "support/GallerySheet.h"
#include "support/XvfbSession.h"
#include "support/XvfbTestMain.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <cmath>

Q_DECLARE_METATYPE(tolvane::AppTheme)
Q_DECLARE_METATYPE(std::optional<tolvane::ColorScheme>)

using namespace tolvane;

namespace {

using test::contrast;

// Publishes the tray's colours on its manager window, as panels that have them do.
bool publishTrayForeground(const QColor &foreground)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    const auto atom = [connection](const QByteArray &name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.constData()), nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_ATOM_NONE;
        free(reply);
        return value;
    };
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, atom("_NET_SYSTEM_TRAY_S0")), nullptr);
    const xcb_window_t manager = owner ? owner->owner : XCB_WINDOW_NONE;
    free(owner);
    if (manager == XCB_WINDOW_NONE)
        return false;
    std::uint32_t values[12] = {};
    for (int i = 0; i < 12; i += 3) {
        values[i] = std::uint32_t(foreground.red()) * 257;
        values[i + 1] = std::uint32_t(foreground.green()) * 257;
        values[i + 2] = std::uint32_t(foreground.blue()) * 257;
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, manager, atom("_NET_SYSTEM_TRAY_COLORS"),
                        XCB_ATOM_CARDINAL, 32, 12, values);
    xcb_flush(connection);
    return true;
}

} // namespace

class XvfbTrayInkTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(QDir(m_dir.path()).mkpath("container"));
        qputenv("TOLVANE_CONTAINER_DIR", QFile::encodeName(m_dir.filePath("container")));
    }

    void inkFollowsThePanel_data()
    {
        QTest::addColumn<QString>("tint");
        QTest::addColumn<AppTheme>("theme");
        QTest::addColumn<QColor>("published");
        // The desktop's scheme as a portal would tell it; none: no portal (the platform's light
        // palette).
        QTest::addColumn<std::optional<ColorScheme>>("desktop");
        // No colours published: the ink reads on the ground under the icon, whatever the program's
        // theme or the desktop's scheme say.
        QTest::newRow("light panel, program dark")
            << "0xeeeeee" << AppTheme::dark << QColor() << std::optional<ColorScheme>();
        QTest::newRow("dark panel, no colours, program light")
            << "0x2b2b2b" << AppTheme::light << QColor() << std::optional<ColorScheme>();
        QTest::newRow("dark panel, no colours, desktop light")
            << "0x2b2b2b" << AppTheme::dark << QColor() << std::optional(ColorScheme::light);
        QTest::newRow("light panel, no colours, desktop dark")
            << "0xeeeeee" << AppTheme::system << QColor() << std::optional(ColorScheme::dark);
        // The dark panel publishes its light text colour, and the program set to light follows it.
        QTest::newRow("dark panel with its colours, program light")
            << "0x202020" << AppTheme::light << QColor(0xf0, 0xf0, 0xf0) << std::optional<ColorScheme>();
    }
    void inkFollowsThePanel()
    {
        QFETCH(QString, tint);
        QFETCH(AppTheme, theme);
        QFETCH(QColor, published);
        QFETCH(std::optional<ColorScheme>, desktop);

        // The tray of the row before has let go of the manager selection: the new one is the only
        // tray the program can find.
        QTRY_VERIFY_WITH_TIMEOUT(!QSystemTrayIcon::isSystemTrayAvailable(), test::kWindowWaitMs);
        QProcess trayer;
        trayer.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                                "--SetDockType", "true", "--transparent", "true", "--alpha", "0", "--tint", tint});
        QVERIFY(trayer.waitForStarted());
        QVERIFY(test::XvfbSession::waitForXdotool({"search", "--classname", "trayer"}, 15000));
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
        // The new tray takes the manager selection a moment after its window is up.
        if (published.isValid())
            QTRY_VERIFY_WITH_TIMEOUT(publishTrayForeground(published), 10000);

        test::FakeClock clock;
        UserDefaults defaults(m_dir.filePath(QStringLiteral("defaults-%1.plist").arg(tint)));
        SettingsStore settings(defaults, clock);
        settings.setHomeCoordinate(Coordinate{42.0, -83.0});
        settings.setWorkCoordinate(Coordinate{42.3, -83.2});
        settings.setTheme(theme);
        HttpClient http;
        TolvaneApp::Hooks hooks;
        hooks.engineDependencies.http = &http;
        hooks.configureDiagnostics = [](bool) {};
        hooks.makePositionSource = [] { return std::make_unique<test::FakePositionSource>(); };
        hooks.engineDependencies.clock = &clock;
        hooks.engineDependencies.providerFactory = [&clock](const SettingsStore &) {
            return std::make_shared<MockTrafficProvider>(clock);
        };
        {
            TolvaneApp app(settings, LaunchArguments{}, hooks);
            app.showScenes();
            app.viewModel().stopPolling();
            app.viewModel().applyForcedState({.currentResult = app.mockProvider().makeResult()});
            app.viewModel().updateMood();
            TrayItem *tray = app.trayItem();
            if (desktop) {
                tray->setDesktopScheme([desktop] { return *desktop; });
                tray->desktopSchemeChanged();
            }
            QCOMPARE(tray->place(), TrayItem::Place::xembed);
            if (published.isValid())
                QTRY_COMPARE_WITH_TIMEOUT(tray->panelInk().rgb(), published.rgb(), 15000);
            const QRect iconRect = test::settledTrayIconGeometry(*tray->trayIcon());
            QVERIFY2(iconRect.isValid(), "the tray never held the icon still");
            // A silent tray's ground is read from the screen once the icon holds still.
            if (!published.isValid())
                QTRY_VERIFY_WITH_TIMEOUT(tray->groundScheme().has_value(), 15000);

            // The label's ink against the panel behind the icon (its corner, where the label never
            // reaches), once the icon has drawn its label there.
            QImage shot;
            QColor panel;
            QColor ink;
            double ratio = 0;
            const auto measure = [&] {
                shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                panel = shot.pixelColor(iconRect.topLeft());
                ink = panel;
                for (int y = iconRect.top(); y <= iconRect.bottom(); ++y) {
                    for (int x = iconRect.left(); x <= iconRect.right(); ++x) {
                        const QColor pixel = shot.pixelColor(x, y);
                        if (contrast(pixel, panel) > contrast(ink, panel))
                            ink = pixel;
                    }
                }
                ratio = contrast(ink, panel);
                return ratio >= 4.5;
            };
            QTRY_VERIFY2_WITH_TIMEOUT(measure(), qPrintable(QStringLiteral("%1 on %2: %3:1")
                                                                .arg(ink.name(), panel.name())
                                                                .arg(ratio, 0, 'f', 2)),
                                      15000);
            qInfo("%s: %s on %s: %.2f:1", QTest::currentDataTag(), qPrintable(ink.name()), qPrintable(panel.name()),
                  ratio);
            QString name = QString::fromLatin1(QTest::currentDataTag()).toLower();
            name.replace(QRegularExpression(QStringLiteral("[^a-z]+")), QStringLiteral("-"));
            GallerySheet sheet(QStringLiteral("app-tray-ink-xvfb-") + name, 1);
            sheet.add(QStringLiteral("%1: %2:1").arg(QTest::currentDataTag()).arg(ratio, 0, 'f', 1),
                      shot.copy(iconRect.adjusted(-40, -4, 40, 4).intersected(shot.rect())));
            QVERIFY(!sheet.write().isEmpty());
        }
        trayer.terminate();
        QVERIFY(trayer.waitForFinished(15000));
    }

private:
    QTemporaryDir m_dir;
};

int main(int argc, char **argv)
{
    return test::runOnXvfb<XvfbTrayInkTest>(argc, argv);
}

#include "tst_xvfbtrayink.moc"
