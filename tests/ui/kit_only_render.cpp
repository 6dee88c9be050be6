// Links the UI kit without the engine, as the widget program does: a symbol and a line of text in
// Inter must draw from that link set alone.
#include "ui/kit/Palette.h"
#include "ui/kit/RenderWidget.h"
#include "ui/kit/SymbolCatalogue.h"
#include "ui/kit/Typeface.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QTest>
#include <QWidget>

using namespace tolvane;

namespace {

// Symbol and text are painted into rectangles that don't overlap, so the test can count the ink of
// each one separately.
class Sample : public QWidget {
public:
    Sample() { setFixedSize(160, 40); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        SymbolCatalogue::paint(painter, QRectF(4, 8, 24, 24), QStringLiteral("car.fill"), Qt::black);
        painter.setFont(Typeface::font(14, QFont::DemiBold));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(36, 0, 120, 40), Qt::AlignVCenter, QStringLiteral("24 min"));
    }
};

// Counts every pixel with any alpha, so it relies on the rendered background staying transparent:
// an opaque one would pass whatever was drawn. QRect's bottom() and right() are the last pixels
// inside, hence the inclusive bounds.
int inkedPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

} // namespace

class TestKitOnlyRender : public QObject {
    Q_OBJECT

private slots:
    void drawsSymbolAndInterText()
    {
        QVERIFY2(QFontDatabase::families().contains(QLatin1String(Typeface::family)),
                 "Inter is not installed (fonts-inter)");
        // QFontInfo reports the font Qt really matched, so a silent fallback to another family
        // fails here.
        QCOMPARE(QFontInfo(Typeface::font(14)).family(), QString::fromLatin1(Typeface::family));

        Sample sample;
        const QImage image = renderWidget(&sample, 2.0);
        // Scale 2.0 turns 160 x 40 into 320 x 80, and the areas below are the paint rectangles
        // doubled: (4, 8, 24, 24) becomes (8, 16, 48, 48).
        QCOMPARE(image.size(), QSize(320, 80));
        QVERIFY(inkedPixels(image, QRect(8, 16, 48, 48)) > 50);   // the symbol
        QVERIFY(inkedPixels(image, QRect(72, 0, 240, 80)) > 100); // the text
    }
};

QTEST_MAIN(TestKitOnlyRender)
#include "kit_only_render.moc"
