/*
 * Draws shapes with the Painting functions into cleared images and probes a few pixels' alpha, or
 * asks a returned path which points it contains. The probe points are worked out by hand from each
 * test's rectangle, so changing a rectangle means working them out again. The shadow reuse test
 * reads counters that outlive a single call, and therefore compares differences. The last tests
 * send widgets that were never shown through renderWidget and check the size, pixel ratio and rows
 * of the image that comes back.
 */
#include "ui/kit/Painting.h"
#include "ui/kit/RenderWidget.h"
#include "ui/kit/SoftImages.h"

#include <QLabel>
#include <QPainter>
#include <QtTest>
#include <QVBoxLayout>

using namespace tolvane;

namespace {

QImage transparentImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; without the fill the tests that expect alpha 0
    // would read garbage.
    image.fill(0);
    return image;
}

int alphaAt(const QImage &image, int x, int y)
{
    // x and y count device pixels whatever the image's devicePixelRatio, and must lie inside the
    // image.
    return qAlpha(image.pixel(x, y));
}

// A widget that paints one opaque line, one layout point high, along its top edge.
class TopLine : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The height is in layout points, so at ratio 2 the line covers two device rows and at
        // ratio 4 four.
        painter.fillRect(QRectF(0, 0, width(), 1), QColor(0, 0, 0));
    }
};

} // namespace

class KitPaintingTest : public QObject {
    Q_OBJECT
private slots:
    void continuousRoundedRect()
    {
        const QRectF rect(10, 20, 100, 60);
        const QPainterPath path = Painting::continuousRoundedRect(rect, 10);
        QVERIFY(qAbs(path.boundingRect().left() - rect.left()) < 0.01);
        QVERIFY(qAbs(path.boundingRect().bottom() - rect.bottom()) < 0.01);
        QVERIFY(qAbs(path.boundingRect().width() - rect.width()) < 0.01);
        QVERIFY(path.contains(rect.center()));
        // One point in from both sides is outside the curve: even a circular corner of radius 10
        // has its centre 9 points further on each axis, a distance of about 12.7.
        QVERIFY(!path.contains(rect.topLeft() + QPointF(1, 1)));
        QVERIFY(!path.contains(rect.bottomRight() - QPointF(1, 1)));
        // The straight edge begins about 1.53 radii from the corner.
        QVERIFY(path.contains(QPointF(rect.left() + 16, rect.top() + 0.2)));
    }

    void oversizedRadiusFallsBack()
    {
        // Half the shorter side is 10, so a radius of 50 cannot fit; the path must still span the
        // whole rectangle and still cut its corners.
        const QRectF rect(0, 0, 40, 20);
        const QPainterPath path = Painting::continuousRoundedRect(rect, 50);
        QCOMPARE(path.boundingRect(), rect);
        QVERIFY(path.contains(QPointF(20, 10)));
        QVERIFY(!path.contains(QPointF(0.5, 0.5)));
        // A rectangle without width gives a path without width, although the radius of 4 is larger
        // than it.
        QCOMPARE(Painting::continuousRoundedRect(QRectF(0, 0, 0, 10), 4).boundingRect().width(), 0.0);
    }

    void capsule()
    {
        // The ends have radius 10, half the height. (10, 10) is the left end's centre and (50,
        // 0.5) lies just under the straight top edge, while (1, 1) and (99, 19) are about 12.7
        // from the nearest centre.
        const QPainterPath path = Painting::capsule(QRectF(0, 0, 100, 20));
        QVERIFY(path.contains(QPointF(10, 10)));
        QVERIFY(path.contains(QPointF(50, 0.5)));
        QVERIFY(!path.contains(QPointF(1, 1)));
        QVERIFY(!path.contains(QPointF(99, 19)));
    }

    void innerStrokeStaysInside()
    {
        QImage image = transparentImage(60, 40);
        {
            // The block ends the painter before the image is read; the other drawing blocks below
            // do the same.
            QPainter painter(&image);
            Painting::strokeInsideCapsule(painter, QRectF(10, 10, 40, 20), QColor(0, 0, 0), 1);
        }
        // The capsule covers columns 10 to 49 and rows 10 to 29. A stroke centred on the outline
        // would spill half its width beyond them, and even a faint pixel there fails.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (x < 10 || x >= 50 || y < 10 || y >= 30)
                    QVERIFY2(alphaAt(image, x, y) == 0, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        QVERIFY(alphaAt(image, 30, 10) > 200); // the top edge's row is inked
        QCOMPARE(alphaAt(image, 30, 20), 0);   // the inside is not filled

        QImage square = transparentImage(40, 40);
        {
            QPainter painter(&square);
            Painting::strokeInsideRoundedRect(painter, QRectF(10, 10, 20, 20), 4, QColor(0, 0, 0), 2);
        }
        // Row 20 is halfway down the left side, clear of the corners. A width of 2 inks columns 10
        // and 11, with 9 outside the shape and 13 inside the hollow.
        QCOMPARE(alphaAt(square, 9, 20), 0);
        QVERIFY(alphaAt(square, 10, 20) > 200);
        QVERIFY(alphaAt(square, 11, 20) > 200);
        QCOMPARE(alphaAt(square, 13, 20), 0);
    }

    void glowSpreadsAndFades()
    {
        QImage image = transparentImage(60, 60);
        {
            QPainter painter(&image);
            QPainterPath dot;
            dot.addEllipse(QRectF(25, 25, 10, 10));
            Painting::drawGlow(painter, dot, QColor(255, 0, 0), 6);
        }
        // The dot spans 25 to 35, so the second and third probes lie 2 and 4 pixels past its edge,
        // within the radius of 6, where alpha must fall but not reach zero.
        const int inside = alphaAt(image, 30, 30);
        const int near = alphaAt(image, 37, 30);
        const int far = alphaAt(image, 39, 30);
        QVERIFY2(inside > near && near > far && far > 0,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(inside).arg(near).arg(far)));
        QCOMPARE(alphaAt(image, 2, 2), 0);
    }

    void shadowMovesByItsOffset()
    {
        QImage image = transparentImage(60, 60);
        {
            QPainter painter(&image);
            QPainterPath box;
            box.addRect(QRectF(10, 10, 10, 10));
            Painting::drawShadow(painter, box, QColor(0, 0, 0), 2, QPointF(20, 20));
        }
        // The box from 10 to 20 casts its shadow from 30 to 40. Its own place stays empty, because
        // drawShadow paints the shadow without the shape.
        QVERIFY(alphaAt(image, 35, 35) > 200);
        QCOMPARE(alphaAt(image, 15, 15), 0);
    }

    // A shadow painted again, elsewhere or fading, reuses its blur and looks the same; another colour,
    // radius or shape is blurred anew.
    void shadowsAreBlurredOncePerShapeAndColour()
    {
        QPainterPath box;
        box.addRect(QRectF(10.25, 10.25, 12, 8));
        const auto paint = [&](QPointF at, const QColor &color, double radius) {
            QImage image = transparentImage(80, 60);
            QPainter painter(&image);
            Painting::drawShadow(painter, box.translated(at), color, radius);
            return image;
        };
        // Other drawing may already have raised the counters, so the lambdas below report only
        // what was added since this point.
        const Painting::SoftImageCounts start = Painting::softImageCounts();
        const auto made = [&] { return Painting::softImageCounts().made - start.made; };
        const auto reused = [&] { return Painting::softImageCounts().reused - start.reused; };

        const QImage first = paint({0, 0}, QColor(10, 20, 30), 3);
        const QImage moved = paint({30, 20}, QColor(10, 20, 30), 3);
        QCOMPARE(made(), 1);
        QCOMPARE(reused(), 1);
        // The second shadow is moved by whole pixels, so shifting the crop by the same (30, 20)
        // must give identical pixels, not merely similar ones.
        QCOMPARE(moved.copy(30, 20, 50, 40), first.copy(0, 0, 50, 40));
        QVERIFY(alphaAt(first, 16, 14) > 200);

        // Alpha 128 is about half of 255, and the count stays at 1: opacity is applied to the
        // stored blur. The probes take the middle, the soft edge and a far corner, with 1 allowed
        // for rounding.
        const QImage faded = paint({0, 0}, QColor(10, 20, 30, 128), 3);
        QCOMPARE(made(), 1);
        for (const QPoint probe : {QPoint(16, 14), QPoint(8, 14), QPoint(5, 5)})
            QVERIFY2(std::abs(alphaAt(faded, probe.x(), probe.y()) -
                              alphaAt(first, probe.x(), probe.y()) / 2) <= 1,
                     qPrintable(QStringLiteral("%1 %2")
                                    .arg(alphaAt(faded, probe.x(), probe.y()))
                                    .arg(alphaAt(first, probe.x(), probe.y()))));

        paint({0, 0}, QColor(200, 20, 30), 3);
        QCOMPARE(made(), 2);
        paint({0, 0}, QColor(10, 20, 30), 5);
        QCOMPARE(made(), 3);
        // Half a pixel sideways still finds the blur made for `first`, although two others were
        // made in between.
        paint({0.5, 0}, QColor(10, 20, 30), 3);
        QCOMPARE(made(), 3);
        QPainterPath wider;
        wider.addRect(QRectF(10.25, 10.25, 13, 8));
        QImage image = transparentImage(80, 60);
        QPainter painter(&image);
        Painting::drawShadow(painter, wider, QColor(10, 20, 30), 3);
        QCOMPARE(made(), 4);
    }

    void blurKeepsTheInk()
    {
        QImage image = transparentImage(40, 40);
        // One opaque pixel carries 255 of alpha. Blurring spreads it, so the sum stays near 255,
        // within limits that leave room for rounding, while the pixel itself must weaken.
        image.setPixel(20, 20, qRgba(255, 255, 255, 255));
        const QImage soft = Painting::blurred(image, 6);
        double total = 0;
        for (int y = 0; y < soft.height(); ++y)
            for (int x = 0; x < soft.width(); ++x)
                total += qAlpha(soft.pixel(x, y));
        QVERIFY2(total > 200 && total < 310, qPrintable(QString::number(total)));
        QVERIFY(alphaAt(soft, 20, 20) < 255);
    }

    void renderWidgetAtRatio_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
        QTest::newRow("4x") << 4.0;
    }
    void renderWidgetAtRatio()
    {
        QFETCH(double, ratio);
        TopLine widget;
        widget.resize(30, 10);
        const QImage image = renderWidget(&widget, ratio);
        // 30 by 10 layout points at ratio 2 give 60 by 20 pixels.
        QCOMPARE(image.size(), QSize(int(30 * ratio), int(10 * ratio)));
        QCOMPARE(image.devicePixelRatio(), ratio);
        // Crisp: exactly `ratio` pixel rows are inked, the rest stay transparent.
        for (int row = 0; row < image.height(); ++row)
            QCOMPARE(alphaAt(image, 5, row), row < ratio ? 255 : 0);
    }

    void renderLaysOutAWidgetNeverShown()
    {
        QWidget panel;
        auto *layout = new QVBoxLayout(&panel);
        auto *label = new QLabel(QStringLiteral("Hello"));
        // The layout belongs to the panel, so adding the label makes the panel its parent, which
        // deletes it.
        layout->addWidget(label);
        const QImage image = renderWidget(&panel, 2);
        QVERIFY(!image.isNull());
        QVERIFY(!panel.size().isEmpty());
        QVERIFY(label->geometry().width() > 0);
        QVERIFY(!panel.isVisible());
        QVERIFY(renderWidget(nullptr, 2).isNull());
    }
};

QTEST_MAIN(KitPaintingTest)
#include "tst_kitpainting.moc"
