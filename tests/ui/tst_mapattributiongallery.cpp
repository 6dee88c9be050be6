// Review sheet of the traffic credit strip: as the popover's map card, the map window's summary
// card and the Traffic pane place it, in both schemes, then squeezed (shrunk, then cut) and with a
// link focused by keyboard.

#include "support/GallerySheet.h"
#include "ui/kit/Painting.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/maps/MapboxAttribution.h"

#include <QApplication>
#include <QPainter>
#include <QtTest>

using namespace tolvane;

namespace {

// The popover's background behind one strip, with a little room around it.
class Backdrop : public QWidget {
public:
    // A strip width of zero or less means the strip's own hint width, and only the squeezed cases
    // pass one. The height comes from the hint either way.
    Backdrop(ColorScheme scheme, double logoHeight, MapboxAttributionScale scale, int stripWidth = 0)
    {
        // The environment is installed before the strip is created, so the strip never sits in a
        // window without its scheme.
        auto *environment = new ViewEnvironment(nullptr);
        environment->setColorScheme(scheme);
        ViewEnvironment::install(this, environment);
        strip = new MapboxAttribution(logoHeight, scale, this);
        const QSize hint = strip->sizeHint();
        strip->setGeometry(kMargin, kMargin, stripWidth > 0 ? stripWidth : hint.width(), hint.height());
        // The window is at least 80 pixels wide: a strip of 40 counts as 60, plus 10 of margin on
        // each side.
        resize(std::max(strip->width(), 60) + 2 * kMargin, hint.height() + 2 * kMargin);
        // On screen (offscreen), so the strip lays itself out for its width.
        show();
    }

    MapboxAttribution *strip;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The scheme is read back from the installed environment, so the ground has no second copy
        // that could disagree with it.
        const ColorScheme scheme = ViewEnvironment::of(this)->colorScheme();
        QPainter painter(this);
        Painting::fillVerticalGradient(painter, Painting::continuousRoundedRect(QRectF(rect()), 8),
                                       Palette::backgroundTop().resolved(scheme),
                                       Palette::backgroundBottom().resolved(scheme));
    }

private:
    static constexpr int kMargin = 10;
};

QString schemeName(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

} // namespace

class MapAttributionGalleryTest : public QObject {
    Q_OBJECT
private slots:
    void sheet()
    {
        GallerySheet sheet(QStringLiteral("map-attribution"), 2);
        struct Use {
            QString caption;
            double logoHeight;
            MapboxAttributionScale scale;
        };
        const QList<Use> uses{
            {QStringLiteral("map card: logo 12, compact"), 12, MapboxAttributionScale::compact},
            {QStringLiteral("summary card: logo 11, compact"), 11, MapboxAttributionScale::compact},
            {QStringLiteral("Traffic pane: logo 16, standard"), 16, MapboxAttributionScale::standard},
        };
        // Three uses in two schemes give six pictures; the squeezed strips add four and the
        // focused link two.
        for (const Use &use : uses) {
            for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
                Backdrop backdrop(scheme, use.logoHeight, use.scale);
                sheet.add(use.caption + QStringLiteral(", ") + schemeName(scheme), &backdrop, 3);
            }
        }
        // The natural width comes from a temporary backdrop that lives until the end of this
        // statement; only the number is kept.
        const int width = Backdrop(ColorScheme::dark, 12, MapboxAttributionScale::compact).strip->width();
        for (const int share : {85, 55}) {
            for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
                // Integer division rounds the width down: a strip of 201 pixels would get 170 at
                // 85 % and 110 at 55 %.
                Backdrop squeezed(scheme, 12, MapboxAttributionScale::compact, width * share / 100);
                const MapboxAttributionLayout &layout = squeezed.strip->currentLayout();
                // Both shares must shrink the text, but only the narrower one may also cut it, so
                // a shift in the layout's limits fails here instead of only changing a picture.
                QVERIFY(layout.textScale < 1);
                QCOMPARE(layout.truncated, share == 55);
                sheet.add(QStringLiteral("%1 % of its width: %2, %3")
                              .arg(share)
                              .arg(layout.truncated ? QStringLiteral("cut") : QStringLiteral("shrunk"),
                                   schemeName(scheme)),
                          &squeezed, 3);
            }
        }
        for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
            Backdrop focused(scheme, 16, MapboxAttributionScale::standard);
            // A widget reports focus only while its window is active, so activation is awaited
            // before the link is focused.
            QApplication::setActiveWindow(&focused);
            QVERIFY(QTest::qWaitForWindowActive(&focused));
            // The reason tells the link that focus arrived by Tab and not by a click.
            focused.strip->openStreetMapLink()->setFocus(Qt::TabFocusReason);
            QVERIFY(focused.strip->openStreetMapLink()->hasFocus());
            sheet.add(QStringLiteral("link focused by keyboard, %1").arg(schemeName(scheme)), &focused, 3);
        }
        QVERIFY(!sheet.write().isEmpty());
    }
};

QTEST_MAIN(MapAttributionGalleryTest)

#include "tst_mapattributiongallery.moc"
