/*
 * Holds a hand-kept list of symbol names against SymbolCatalogue in both directions: each listed
 * name must have a file that draws in the asked colour, and each catalogue name must be listed. A
 * symbol added to or removed from one side therefore has to change on the other as well. The other
 * tests cover unknown names, stroke weight, translucent colours and icons for standard widgets.
 */
#include "ui/kit/SymbolCatalogue.h"

#include <QFile>
#include <QPainter>
#include <QtTest>

using namespace tolvane;

namespace {

// Every symbol name the views, the widget and the forms draw.
const QStringList &usedSymbolNames()
{
    // Built on the first call and shared afterwards, so callers get a reference that stays valid.
    static const QStringList names = {
        // incident types
        "bolt.trianglebadge.exclamationmark", "slowmo", "wrench.and.screwdriver", "car.side",
        "arrow.triangle.merge", "xmark.circle", "exclamationmark.triangle", "cloud.bolt.rain", "calendar",
        // popover header, footer, status wording, quick settings
        "building.2", "house", "binoculars", "cloud.bolt", "key.slash", "hourglass", "mappin.slash",
        "icloud.slash", "hammer", "ellipsis.circle", "arrow.triangle.swap", "location", "arrow.clockwise",
        "gearshape.2", "exclamationmark.bubble",
        // route list, cards, maps and the map window
        "arrow.triangle.turn.up.right.circle", "arrow.up.left.and.arrow.down.right", "map",
        "location.viewfinder", "exclamationmark.triangle.fill", "building.2.fill", "house.fill",
        // preferences
        "location.fill", "checkmark.circle.fill", "checkmark", "mappin.and.ellipse", "clock.fill", "car.fill",
        "gearshape.fill", "hand.raised.fill", "hammer.fill", "map.fill", "bolt.fill", "key.fill",
        // consent prompt and feedback form
        "hand.wave.fill", "exclamationmark.bubble.fill", "exclamationmark.circle", "lock.shield",
        "wifi.exclamationmark", "paperplane.fill"};
    return names;
}

// Counts any alpha above zero, faint fringes included, so a result of 0 proves that nothing at all
// was drawn.
int inkedPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

} // namespace

class KitSymbolsTest : public QObject {
    Q_OBJECT
private slots:
    void everyUsedNameHasAFile_data()
    {
        QTest::addColumn<QString>("name");
        // newRow copies its tag, so the temporary text from qPrintable may go away. The name
        // doubles as the tag and shows which symbol failed.
        for (const QString &name : usedSymbolNames())
            QTest::newRow(qPrintable(name)) << name;
    }
    void everyUsedNameHasAFile()
    {
        QFETCH(QString, name);
        const auto path = SymbolCatalogue::resourcePath(name);
        // QVERIFY2 returns from the test when it fails, so `*path` below is reached only with a
        // value.
        QVERIFY2(path.has_value(), "no icon file for this symbol name");
        // The file is in the linked resources and draws something in the asked colour.
        const QImage image = SymbolCatalogue::image(name, 20, QColor(255, 0, 0), QFont::Normal, 2.0);
        QVERIFY(QFile::exists(*path));
        QVERIFY(!image.isNull());
        QCOMPARE(image.devicePixelRatio(), 2.0);
        QVERIFY(inkedPixels(image) > 20);
        bool onlyRed = true;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                // Transparent pixels show no colour and are skipped; up to 2 of green or blue is
                // allowed for rounding.
                if (qAlpha(pixel) > 0 && (qGreen(pixel) > 2 || qBlue(pixel) > 2))
                    onlyRed = false;
            }
        QVERIFY2(onlyRed, "the icon is not tinted");
    }

    void everyCatalogueEntryIsUsed()
    {
        // The reverse check: a catalogue entry that nobody listed fails here.
        for (const QString &name : SymbolCatalogue::names())
            QVERIFY2(usedSymbolNames().contains(name), qPrintable(name));
    }

    void unknownNameDrawsNothing()
    {
        QVERIFY(!SymbolCatalogue::contains(QStringLiteral("car.fill.unknown")));
        // Lookup is case-sensitive: "house" is a known name, "House" is not.
        QVERIFY(!SymbolCatalogue::resourcePath(QStringLiteral("House")));
        QVERIFY(SymbolCatalogue::image(QStringLiteral("nope"), 12, QColor(0, 0, 0)).isNull());
        QImage canvas(16, 16, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(0);
        QPainter painter(&canvas);
        // For an unknown name paint returns false and leaves the canvas as it was, which the pixel
        // count below confirms.
        QVERIFY(
            !SymbolCatalogue::paint(painter, QRectF(0, 0, 16, 16), QStringLiteral("nope"), QColor(0, 0, 0)));
        painter.end();
        QCOMPARE(inkedPixels(canvas), 0);
    }

    void weightThickensOutlineStrokes()
    {
        QVERIFY(SymbolCatalogue::strokeWidth(QFont::Bold) > SymbolCatalogue::strokeWidth(QFont::Normal));
        const QColor black(0, 0, 0);
        const int light =
            inkedPixels(SymbolCatalogue::image(QStringLiteral("house"), 40, black, QFont::Light));
        const int bold = inkedPixels(SymbolCatalogue::image(QStringLiteral("house"), 40, black, QFont::Bold));
        // Bold must ink over a fifth more: if light inks 500 pixels, bold needs more than 600.
        QVERIFY2(bold > light * 1.2, qPrintable(QStringLiteral("%1 vs %2").arg(bold).arg(light)));
    }

    void translucentTintKeepsItsOpacity()
    {
        // A filled symbol has fully covered pixels, whose alpha should be close to the colour's
        // 128. Laying the colour down twice would give about 192, and ignoring its alpha 255; both
        // fall outside the limits.
        const QImage image = SymbolCatalogue::image(QStringLiteral("house.fill"), 20, QColor(0, 0, 255, 128));
        int strongest = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                strongest = std::max(strongest, qAlpha(image.pixel(x, y)));
        QVERIFY2(strongest > 110 && strongest < 140, qPrintable(QString::number(strongest)));
    }

    void iconForStandardWidgets()
    {
        const QIcon icon = SymbolCatalogue::icon(QStringLiteral("gearshape.2"), 12, QColor(0, 0, 0));
        QVERIFY(!icon.isNull());
        // An unknown name gives a null icon, which callers can test for.
        QVERIFY(SymbolCatalogue::icon(QStringLiteral("nope"), 12, QColor(0, 0, 0)).isNull());
    }
};

QTEST_MAIN(KitSymbolsTest)
#include "tst_kitsymbols.moc"
