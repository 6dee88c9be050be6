/*
 * Checks the store pictures at two levels: the copy and the layout arithmetic on their own, then
 * whole frames composed from files. The arithmetic tests feed image sizes to the layout functions
 * and compare rectangles on a 2880 x 1800 canvas. The composing tests fill a temporary folder with
 * single-coloured images under the file names the composer looks for, run it, and read pixels
 * where each image should land, so a colour tells which input was drawn there. composeAll writes
 * its frames into the folder it reads from and returns the names of those it made.
 */
#include "support/GallerySheet.h"
#include "ui/devtools/AppStoreFrames.h"

#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;
using namespace tolvane::AppStoreFrames;

namespace {

// The format is given explicitly, so the encoder doesn't depend on the file's suffix. The file
// name matters more than the content: it is how the composer finds the image.
void writeSolid(const QString &folder, const QString &file, QSize size, const QColor &color,
                const char *format = "PNG")
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QImageWriter writer(QDir(folder).filePath(file), format);
    QVERIFY2(writer.write(image), qPrintable(writer.errorString()));
}

// Returns a reference into the list that frames() hands out, so that list has to outlive the use
// of the result. An unknown name ends the whole run through qFatal, which is why no return follows
// the loop.
const Frame &frameNamed(const QString &name)
{
    for (const Frame &frame : frames())
        if (frame.name == name)
            return frame;
    qFatal("no frame %s", qPrintable(name));
}

// Compares channel by channel and ignores alpha. The tolerance absorbs rounding and encoding loss;
// checks on JPEG or WebP backdrops can widen it, as the ones passing 12 do.
bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// Qt Test runs each _data function first and then its partner once per row, so the column names
// and types here must match the QFETCH lines.
class TestAppStoreFrames : public QObject {
    Q_OBJECT

private slots:
    // The copy speaks of this desktop's furniture (the panel, the top of the screen), never of another
    // platform's; each frame's highlight is a part of its headline. The file names stay: the export
    // and the site rely on them.
    void frameCopy_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("highlight");
        QTest::newRow("panel") << "appstore-01-menubar"
                               << "Know before\nyou\u2019re in it."
                               << "Tolvane watches your commute from the panel and tells you when the road "
                                  "turns on you. No app to launch, no tabs to juggle."
                               << "before";
        QTest::newRow("desktop") << "appstore-02-widgets"
                                 << "Or keep it on\nyour desktop."
                                 << "Watch the shape of your drive, not just this minute\u2019s number. "
                                    "Between commutes, see what\u2019s next."
                                 << "desktop";
        QTest::newRow("island") << "appstore-03-notch"
                                << "Or live at the\ntop of the screen."
                                << "Glance for drive time.\nHover for details.\nClick for routes and map."
                                << "top of the screen";
        QTest::newRow("window") << "appstore-04-window"
                                << "See the full picture, live."
                                << "See where traffic backs up, what happened ahead, when you\u2019ll "
                                   "arrive, and whether another route is faster."
                                << "full picture";
    }
    void frameCopy()
    {
        QFETCH(QString, frame);
        QFETCH(QString, headline);
        QFETCH(QString, subtitle);
        QFETCH(QString, highlight);
        const Frame &shown = frameNamed(frame);
        QCOMPARE(shown.headline, headline);
        QCOMPARE(shown.subtitle, subtitle);
        QCOMPARE(shown.highlight, highlight);
        QVERIFY(shown.headline.contains(shown.highlight));
        // The word boundaries keep the match to whole words: "mac" is caught but "machine" is not,
        // and the optional space covers both "menu bar" and "menubar". Only the visible copy is
        // searched, so the frame names may contain these words.
        static const QRegularExpression foreign(QStringLiteral("\\b(menu ?bar|notch|mac|macos)\\b"),
                                                QRegularExpression::CaseInsensitiveOption |
                                                    QRegularExpression::UseUnicodePropertiesOption);
        for (const QString &text : {shown.headline, shown.subtitle, shown.highlight})
            QVERIFY2(!text.contains(foreign), qPrintable(frame + QStringLiteral(": ") + text));
    }

    void layerGeometry_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<int>("index");
        QTest::addColumn<QSizeF>("imageSize");
        QTest::addColumn<QRectF>("expected");
        // 0.25 x 2880 = 720 wide; a 4:3 image is 540 high around y = 0.46 x 1800 = 828.
        QTest::newRow("large widget")
            << "appstore-02-widgets" << 0 << QSizeF(400, 300) << QRectF(1656 - 360, 828 - 270, 720, 540);
        // The centre is 0.906 x 2880 = 2609.28 and 0.562 x 1800 = 1011.6. A square image keeps its
        // height equal to the width of 0.1175 x 2880 = 338.4, half of which is 169.2.
        QTest::newRow("small off-window widget") << "appstore-02-widgets" << 3 << QSizeF(170, 170)
                                                 << QRectF(2609.28 - 169.2, 1011.6 - 169.2, 338.4, 338.4);
        // This layer is placed by its top edge instead of its centre: y stays 0 whatever the
        // height. The width is 0.27 x 2880 = 777.6, and a 2:1 image gives half that as height.
        QTest::newRow("notch hangs from the top")
            << "appstore-03-notch" << 0 << QSizeF(1000, 500) << QRectF(1440 - 388.8, 0, 777.6, 388.8);
        // 0.6 x 2880 = 1728 wide, and 1728 x 450 / 600 = 1296 high around y = 0.63 x 1800 = 1134.
        QTest::newRow("map window") << "appstore-04-window" << 0 << QSizeF(600, 450)
                                    << QRectF(1440 - 864, 1134 - 648, 1728, 1296);
        // A width of 0 counts as 1, which avoids dividing by zero: the height becomes 1728 x 10 /
        // 1 = 17280, still centred on 1134.
        QTest::newRow("zero-width image")
            << "appstore-04-window" << 0 << QSizeF(0, 10) << QRectF(1440 - 864, 1134 - 8640, 1728, 17280);
    }

    void layerGeometry()
    {
        QFETCH(QString, frame);
        QFETCH(int, index);
        QFETCH(QSizeF, imageSize);
        QFETCH(QRectF, expected);
        const QRectF rect = layerRect(frameNamed(frame).layers.at(index), imageSize);
        // An absolute tolerance also suits an expected coordinate of 0, such as the notch's top
        // edge, where a relative comparison would have no scale to work with.
        QVERIFY2(std::abs(rect.x() - expected.x()) < 1e-6 && std::abs(rect.y() - expected.y()) < 1e-6 &&
                     std::abs(rect.width() - expected.width()) < 1e-6 &&
                     std::abs(rect.height() - expected.height()) < 1e-6,
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(rect.x())
                                .arg(rect.y())
                                .arg(rect.width())
                                .arg(rect.height())));
    }

    void notchCornersAndPath()
    {
        const Layer &notch = frameNamed("appstore-03-notch").layers.first();
        // The radius follows the layer's drawn width, not the screenshot's own pixels: 0.03 x
        // 777.6 is about 23.3.
        QCOMPARE(cornerRadius(notch, 777.6), 0.03 * 777.6);
        const QPainterPath path = bottomRoundedPath(QRectF(0, 0, 100, 40), 10);
        QVERIFY(path.contains(QPointF(0.5, 0.5)));   // square top corner
        // The corner's arc is centred on (10, 30) with radius 10. This point is about 13.4 away
        // from that centre, so it falls outside the path.
        QVERIFY(!path.contains(QPointF(0.5, 39.5))); // rounded bottom corner
        QVERIFY(!path.contains(QPointF(99.5, 39.5)));
        QVERIFY(path.contains(QPointF(50, 39.5)));
        // The radius never exceeds half the shorter side.
        QVERIFY(bottomRoundedPath(QRectF(0, 0, 100, 10), 40).contains(QPointF(50, 9.5)));
    }

    void plateCropAndScale_data()
    {
        QTest::addColumn<QSizeF>("imageSize");
        QTest::addColumn<bool>("plate");
        QTest::addColumn<QRectF>("source");
        QTest::addColumn<QRectF>("target");
        // The default plate loses its first 90 rows before scaling. The remaining 3000 x 1910 is
        // scaled by 2880 / 3000 = 0.96 to 1833.6 high, which still covers the canvas.
        QTest::newRow("default plate 3000 x 2000")
            << QSizeF(3000, 2000) << true << QRectF(0, 90, 3000, 1910) << QRectF(0, 0, 2880, 1833.6);
        // A backdrop of the frame's own is used whole and scaled by the larger of the two ratios,
        // so no gap is left. Here that is 2.88 against 1.8; the result starts at the top and the
        // extra 1080 rows run off the bottom.
        QTest::newRow("own backdrop, narrow")
            << QSizeF(1000, 1000) << false << QRectF(0, 0, 1000, 1000) << QRectF(0, 0, 2880, 2880);
        // Here the height decides: 1800 / 1000 = 1.8 gives a width of 7200, and the excess is
        // split evenly, (2880 - 7200) / 2 = -2160.
        QTest::newRow("own backdrop, wide")
            << QSizeF(4000, 1000) << false << QRectF(0, 0, 4000, 1000) << QRectF(-2160, 0, 7200, 1800);
    }

    void plateCropAndScale()
    {
        QFETCH(QSizeF, imageSize);
        QFETCH(bool, plate);
        QFETCH(QRectF, source);
        QFETCH(QRectF, target);
        const BackdropPlacement placement = backdropPlacement(imageSize, plate);
        QCOMPARE(placement.source, source);
        QCOMPARE(placement.target, target);
    }

    void copyBoxesFollowTheLayout()
    {
        // The boxes are fractions of the canvas: 187.2 = 0.065 x 2880 and 540 = 0.3 x 1800. The
        // last two frames centre theirs: 864 + 1152 / 2 and 288 + 2304 / 2 both give 1440.
        QCOMPARE(copyBoxes(frameNamed("appstore-01-menubar")).headline, QRectF(187.2, 540, 1123.2, 468));
        QCOMPARE(copyBoxes(frameNamed("appstore-01-menubar")).subtitle, QRectF(187.2, 837, 1094.4, 216));
        QCOMPARE(copyBoxes(frameNamed("appstore-02-widgets")).headline, QRectF(187.2, 441, 1036.8, 612));
        QCOMPARE(copyBoxes(frameNamed("appstore-03-notch")).subtitle, QRectF(864, 1485, 1152, 180));
        QCOMPARE(copyBoxes(frameNamed("appstore-04-window")).headline, QRectF(288, 81, 2304, 162));
        QCOMPARE(copyBoxes(frameNamed("appstore-04-window")).alignment, Qt::AlignHCenter);
    }

    // Nothing to show: no frame at all, not even the first one half empty.
    void emptyFolderGivesNoFrame()
    {
        QTemporaryDir folder;
        QCOMPARE(composeAll(folder.path()), QStringList{});
        QVERIFY(!QFileInfo::exists(folder.filePath("appstore-01-menubar.png")));
    }

    // The first frame's prepared poster is missing: the export's own shots make one, the panel's
    // strip along the top and the popover hanging from it on the right, clear of the copy.
    void missingPosterIsMadeFromTheShots()
    {
        QTemporaryDir folder;
        writeSolid(folder.path(), "red-dark.png", QSize(1280, 2400), Qt::magenta);
        writeSolid(folder.path(), "menubar-heavy-dark.png", QSize(600, 120), Qt::yellow);
        // Only the first frame can be made from these two shots; the others are left out of the
        // result because their own screenshots are absent.
        QCOMPARE(composeAll(folder.path()), QStringList{"appstore-01-menubar"});
        const QImage image(folder.filePath("appstore-01-menubar.png"));
        QCOMPARE(image.size(), QSize(2880, 1800));
        // The popover fills the right half's middle; the strip sits in the bar above it.
        QVERIFY(near(image.pixelColor(int(0.72 * 2880), 900), Qt::magenta));
        QVERIFY(near(image.pixelColor(int(0.72 * 2880), 40), Qt::yellow));
        // The scrim's opaque band on the left, under the copy.
        QVERIFY(near(image.pixelColor(20, 1780), QColor::fromRgbF(0.027f, 0.039f, 0.059f)));
        // The prepared poster, when there, is used instead.
        writeSolid(folder.path(), "hero-poster-dark.webp", QSize(2880, 1800), Qt::cyan, "WEBP");
        // The second run writes over the first one's file, so cyan at the pixel that was magenta
        // before shows that the poster replaced the assembled picture.
        QCOMPARE(composeAll(folder.path()), QStringList{"appstore-01-menubar"});
        QVERIFY(near(QImage(folder.filePath("appstore-01-menubar.png")).pixelColor(int(0.72 * 2880), 900), Qt::cyan));
    }

    void screenshotsLandAtTheirCentres()
    {
        QTemporaryDir folder;
        // The sizes repeat those in layerGeometry_data, so the rectangles worked out there hold
        // here too. Each screenshot has its own colour, which lets one pixel identify it.
        writeSolid(folder.path(), "live-large-light.png", QSize(400, 300), Qt::red);
        writeSolid(folder.path(), "live-small-light.png", QSize(170, 170), Qt::green);
        writeSolid(folder.path(), "notch-expanded.png", QSize(1000, 500), Qt::magenta);
        writeSolid(folder.path(), "map-window-dark.png", QSize(600, 450), Qt::yellow);
        writeSolid(folder.path(), "desktop-dark.jpg", QSize(3000, 2000), QColor(0, 0, 255), "JPEG");
        // The first frame's poster comes from these.
        writeSolid(folder.path(), "red-dark.png", QSize(1280, 2400), Qt::darkMagenta);
        writeSolid(folder.path(), "menubar-heavy-dark.png", QSize(600, 120), Qt::darkYellow);

        // The list needs its extra parentheses because braces don't shield commas from the
        // QCOMPARE macro. The names come back in frame order.
        QCOMPARE(composeAll(folder.path()), (QStringList{"appstore-01-menubar", "appstore-02-widgets",
                                                         "appstore-03-notch", "appstore-04-window"}));
        const QImage widgets(folder.filePath("appstore-02-widgets.png"));
        QCOMPARE(widgets.size(), QSize(2880, 1800));
        // These are the layers' centres, (1656, 828) for the large widget, where neither rounded
        // corners nor edge blending can affect the colour.
        QVERIFY(near(widgets.pixelColor(int(0.575 * 2880), int(0.46 * 1800)), Qt::red));
        QVERIFY(near(widgets.pixelColor(int(0.774 * 2880), int(0.562 * 1800)), Qt::green));
        // The medium widget is missing: the light fill shows where it would be.
        QVERIFY(near(widgets.pixelColor(int(0.84 * 2880), int(0.359 * 1800) - 100),
                     QColor::fromRgbF(0.118f, 0.529f, 0.722f)));

        const QImage notch(folder.filePath("appstore-03-notch.png"));
        QVERIFY(near(notch.pixelColor(1440, 5), Qt::magenta));          // hangs from the top edge
        // The layer spans x from 1051.2 and y down to 388.8, so this pixel lies inside its
        // rectangle but beyond the corner arc of radius 23.3. With square corners it would be
        // magenta.
        QVERIFY(!near(notch.pixelColor(1440 - 388, 387), Qt::magenta)); // rounded bottom corner
        const QImage window(folder.filePath("appstore-04-window.png"));
        QVERIFY(near(window.pixelColor(1440, int(0.63 * 1800)), Qt::yellow));
        // The dark default plate fills the canvas around it.
        QVERIFY(near(window.pixelColor(100, 1700), QColor(0, 0, 255), 12));
        // Every frame is full size; copies go beside the review sheets for a look.
        QDir().mkpath(GallerySheet::folder());
        for (const QString &name :
             {"appstore-01-menubar", "appstore-02-widgets", "appstore-03-notch", "appstore-04-window"}) {
            const QImage frame(folder.filePath(name + ".png"));
            QCOMPARE(frame.size(), QSize(2880, 1800));
            // The half-size copies are only for viewing and take no part in the result; the size
            // check above reads the full frame.
            frame.scaledToWidth(1440, Qt::SmoothTransformation)
                .save(QDir(GallerySheet::folder()).filePath(name + ".png"));
        }
    }

    void webpBackdropDecodes()
    {
        // Checked before anything is written, because encoding the test image needs the plugin as
        // well and would otherwise fail with a less helpful message.
        QVERIFY2(QImageReader::supportedImageFormats().contains("webp"),
                 "no WebP image plugin: install qt6-image-formats-plugins");
        QTemporaryDir folder;
        writeSolid(folder.path(), "hero-poster-dark.webp", QSize(1440, 900), QColor(200, 40, 120), "WEBP");
        // compose makes a single frame and returns an empty optional when it can't, so the check
        // has to come before the image is used.
        const std::optional<QImage> image = compose(frameNamed("appstore-01-menubar"), folder.path());
        QVERIFY(image);
        // The poster is half the canvas size, so x = 2700 lies beyond its own 1440 pixels and has
        // its colour only if the poster was scaled up to fill the frame. The spot is also well
        // away from the copy on the left.
        QVERIFY(near(image->pixelColor(2700, 100), QColor(200, 40, 120), 12));
    }
};

QTEST_MAIN(TestAppStoreFrames)
#include "tst_appstoreframes.moc"
