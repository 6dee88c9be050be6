/*
 * These tests pin down the rules that decide what a tray icon and its menu look like beside a
 * desktop panel: which ink a label is drawn in, how that label is rendered, what the menu entries
 * say and where a popover hangs. Most of them call a pure function with values from a table, where
 * Qt Test runs each "_data" slot first and then calls the slot of the same name once per row. The
 * icon test instead compares whole images, and the menu test builds a real tray object and reads
 * its entries back. No state is shared between the slots, so they can run singly or in any order.
 */
#include "app/Scenes.h"
#include "app/TrayHostWatch.h"
#include "app/TrayIcon.h"
#include "app/TrayItem.h"
#include "ui/kit/CompositorWatch.h"
#include "ui/kit/PanelLabel.h"
#include "ui/kit/PanelPalette.h"
#include "ui/kit/ViewEnvironment.h"

#include <QPainter>
#include <QtTest>

#include <cstdint>
#include <optional>
#include <vector>

using namespace tolvane;

// QTest::addColumn and QFETCH carry each value through QMetaType, so column types Qt does not know
// need a declaration. The macro specialises a template in the global namespace, which is why the
// names are written out in full.
Q_DECLARE_METATYPE(std::optional<QColor>)
Q_DECLARE_METATYPE(tolvane::ColorScheme)
Q_DECLARE_METATYPE(std::vector<std::uint32_t>)
Q_DECLARE_METATYPE(std::optional<tolvane::ColorScheme>)
Q_DECLARE_METATYPE(tolvane::CommuteDirection)

class TrayPanelInkTest : public QObject {
    Q_OBJECT
private slots:
    // The ink of a label drawn into the icon comes from the panel: the tray's published colour,
    // else the desktop's scheme. The program's own theme is no input at all.
    // The tray's icon is the kit's drawing of the label at the size and pixel ratio the tray asks
    // for, whether the tray takes a pixmap or has the icon paint itself.
    void iconDrawsTheAskedSize_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("side");
        QTest::addColumn<double>("ratio");
        QTest::newRow("22 px") << QStringLiteral("25m \u25CF") << 22 << 1.0;
        // At ratio 2.0 the side of 24 stays the logical size while the image holds 48 by 48
        // pixels, so this row fails if the two units are mixed up.
        QTest::newRow("24 px at 2x") << QStringLiteral("1h25m \u203C") << 24 << 2.0;
        QTest::newRow("16 px glyph") << QStringLiteral("\u25B2") << 16 << 1.0;
    }
    void iconDrawsTheAskedSize()
    {
        QFETCH(QString, label);
        QFETCH(int, side);
        QFETCH(double, ratio);
        const QColor ink(0xee, 0xee, 0xee);
        // The reference is drawn directly with the same label, side, ratio and ink, so a
        // difference below can only come from how the icon passes them on.
        PanelLabelStyle style;
        style.iconSize = side;
        style.devicePixelRatio = ratio;
        style.ink = ink;
        const QImage expected = renderPanelLabel(label, style);

        const QIcon icon = makeTrayIcon(label, ink);
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.actualSize(QSize(side, side)), QSize(side, side));
        // Image comparison takes the pixel format into account, and a pixmap may come back in
        // another one, so it is converted before it is compared.
        const QImage asPixmap = icon.pixmap(QSize(side, side), ratio)
                                    .toImage()
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(asPixmap, expected);

        // The ratio has to be set before painting: it lets the logical rectangle of 24 by 24 cover
        // all 48 by 48 pixels.
        QImage painted(expected.size(), QImage::Format_ARGB32_Premultiplied);
        painted.setDevicePixelRatio(ratio);
        // A new QImage holds uninitialised memory, and the icon is blended over whatever is there.
        painted.fill(Qt::transparent);
        {
            // The inner block ends the painter, and with it the drawing, before the image is read.
            QPainter painter(&painted);
            icon.paint(&painter, QRect(0, 0, side, side));
        }
        QCOMPARE(painted, expected);
    }

    void ink_data()
    {
        QTest::addColumn<std::optional<QColor>>("published");
        QTest::addColumn<ColorScheme>("desktop");
        QTest::addColumn<QColor>("ink");
        // The expected inks are taken from the palette, not written as numbers, so these rows
        // check the choice of scheme and survive a change of the palette's colours.
        const QColor onDark = PanelPalette::ink().resolved(ColorScheme::dark);
        const QColor onLight = PanelPalette::ink().resolved(ColorScheme::light);
        QTest::newRow("dark desktop") << std::optional<QColor>() << ColorScheme::dark << onDark;
        QTest::newRow("light desktop") << std::optional<QColor>() << ColorScheme::light << onLight;
        QTest::newRow("the tray's colour wins")
            << std::optional(QColor(0xf0, 0xc0, 0x10)) << ColorScheme::light << QColor(0xf0, 0xc0, 0x10);
        // The optional does hold a value here, so testing has_value() alone is not enough: an
        // invalid QColor reads as opaque black through rgba().
        QTest::newRow("an invalid colour counts as none")
            << std::optional(QColor()) << ColorScheme::dark << onDark;
    }
    void ink()
    {
        QFETCH(std::optional<QColor>, published);
        QFETCH(ColorScheme, desktop);
        QFETCH(QColor, ink);
        // QColor's own equality also compares the colour spec and 16-bit channels; rgba() reduces
        // both sides to the 8-bit values that matter.
        QCOMPARE(TrayItem::panelInk(published, desktop).rgba(), ink.rgba());
    }

    // A tray that publishes no colours: the ink follows the ground under the icon, before the
    // desktop's scheme; published colours still win.
    void inkOnTheGround_data()
    {
        QTest::addColumn<std::optional<QColor>>("published");
        QTest::addColumn<std::optional<ColorScheme>>("ground");
        QTest::addColumn<ColorScheme>("desktop");
        QTest::addColumn<QColor>("ink");
        const QColor onDark = PanelPalette::ink().resolved(ColorScheme::dark);
        const QColor onLight = PanelPalette::ink().resolved(ColorScheme::light);
        // In this row and the next the ground and the desktop disagree, so the result shows which
        // of the two was followed.
        QTest::newRow("dark ground, light desktop")
            << std::optional<QColor>() << std::optional(ColorScheme::dark) << ColorScheme::light << onDark;
        QTest::newRow("light ground, dark desktop")
            << std::optional<QColor>() << std::optional(ColorScheme::light) << ColorScheme::dark << onLight;
        QTest::newRow("ground not read yet: the desktop")
            << std::optional<QColor>() << std::optional<ColorScheme>() << ColorScheme::dark << onDark;
        QTest::newRow("published colours win over the ground")
            << std::optional(QColor(0xf0, 0xf0, 0xf0)) << std::optional(ColorScheme::light)
            << ColorScheme::light << QColor(0xf0, 0xf0, 0xf0);
    }
    void inkOnTheGround()
    {
        QFETCH(std::optional<QColor>, published);
        QFETCH(std::optional<ColorScheme>, ground);
        QFETCH(ColorScheme, desktop);
        QFETCH(QColor, ink);
        // The ink test leaves the third argument out; passing an empty optional, as the "not read
        // yet" row does, must likewise fall back to the desktop.
        QCOMPARE(TrayItem::panelInk(published, desktop, ground).rgba(), ink.rgba());
    }

    // Which ink reads on the pixels under the icon, and that it reads at 4.5:1 or more there.
    void schemeOfTheGround_data()
    {
        QTest::addColumn<QList<QRgb>>("ground");
        QTest::addColumn<std::optional<ColorScheme>>("scheme");
        QTest::newRow("trayer tinted 0x2b2b2b")
            << QList<QRgb>(40, qRgb(42, 42, 42)) << std::optional(ColorScheme::dark);
        QTest::newRow("trayer tinted 0xeeeeee")
            << QList<QRgb>(40, qRgb(238, 238, 238)) << std::optional(ColorScheme::light);
        // By the WCAG formula pure white reaches about 5.9:1 on this grey and pure black about
        // 3.5:1, so the ink for dark grounds is the readable one although the grey is not far from
        // the middle.
        QTest::newRow("mid grey, darker side")
            << QList<QRgb>(40, qRgb(100, 100, 100)) << std::optional(ColorScheme::dark);
        // One channel is as high as 200 and the ground still counts as dark, so the brightest
        // channel alone cannot decide.
        QTest::newRow("saturated blue panel")
            << QList<QRgb>(40, qRgb(30, 80, 200)) << std::optional(ColorScheme::dark);
        QTest::newRow("pale yellow panel")
            << QList<QRgb>(40, qRgb(250, 240, 160)) << std::optional(ColorScheme::light);
        // Forty greys from 20 to 59 plus one white pixel make 41 entries. The single outlier must
        // not tip the answer to light.
        QList<QRgb> gradient;
        for (int i = 0; i < 40; ++i)
            gradient.append(qRgb(20 + i, 20 + i, 20 + i));
        gradient.append(qRgb(255, 255, 255)); // a stray light pixel at the edge
        QTest::newRow("dark gradient with a stray pixel") << gradient << std::optional(ColorScheme::dark);
        // Without pixels there is no scheme to report, and the empty result is what panelInk takes
        // as "ground not read".
        QTest::newRow("nothing read") << QList<QRgb>() << std::optional<ColorScheme>();
    }
    void schemeOfTheGround()
    {
        QFETCH(QList<QRgb>, ground);
        QFETCH(std::optional<ColorScheme>, scheme);
        QCOMPARE(PanelPalette::schemeForGround(ground), scheme);
        // Contrast is only meaningful against one flat colour. The gradient row has 41 entries and
        // differing ends, so it is skipped, and the empty row stops at the scheme check before
        // first() could be called on an empty list.
        if (scheme && ground.size() == 40 && ground.first() == ground.last())
            QVERIFY(PanelPalette::contrast(PanelPalette::ink().resolved(*scheme),
                                           QColor::fromRgb(ground.first())) >= 4.5);
    }

    // The menu's first entry names what the popover shows.
    void openEntryText_data()
    {
        QTest::addColumn<QString>("menuBarText");
        QTest::addColumn<CommuteDirection>("direction");
        QTest::addColumn<QString>("text");
        // The text before the space is kept and the glyph dropped: "31m" plus the direction gives
        // "31m to Work".
        QTest::newRow("to work") << "31m \u25CF" << CommuteDirection::toWork << "31m to Work";
        QTest::newRow("to home, hours") << "1h5m \u203C" << CommuteDirection::toHome << "1h5m to Home";
        QTest::newRow("unknown mood") << "42m" << CommuteDirection::toWork << "42m to Work";
        // A placeholder or an empty text holds no duration, so the entry falls back to a fixed
        // wording that leaves the direction out.
        QTest::newRow("no drive time yet") << "--" << CommuteDirection::toWork << "Show Commute";
        QTest::newRow("nothing at all") << "" << CommuteDirection::toHome << "Show Commute";
    }
    void openEntryText()
    {
        QFETCH(QString, menuBarText);
        QFETCH(CommuteDirection, direction);
        QFETCH(QString, text);
        QCOMPARE(trayOpenEntryText(menuBarText, direction), text);
    }

    // The menu: the opening entry, a separator, then the entries given.
    void menuStartsWithTheOpeningEntry()
    {
        // Locals are destroyed in reverse order, so the environment and the compositor watch
        // outlive the tray that is built on them.
        ViewEnvironment environment(nullptr);
        CompositorWatch compositor;
        TrayItem tray(&environment, {}, compositor);
        tray.setOpenEntryText([] { return QStringLiteral("42m to Work"); });
        int refreshed = 0;
        // "Refresh Now" does not ask for a separator, yet one is expected on it below, so
        // menuEntries() has to add it to the first given entry. "Quit Tolvane" asks for its own
        // through the third field.
        tray.setMenuItems([&refreshed] {
            return QList<TrayMenuItem>{{QStringLiteral("Refresh Now"), [&refreshed] { ++refreshed; }},
                                       {QStringLiteral("Quit Tolvane"), {}, true}};
        });
        const QList<TrayMenuItem> entries = tray.menuEntries();
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0).text, QStringLiteral("42m to Work"));
        QVERIFY(!entries.at(0).separatorBefore);
        QVERIFY(entries.at(0).action);
        QCOMPARE(entries.at(1).text, QStringLiteral("Refresh Now"));
        QVERIFY(entries.at(1).separatorBefore);
        // Running the action shows that the callback handed in is the one that comes out, not just
        // that some callback is set.
        entries.at(1).action();
        QCOMPARE(refreshed, 1);
        QVERIFY(entries.at(2).separatorBefore);
    }

    // A popover opened without a click point hangs from the panel's edge where the pointer is.
    void panelEdgeAnchor_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QRect>("anchor");
        const QRect screen(0, 0, 1920, 1080);
        // The free area starts at row 27, so the panel covers rows 0 to 26 and the anchor is its
        // last row. Only x follows the pointer.
        QTest::newRow("top panel") << QRect(0, 27, 1920, 1053) << QPoint(1800, 40) << QRect(1800, 26, 1, 1);
        QTest::newRow("top panel, pointer far below")
            << QRect(0, 27, 1920, 1053) << QPoint(300, 900) << QRect(300, 26, 1, 1);
        QTest::newRow("bottom panel")
            << QRect(0, 0, 1920, 1040) << QPoint(1700, 1030) << QRect(1700, 1040, 1, 1);
        // The free area ends before row 27 + 1013 = 1040. The pointer at 1000 is 40 rows from that
        // edge and 973 from the top one, so the bottom panel is chosen.
        QTest::newRow("both, pointer near the bottom")
            << QRect(0, 27, 1920, 1013) << QPoint(900, 1000) << QRect(900, 1040, 1, 1);
        QTest::newRow("both, pointer near the top")
            << QRect(0, 27, 1920, 1013) << QPoint(900, 80) << QRect(900, 26, 1, 1);
        // The pointer is 700 rows from the top and 380 from the bottom, so the anchor is row 1080,
        // the first one below the screen.
        QTest::newRow("no panel: the nearer screen edge")
            << screen << QPoint(600, 700) << QRect(600, 1080, 1, 1);
        // A strip at the side does not count as a panel edge. The top is nearer, and the anchor
        // lies one row above the screen.
        QTest::newRow("a dock at the side only")
            << QRect(64, 0, 1856, 1080) << QPoint(600, 200) << QRect(600, -1, 1, 1);
        // x is held within the screen: 2500 becomes 1919, the last column of 1920.
        QTest::newRow("pointer off the screen")
            << QRect(0, 27, 1920, 1053) << QPoint(2500, 10) << QRect(1919, 26, 1, 1);
    }
    void panelEdgeAnchor()
    {
        QFETCH(QRect, available);
        QFETCH(QPoint, pointer);
        QFETCH(QRect, anchor);
        QCOMPARE(TrayItem::panelEdgeAnchor(QRect(0, 0, 1920, 1080), available, pointer), anchor);
    }

    // The values come as red, green and blue in turn, 16 bits each, and the first three are the
    // foreground. Whatever follows them is ignored.
    void trayColorsProperty_data()
    {
        QTest::addColumn<std::vector<std::uint32_t>>("values");
        QTest::addColumn<std::optional<QColor>>("foreground");
        QTest::newRow("white foreground, then the other three colours")
            << std::vector<std::uint32_t>{0xffff, 0xffff, 0xffff, 0xffff, 0, 0, 0xffff, 0x8000, 0, 0, 0xffff, 0}
            << std::optional(QColor(255, 255, 255));
        // The high byte is kept without rounding: 0xfeff becomes 0xfe, though it lies just below
        // 0xff00.
        QTest::newRow("16-bit channels to 8 bits") << std::vector<std::uint32_t>{0x1234, 0x8000, 0xfeff}
                                                   << std::optional(QColor(0x12, 0x80, 0xfe));
        // Taking the high byte of 0x1ffff directly would give 0x1ff, or 511, which no 8-bit
        // channel can hold, so the value has to be limited first.
        QTest::newRow("out-of-range channels are clamped")
            << std::vector<std::uint32_t>{0x1ffff, 0, 0} << std::optional(QColor(255, 0, 0));
        QTest::newRow("too short") << std::vector<std::uint32_t>{0xffff, 0xffff} << std::optional<QColor>();
        // data() of an empty vector may be null, so the count has to be checked before anything is
        // read.
        QTest::newRow("empty") << std::vector<std::uint32_t>{} << std::optional<QColor>();
    }
    void trayColorsProperty()
    {
        QFETCH(std::vector<std::uint32_t>, values);
        QFETCH(std::optional<QColor>, foreground);
        QCOMPARE(TrayHostWatch::foregroundFromTrayColors(values.data(), int(values.size())), foreground);
    }

    // Which StatusNotifier hosts draw an item's label, by the program that keeps the watcher.
    void hostsThatDrawLabels_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("drawsLabels");
        QTest::newRow("GNOME Shell's AppIndicator extension") << QStringLiteral("gnome-shell") << true;
        QTest::newRow("the indicator plugins of XFCE, MATE, Budgie")
            << QStringLiteral("ayatana-indicator-application-service") << true;
        QTest::newRow("the older indicator service") << QStringLiteral("indicator-application-service") << true;
        QTest::newRow("XFCE's status tray") << QStringLiteral("wrapper-2.0") << false;
        QTest::newRow("KDE Plasma") << QStringLiteral("kded6") << false;
        QTest::newRow("LXQt") << QStringLiteral("lxqt-panel") << false;
        // The name must match as a whole; a test for the ending alone would accept this path.
        QTest::newRow("a path is no program name") << QStringLiteral("/usr/bin/gnome-shell") << false;
        QTest::newRow("unknown") << QString() << false;
    }
    void hostsThatDrawLabels()
    {
        QFETCH(QString, program);
        QFETCH(bool, drawsLabels);
        QCOMPARE(TrayHostWatch::drawsItemLabels(program), drawsLabels);
    }

    // The icon name is chosen by the glyph alone, and a text that is no known glyph gets the
    // "unknown" icon instead of an empty name.
    void symbolicIconNames()
    {
        QCOMPARE(TrayItem::symbolicIconName(QStringLiteral("\u25CF")),
                 QStringLiteral("app.tolvane.Tolvane-clear-symbolic"));
        QCOMPARE(TrayItem::symbolicIconName(QStringLiteral("\u203C")),
                 QStringLiteral("app.tolvane.Tolvane-heavy-symbolic"));
        QCOMPARE(TrayItem::symbolicIconName(QStringLiteral("?")),
                 QStringLiteral("app.tolvane.Tolvane-unknown-symbolic"));
    }
};

// The macro creates the application object before any slot runs, which QPixmap needs. The moc
// output is included after the class because a Q_OBJECT class defined in a .cpp has no header for
// moc to process.
QTEST_MAIN(TrayPanelInkTest)
#include "tst_traypanelink.moc"
