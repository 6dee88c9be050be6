#include "app/TrayHostWatch.h"
#include "app/TrayIcon.h"
#include "app/TrayItem.h"
#include "ui/kit/PanelLabel.h"
#include "ui/kit/PanelPalette.h"

#include <QPainter>
#include <QtTest>

#include <cstdint>
#include <optional>
#include <vector>

using namespace tolvane;

Q_DECLARE_METATYPE(std::optional<QColor>)
Q_DECLARE_METATYPE(tolvane::ColorScheme)
Q_DECLARE_METATYPE(std::vector<std::uint32_t>)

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
        QTest::newRow("24 px at 2x") << QStringLiteral("1h25m \u203C") << 24 << 2.0;
        QTest::newRow("16 px glyph") << QStringLiteral("\u25B2") << 16 << 1.0;
    }
    void iconDrawsTheAskedSize()
    {
        QFETCH(QString, label);
        QFETCH(int, side);
        QFETCH(double, ratio);
        const QColor ink(0xee, 0xee, 0xee);
        PanelLabelStyle style;
        style.iconSize = side;
        style.devicePixelRatio = ratio;
        style.ink = ink;
        const QImage expected = renderPanelLabel(label, style);

        const QIcon icon = makeTrayIcon(label, ink);
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.actualSize(QSize(side, side)), QSize(side, side));
        const QImage asPixmap = icon.pixmap(QSize(side, side), ratio)
                                    .toImage()
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(asPixmap, expected);

        QImage painted(expected.size(), QImage::Format_ARGB32_Premultiplied);
        painted.setDevicePixelRatio(ratio);
        painted.fill(Qt::transparent);
        {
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
        const QColor onDark = PanelPalette::ink().resolved(ColorScheme::dark);
        const QColor onLight = PanelPalette::ink().resolved(ColorScheme::light);
        QTest::newRow("dark desktop") << std::optional<QColor>() << ColorScheme::dark << onDark;
        QTest::newRow("light desktop") << std::optional<QColor>() << ColorScheme::light << onLight;
        QTest::newRow("the tray's colour wins")
            << std::optional(QColor(0xf0, 0xc0, 0x10)) << ColorScheme::light << QColor(0xf0, 0xc0, 0x10);
        QTest::newRow("an invalid colour counts as none")
            << std::optional(QColor()) << ColorScheme::dark << onDark;
    }
    void ink()
    {
        QFETCH(std::optional<QColor>, published);
        QFETCH(ColorScheme, desktop);
        QFETCH(QColor, ink);
        QCOMPARE(TrayItem::panelInk(published, desktop).rgba(), ink.rgba());
    }

    void trayColorsProperty_data()
    {
        QTest::addColumn<std::vector<std::uint32_t>>("values");
        QTest::addColumn<std::optional<QColor>>("foreground");
        QTest::newRow("white foreground, then the other three colours")
            << std::vector<std::uint32_t>{0xffff, 0xffff, 0xffff, 0xffff, 0, 0, 0xffff, 0x8000, 0, 0, 0xffff, 0}
            << std::optional(QColor(255, 255, 255));
        QTest::newRow("16-bit channels to 8 bits") << std::vector<std::uint32_t>{0x1234, 0x8000, 0xfeff}
                                                   << std::optional(QColor(0x12, 0x80, 0xfe));
        QTest::newRow("out-of-range channels are clamped")
            << std::vector<std::uint32_t>{0x1ffff, 0, 0} << std::optional(QColor(255, 0, 0));
        QTest::newRow("too short") << std::vector<std::uint32_t>{0xffff, 0xffff} << std::optional<QColor>();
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
        QTest::newRow("a path is no program name") << QStringLiteral("/usr/bin/gnome-shell") << false;
        QTest::newRow("unknown") << QString() << false;
    }
    void hostsThatDrawLabels()
    {
        QFETCH(QString, program);
        QFETCH(bool, drawsLabels);
        QCOMPARE(TrayHostWatch::drawsItemLabels(program), drawsLabels);
    }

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

QTEST_MAIN(TrayPanelInkTest)
#include "tst_traypanelink.moc"
