// The route lines read over the base map: drawn on the program's sample street map (streets,
// parks, water, label marks), toned for each scheme as every tile server's map is, the casing of
// every line (the chosen route's and the dashed alternatives') stands at 3:1 or more against the
// ground beside it, wherever the line runs.
#include "support/Contrast.h"

#include "platform/net/TileSource.h"
#include "ui/devtools/PreviewData.h"
#include "ui/kit/Palette.h"
#include "ui/kit/RenderWidget.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/maps/MapCanvas.h"
#include "ui/maps/MapViewport.h"
#include "ui/maps/RouteMapView.h"

#include <QtTest>

#include <algorithm>
#include <climits>

using namespace tolvane;

namespace {

// Device pixels per view point in both renders. Positions below stay in view points and are scaled
// only when a pixel is read.
constexpr double kRatio = 2;
constexpr double kStep = 3; // view points between samples along a line

// One line kind's contrast ratios. The fill list is filled for the chosen route only and stays
// empty for alternatives, so it must not be handed to percentile for them.
struct Measured {
    QList<double> casing; // casing against the ground beside it, per sample and side
    QList<double> fill;   // the line's own colour against the same ground
};

// Sorts its own copy and takes the value at the truncated index share * size, held inside the
// list. With 21 values, 0 gives the lowest, 0.1 the third lowest (2.1 becomes index 2) and 0.5 the
// middle one. The list must not be empty, as there would be no valid index to clamp to.
double percentile(QList<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values.at(std::clamp<qsizetype>(qsizetype(share * double(values.size())), 0, values.size() - 1));
}

// Projects p onto the segment and clamps to its ends. For a = (0, 0), b = (10, 0) and p = (13, 4),
// t is 1.3, clamped to 1, and the distance is 5, measured from b.
double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    // Two equal points give a zero length; t is then 0 and the distance is taken to a, without a
    // division by zero.
    const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0;
    return QLineF(p, a + t * ab).length();
}

} // namespace

Q_DECLARE_METATYPE(tolvane::ColorScheme)

class RouteLineContrastTest : public QObject {
    Q_OBJECT
private slots:
    void casingReadsOnTheBaseMap_data()
    {
        // The interactive flag picks both the view's mode and its size, so each scheme is measured
        // at two scales.
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<bool>("interactive");
        QTest::newRow("light, traffic-map window") << ColorScheme::light << true;
        QTest::newRow("dark, traffic-map window") << ColorScheme::dark << true;
        QTest::newRow("light, popover map") << ColorScheme::light << false;
        QTest::newRow("dark, popover map") << ColorScheme::dark << false;
    }

    // Renders the same view twice, with its lines and without, then walks along every line and
    // compares the casing's pixel in the first image with the ground's pixel just outside it in
    // the second.
    void casingReadsOnTheBaseMap()
    {
        QFETCH(ColorScheme, scheme);
        QFETCH(bool, interactive);
        RouteMapView map(interactive, TileSource::sample(), nullptr);
        auto *environment = new ViewEnvironment(nullptr);
        environment->setColorScheme(scheme);
        ViewEnvironment::install(&map, environment);
        map.resize(interactive ? QSize(600, 450) : QSize(320, 200));

        // The heavy preview result: congestion of every kind on the chosen route, and an
        // alternative that runs beside it.
        const RouteResult result = PreviewData::heavyResult();
        RouteMapContent content;
        content.routes = result.routes;
        QList<Coordinate> beside;
        // Moved 0.03 degrees of longitude east, so the second route has the chosen one's shape
        // without lying on top of it.
        for (const Coordinate &point : PreviewData::previewLine())
            beside.append({point.latitude, point.longitude + 0.03});
        content.routes[1].polylineCoordinates = beside;
        // The ends are put on the chosen line itself, so their pins cover part of it; the marker
        // check below leaves those places out.
        content.originCoordinate = content.routes[0].polylineCoordinates.first();
        content.destinationCoordinate = content.routes[0].polylineCoordinates.last();
        content.isInteractive = interactive;
        content.primaryMood = TrafficMood::heavy;
        content.endsKnown = true;
        map.setContent(content);
        MapCanvas *canvas = map.canvas();
        QVERIFY(canvas->tileSource());

        const QImage lined = renderWidget(&map, kRatio);
        // Overlays, annotations and marker rectangles have to be read before the canvas is emptied
        // below, since the measuring still needs them.
        const QList<MapOverlay> overlays = canvas->overlays();
        const QList<MapAnnotation> annotations = canvas->annotations();
        QList<QRectF> markers;
        for (int i = 0; i < annotations.size(); ++i)
            markers.append(canvas->annotationRect(i));
        canvas->setOverlays({});
        canvas->setAnnotations({});
        // Only the overlays and annotations were removed, so the same position in both images
        // shows the line in one and the bare map in the other.
        const QImage ground = renderWidget(&map, kRatio);
        const MapViewport viewport = canvas->viewport();
        // Samples within 12 points of the map's edge are left out.
        const QRectF inside = QRectF(QPointF(0, 0), viewport.size).adjusted(12, 12, -12, -12);

        // Indexing adds an empty entry for a kind that was never measured, so such a kind fails
        // the sample count below and is not passed over.
        QMap<bool, Measured> measured; // by whether the line is an alternative
        for (const MapOverlay &overlay : overlays) {
            QVERIFY(overlay.casing);
            const bool alternative = !overlay.dashPattern.isEmpty();
            // From the line's middle to the casing's outer edge: a width of 4 with a casing of 1.5
            // gives 3.5.
            const double outer = overlay.width / 2 + overlay.casingWidth;
            for (qsizetype i = 0; i + 1 < overlay.points.size(); ++i) {
                const QPointF a = viewport.toView(overlay.points[i]);
                const QPointF b = viewport.toView(overlay.points[i + 1]);
                const double length = QLineF(a, b).length();
                // Leaves out pieces with no room between the two ends' margins. It also keeps a
                // zero length out of the division below. With outer at 3.5, a piece of 20 points
                // is sampled at 7 and 10.
                if (length < 4 * outer)
                    continue;
                const QPointF along = (b - a) / length;
                // The direction turned by a right angle, still one point long, so multiplying by 1
                // and -1 reaches both sides at the same distance.
                const QPointF normal(-along.y(), along.x());
                // Away from the joins, where the neighbouring piece's round ends lie.
                for (double at = 2 * outer; at < length - 2 * outer; at += kStep) {
                    const QPointF p = a + along * at;
                    for (const double side : {1.0, -1.0}) {
                        // Two points past the casing, clear of its blended edge but still on the
                        // ground next to it.
                        const QPointF beside = p + normal * side * (outer + 2);
                        if (!inside.contains(beside))
                            continue;
                        bool clear = true;
                        for (const QRectF &marker : markers)
                            clear = clear && !marker.adjusted(-4, -4, 4, 4).contains(beside);
                        // Ground, not another line.
                        for (const MapOverlay &other : overlays) {
                            // The line itself is among the others. Its current piece passes, being
                            // outer + 2 away where more than outer + 1 is asked, but a bend that
                            // comes back close to the sample rules it out.
                            for (qsizetype k = 0; clear && k + 1 < other.points.size(); ++k)
                                clear = distanceToSegment(beside, viewport.toView(other.points[k]),
                                                          viewport.toView(other.points[k + 1])) >
                                        other.width / 2 + other.casingWidth + 1;
                        }
                        if (!clear)
                            continue;
                        // Scaled before rounding, so the position is exact to a pixel and not just
                        // to a whole view point.
                        const QColor groundColour = ground.pixelColor((beside * kRatio).toPoint());
                        // The drawn casing's pixel on this side: the one across the ring nearest its
                        // colour (its edges blend with the line and the ground).
                        const QColor wanted = overlay.casing->resolved(scheme);
                        QColor casingColour;
                        int nearest = INT_MAX;
                        // A quarter point is half a pixel at this ratio, so the walk across the
                        // ring does not step over a pixel.
                        for (double across = overlay.width / 2; across <= outer; across += 0.25) {
                            const QColor drawn =
                                lined.pixelColor(((p + normal * side * across) * kRatio).toPoint());
                            const int distance = std::max({std::abs(drawn.red() - wanted.red()),
                                                           std::abs(drawn.green() - wanted.green()),
                                                           std::abs(drawn.blue() - wanted.blue())});
                            if (distance < nearest) {
                                nearest = distance;
                                casingColour = drawn;
                            }
                        }
                        // Makes sure a casing was found at all before its contrast is counted.
                        // Gaps in an alternative's dashes are not skipped, so the casing has to
                        // run on beneath them.
                        QVERIFY2(nearest <= 40, qPrintable(casingColour.name() + " for " + wanted.name()));
                        measured[alternative].casing.append(test::contrast(casingColour, groundColour));
                        // Only the chosen route's line is unbroken; the middle of a dashed one may
                        // fall in a gap and show no fill.
                        if (!alternative)
                            measured[alternative].fill.append(
                                test::contrast(lined.pixelColor((p * kRatio).toPoint()), groundColour));
                    }
                }
            }
        }
        for (const bool alternative : {false, true}) {
            const Measured &m = measured[alternative];
            // Guards against passing on next to nothing, should the filters above reject nearly
            // all samples. It also makes the percentile calls below valid.
            QVERIFY2(m.casing.size() > 20, qPrintable(QString::number(m.casing.size())));
            const double worst = percentile(m.casing, 0);
            qInfo().noquote() << (alternative ? "alternative" : "route") << "casing against the ground:"
                              << "lowest" << QString::number(worst, 'f', 2) << "tenth"
                              << QString::number(percentile(m.casing, 0.1), 'f', 2) << "median"
                              << QString::number(percentile(m.casing, 0.5), 'f', 2) << "samples" << m.casing.size();
            // The fill's contrast is only reported. The limit of 3 applies to the casing, and to
            // its single lowest sample, not to the median.
            if (!alternative)
                qInfo().noquote() << "route fill against the ground: lowest"
                                  << QString::number(percentile(m.fill, 0), 'f', 2) << "median"
                                  << QString::number(percentile(m.fill, 0.5), 'f', 2);
            QVERIFY2(worst >= 3, qPrintable(QStringLiteral("%1:1").arg(worst)));
        }
    }
};

QTEST_MAIN(RouteLineContrastTest)
#include "tst_routelinecontrast.moc"
