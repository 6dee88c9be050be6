// One colour for a route wherever it is drawn: the traffic-map window's map, the popover's map and
// the popover's route line all draw the route in the colour its card gives the mood, with and without
// congestion data. Pixels are read from renders.
#include "TrafficMapFixture.h"

#include "model/Route.h"
#include "model/RouteResult.h"
#include "ui/kit/Palette.h"
#include "ui/kit/RenderWidget.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/maps/DetachedMapView.h"
#include "ui/maps/ExpandableMapView.h"
#include "ui/maps/MapCanvas.h"
#include "ui/maps/MapViewport.h"
#include "ui/maps/RouteMapView.h"
#include "ui/popover/PopoverView.h"
#include "ui/popover/SingleRouteCard.h"
#include "ui/popover/StylizedRouteLineView.h"

#include <QtTest>

using namespace tolvane;

namespace {

// The map window is rendered through DetachedMapView. The two popover places share one PopoverView
// path and differ only in whether the map is toggled open and which pixel is read.
enum class Place { mapWindow, popoverMap, popoverLine };

// Device pixels per view point in the renders. View positions have to be multiplied by it before a
// pixel is read, or the sample lands halfway towards the top left corner.
constexpr double kRatio = 2;

// A route of `minutes` against 30 usual ones: 31 is clear, 40 moderate, 50 heavy; with congestion,
// every stretch of the same mood.
RouteResult resultFor(TrafficMood mood, bool congestion, QDateTime at)
{
    // Against the 30 usual minutes these are ratios of about 1.03, 1.33 and 1.67. Any mood other
    // than clear and moderate takes the heavy values, here and for the level below.
    const int minutes = mood == TrafficMood::clear ? 31 : mood == TrafficMood::moderate ? 40 : 50;
    const CongestionLevel level = mood == TrafficMood::clear      ? CongestionLevel::low
                                  : mood == TrafficMood::moderate ? CongestionLevel::moderate
                                                                  : CongestionLevel::heavy;
    const QList<Coordinate> &line = MockTrafficProvider::samplePolyline();
    // Stays empty without congestion, which is not the same as holding an empty list of segments.
    std::optional<QList<CongestionSegment>> segments;
    if (congestion) {
        segments = QList<CongestionSegment>();
        // One segment for each pair of neighbouring points, so n points get n - 1. Writing the
        // bound as i + 1 < size also gives none for an empty line.
        for (qsizetype i = 0; i + 1 < line.size(); ++i)
            segments->append(CongestionSegment::fromLevel(level));
    }
    RouteResult result;
    // Both times go in as seconds: a moderate route is 2400 against 1800.
    result.routes = {Route::make(QStringLiteral("I-85 S"), minutes * 60, 30 * 60, 30000, line, {}, segments)};
    result.fetchedAt = at;
    return result;
}

// The largest difference in a single channel, not a sum: (10, 20, 30) against (14, 18, 30) gives
// 4. Alpha is left out.
int distance(const QColor &a, const QColor &b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The colour drawn in the middle of the route's line on `canvas`, which `view` was rendered from.
QColor lineColourOnMap(const QImage &image, QWidget *view, MapCanvas *canvas)
{
    // Taken from the canvas after the render, so the projection is the one the image was drawn
    // with.
    const MapViewport viewport = canvas->viewport();
    const QList<Coordinate> &line = MockTrafficProvider::samplePolyline();
    // Half way along the line, away from its ends. Reading middle + 1 needs a line of at least
    // three points: with two, middle is 1 and the next index is already past the end.
    const qsizetype middle = line.size() / 2;
    // The two points are projected first and averaged in view coordinates, which puts the sample
    // on the straight piece between them and not on a corner.
    const QPointF point = (viewport.toView(line[middle]) + viewport.toView(line[middle + 1])) / 2;
    // The canvas's offset inside the rendered view is added before scaling, so `view` must be the
    // rendered widget and an ancestor of the canvas. The position is rounded to whole view points
    // first: (100.4, 50.6) becomes (100, 51) and then pixel (200, 102).
    return image.pixelColor((QPointF(canvas->mapTo(view, QPoint(0, 0))) + point).toPoint() * kRatio);
}

} // namespace

// Needed to carry a Place through a test data column, and has to stand outside any namespace.
Q_DECLARE_METATYPE(Place)

class RouteColoursTest : public QObject {
    Q_OBJECT
private slots:
    void drawnInTheCardsColour_data()
    {
        QTest::addColumn<bool>("congestion");
        QTest::addColumn<TrafficMood>("mood");
        QTest::addColumn<Place>("place");
        QTest::addColumn<ColorScheme>("scheme");
        // Every combination gets its own row: 2 congestion states, 3 moods, 3 places and 2 schemes
        // make 36.
        for (const bool congestion : {false, true}) {
            for (const TrafficMood mood : {TrafficMood::clear, TrafficMood::moderate, TrafficMood::heavy}) {
                for (const auto &[place, placeName] : {std::pair(Place::mapWindow, "map window"),
                                                       std::pair(Place::popoverMap, "popover map"),
                                                       std::pair(Place::popoverLine, "popover line")}) {
                    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
                        const QString name = QStringLiteral("%1, %2, %3, %4")
                                                 .arg(congestion ? "congestion" : "no congestion", rawValue(mood),
                                                      placeName, scheme == ColorScheme::dark ? "dark" : "light");
                        QTest::newRow(qPrintable(name)) << congestion << mood << place << scheme;
                    }
                }
            }
        }
    }

    void drawnInTheCardsColour()
    {
        QFETCH(bool, congestion);
        QFETCH(TrafficMood, mood);
        QFETCH(Place, place);
        QFETCH(ColorScheme, scheme);

        test::TrafficMapFixture engine;
        // Stamped with the fixture's clock, the same one the views are given below, so the
        // result's age does not depend on the real time.
        const RouteResult result = resultFor(mood, congestion, engine.clock.now());
        engine.vm->applyForcedState(
            {.currentResult = result, .consecutiveFailures = 0, .lastUpdated = result.fetchedAt});
        engine.vm->updateMood();
        // Checks the minutes chosen in resultFor: if the limits between moods move, the row stops
        // here instead of failing later on a colour.
        QCOMPARE(engine.vm->mood(), mood);

        QWidget host;
        auto *environment = new ViewEnvironment(nullptr);
        // The scheme is set on the host's environment before either view is created as the host's
        // child.
        environment->setColorScheme(scheme);
        ViewEnvironment::install(&host, environment);

        QColor card;
        QColor drawn;
        if (place == Place::mapWindow) {
            auto *window = new DetachedMapView(*engine.vm, engine.clock, nullptr, &host);
            host.resize(600, 450);
            window->resize(600, 450);
            host.show();
            // The host is a top-level window, and its contents are read only once it has been
            // exposed.
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            window->flush();
            // The body is dereferenced on the next line, so a card without one has to end the test
            // first.
            QVERIFY(window->cardModel().body);
            card = window->cardModel().body->hero.valueColor;
            const QImage image = renderWidget(window, kRatio);
            drawn = lineColourOnMap(image, window, window->routeMap()->canvas());
        } else {
            auto *popover = new PopoverView(*engine.vm, engine.clock, PopoverView::Options{}, &host);
            popover->flush();
            if (place == Place::popoverMap)
                popover->toggleMap(result.routes.first());
            // Flushed again after the toggle, before the size hint is asked for, so an opened map
            // is counted in the height the popover is given.
            popover->flush();
            const QSize hint = popover->sizeHint();
            popover->resize(std::max(320, hint.width()), hint.height());
            host.resize(popover->size());
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            popover->flush();
            QVERIFY(popover->singleRouteCard()->isVisible());
            card = popover->singleRouteCard()->model().driveTimeColor;
            const QImage image = renderWidget(popover, kRatio);
            if (place == Place::popoverMap) {
                drawn = lineColourOnMap(image, popover, popover->mapCard()->mapView()->canvas());
            } else {
                StylizedRouteLineView *line = popover->singleRouteCard()->lineView();
                // Three quarters along the bar, past the incident mark, on its middle row.
                const QPoint at = line->mapTo(popover, QPoint(line->width() * 3 / 4, line->height() / 2));
                // For a line view 280 wide and 40 high at the popover's corner, the point is (210,
                // 20) and the pixel (420, 40).
                drawn = image.pixelColor(at * kRatio);
            }
        }
        // The card shows the mood asked for in its text tone, and the route is drawn in the same
        // mood's mark colour.
        QCOMPARE(card.name(), Palette::moodText(mood).resolved(scheme).name());
        // The card's colour comes from its model and has to match exactly. The line's is read from
        // a rendered image, so each channel may be off by up to 8.
        const QColor line = Palette::moodMark(mood).resolved(scheme);
        QVERIFY2(distance(drawn, line) <= 8,
                 qPrintable(drawn.name() + QStringLiteral(" vs the mood's ") + line.name()));
    }
};

QTEST_MAIN(RouteColoursTest)
#include "tst_routecolours.moc"
