// Review sheet of the route map at the size of the popover's card: a congested commute with
// alternates, pins and incidents in both schemes, the preview, an open callout and the tile layer;
// plus probes of the drawn line's colours.

#include "platform/net/HttpClient.h"
#include "platform/net/TileCache.h"
#include "platform/net/TileSource.h"
#include "providers/MockTrafficProvider.h"
#include "support/FakeClock.h"
#include "support/FixtureTiles.h"
#include "support/GallerySheet.h"
#include "support/LocalHttpServer.h"
#include "ui/kit/Palette.h"
#include "ui/kit/RenderWidget.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/maps/MapCanvas.h"
#include "ui/maps/RouteMapView.h"

#include <QBuffer>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace tolvane;
using tolvane::test::FakeClock;
using tolvane::test::LocalHttpServer;

namespace {

constexpr QSize kCardSize(400, 250);

// The mock provider's sample commute with a congestion pattern that passes through every colour.
RouteMapContent sampleCommute(bool interactive)
{
    // The list needs at least 14 points: the incidents below index up to main[13], and detour()
    // divides by the size minus 6.
    const QList<Coordinate> main = MockTrafficProvider::samplePolyline();
    QList<CongestionSegment> congestion;
    // The runs add up to 19 segments in road order: 0 to 4 low, 5 to 7 moderate, 8 to 11 heavy, 12
    // and 13 severe, 14 and 15 moderate, 16 to 18 low.
    const QList<std::pair<CongestionLevel, int>> runs = {
        {CongestionLevel::low, 5},    {CongestionLevel::moderate, 3}, {CongestionLevel::heavy, 4},
        {CongestionLevel::severe, 2}, {CongestionLevel::moderate, 2}, {CongestionLevel::low, 3}};
    for (const auto &[level, count] : runs) {
        for (int i = 0; i < count; ++i)
            congestion.append(CongestionSegment::fromLevel(level));
    }
    // Two alternates that leave the main road for a stretch on either side.
    auto detour = [&](double offset) {
        // Works on a copy, so main stays as it is. The three points at either end are not moved,
        // which lets an alternate leave and rejoin the main road. Between them the shift follows
        // half a sine wave: with 20 points, i = 3 gives sin(0) = 0 and i = 10 gives sin(7/14 of
        // pi) = 1, the full offset in degrees of longitude.
        QList<Coordinate> points = main;
        for (qsizetype i = 3; i < points.size() - 3; ++i)
            points[i].longitude += offset * std::sin(double(i - 3) / double(points.size() - 6) * 3.14159);
        return points;
    };
    RouteMapContent content;
    content.routes = {Route::make(QStringLiteral("GA-400 S"), 3120, 2100, 28900, main, {}, congestion),
                      Route::make(QStringLiteral("Peachtree Rd"), 3300, 2400, 30100, detour(0.028)),
                      Route::make(QStringLiteral("I-75 S"), 3480, 2500, 33600, detour(-0.03))};
    content.originCoordinate = main.first();
    content.destinationCoordinate = main.last();
    // The incidents sit on points 4, 9 and 13 of the main line, so their markers cover parts of it
    // and probesOnTheLine() has to search for a free spot.
    content.incidents = {
        TrafficIncident{QStringLiteral("Slow traffic"),
                        IncidentSeverity::minor,
                        main[4],
                        IncidentType::congestion,
                        false,
                        {QStringLiteral("GA-400 S")},
                        {}},
        TrafficIncident{QStringLiteral("Lane closed for repairs"),
                        IncidentSeverity::major,
                        main[9],
                        IncidentType::construction,
                        false,
                        {QStringLiteral("GA-400 S")},
                        {QStringLiteral("right")}},
        TrafficIncident{QStringLiteral("Multi-vehicle crash"),
                        IncidentSeverity::severe,
                        main[13],
                        IncidentType::accident,
                        true,
                        {QStringLiteral("GA-400 S"), QStringLiteral("I-85 S")},
                        {QStringLiteral("left"), QStringLiteral("center")}},
    };
    content.isInteractive = interactive;
    return content;
}

// The interactive flag goes both to the constructor and into the content, so the two cannot
// disagree. The environment and the size are in place before the content is set. The cache stays
// the caller's and has to outlive the view.
std::unique_ptr<RouteMapView> makeMap(ColorScheme scheme, bool interactive,
                                      std::optional<TileSource> tiles = {}, TileCache *cache = nullptr)
{
    auto view = std::make_unique<RouteMapView>(interactive, std::move(tiles), cache);
    auto *environment = new ViewEnvironment;
    environment->setColorScheme(scheme);
    ViewEnvironment::install(view.get(), environment);
    view->resize(kCardSize);
    RouteMapContent content = sampleCommute(interactive);
    // The popover's preview shows no incidents.
    if (!interactive)
        content.incidents.clear();
    view->setContent(content);
    return view;
}

// Compares the unresolved AdaptiveColor, so one lookup serves both schemes. Dashed overlays are
// passed over, the first solid match wins, and nullptr means that no overlay fits. The result
// points into the canvas's overlays, so use it before the content changes.
const MapOverlay *overlayOfColor(const MapCanvas &canvas, const AdaptiveColor &color)
{
    for (const MapOverlay &overlay : canvas.overlays()) {
        if (overlay.color == color && overlay.dashPattern.isEmpty())
            return &overlay;
    }
    return nullptr;
}

} // namespace

Q_DECLARE_METATYPE(tolvane::ColorScheme)

class RouteMapGalleryTest : public QObject {
    Q_OBJECT
private slots:
    void sheet()
    {
        GallerySheet sheet(QStringLiteral("route-map"), 2);
        for (ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
            const QString name =
                scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
            auto window = makeMap(scheme, true);
            sheet.add(QStringLiteral("Traffic-map window, %1").arg(name), window.get());
            auto preview = makeMap(scheme, false);
            sheet.add(QStringLiteral("Popover preview, %1").arg(name), preview.get());
        }
        // The views are built afresh, so the selection made here does not show in the plain
        // pictures above. If several markers were both required and able to show a callout, the
        // last one selected would decide.
        for (ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
            auto window = makeMap(scheme, true);
            const QList<MapAnnotation> &markers = window->canvas()->annotations();
            for (int i = 0; i < markers.size(); ++i) {
                if (markers[i].displayPriority == MapAnnotation::kRequired && markers[i].canShowCallout)
                    window->canvas()->selectAnnotation(i);
            }
            // Stops the test before a map without a callout is filed under a callout's caption.
            QVERIFY(window->canvas()->selectedAnnotation());
            sheet.add(
                QStringLiteral("Callout of the severe incident, %1")
                    .arg(scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light")),
                window.get());
        }

        // The base map the program draws, from a local server of made-up street-map tiles.
        LocalHttpServer server;
        QVERIFY(server.start());
        test::serveFixtureTiles(server);
        TileServers servers;
        servers.openStreetMap = server.url(QStringLiteral("/osm"));
        const TileSource source = TileSource::openStreetMap(servers);
        // Locals are destroyed in reverse order: the cache goes first, while the client, the clock
        // and the folder it was given still exist, and QTemporaryDir then deletes the folder.
        QTemporaryDir folder;
        FakeClock clock;
        HttpClient http;
        TileCache cache(http, folder.path(), clock);
        for (bool interactive : {true, false}) {
            for (ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
                auto window = makeMap(scheme, interactive, source, &cache);
                renderWidget(window.get(), 2); // asks for the tiles in view
                // The wait has to follow the render above: before a tile is asked for, both counts
                // could be zero and the check would pass at once. QTRY_VERIFY runs the event loop
                // until no download is running or queued, and the view is then added to the sheet
                // with its tiles at hand.
                QTRY_VERIFY(cache.runningCount() + cache.waitingCount() == 0);
                sheet.add(
                    QStringLiteral("%1 on the street map, %2")
                        .arg(interactive ? QStringLiteral("Traffic-map window") : QStringLiteral("Preview"),
                             scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light")),
                    window.get());
            }
        }
        QVERIFY(!sheet.write().isEmpty());
    }

    // The line is drawn where the route runs, in its congestion colour, above the background.
    void probesOnTheLine_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("dark") << ColorScheme::dark;
        QTest::newRow("light") << ColorScheme::light;
    }

    void probesOnTheLine()
    {
        QFETCH(ColorScheme, scheme);
        auto window = makeMap(scheme, true);
        // At scale 1 a position in the view is also a pixel position in the image, so the probe
        // found below can be read directly.
        const QImage image = renderWidget(window.get(), 1);
        const MapViewport viewport = window->canvas()->viewport();
        const QColor background = Palette::backgroundBottom().resolved(scheme);

        // Congestion stretches in their moods' colours, as the cards give them.
        for (const TrafficMood mood : {TrafficMood::heavy, TrafficMood::clear}) {
            const QColor expected = Palette::moodMark(mood).resolved(scheme);
            const MapOverlay *piece = overlayOfColor(*window->canvas(), Palette::moodMark(mood));
            QVERIFY(piece);
            // The middle of a stretch that no marker covers.
            std::optional<QPoint> probe;
            // Takes the first pair of neighbouring points whose middle is free. The middle of
            // (100, 40) and (120, 60) is (110, 50), which lies on the straight piece between them.
            for (qsizetype i = 0; i + 1 < piece->points.size() && !probe; ++i) {
                const QPointF middle =
                    (viewport.toView(piece->points[i]) + viewport.toView(piece->points[i + 1])) / 2;
                bool covered = false;
                // The marker's box is widened by 4 on each side, so a box from 50 to 70 rules out
                // 46 to 74 and the marker's edge cannot tint the probe.
                for (int k = 0; k < window->canvas()->annotations().size(); ++k)
                    covered = covered ||
                              window->canvas()->annotationRect(k).adjusted(-4, -4, 4, 4).contains(middle);
                if (!covered)
                    probe = middle.toPoint();
            }
            QVERIFY(probe);
            const QColor drawn = image.pixelColor(*probe);
            // The line's own colour, opaque over its casing.
            auto mix = [&](float line, float) { return line; };
            // mix returns its first argument, so the background does not enter the comparison. The
            // tolerance of 0.05 per channel is about 13 of 255 steps.
            QVERIFY2(std::abs(drawn.redF() - mix(expected.redF(), background.redF())) < 0.05,
                     qPrintable(drawn.name()));
            QVERIFY2(std::abs(drawn.greenF() - mix(expected.greenF(), background.greenF())) < 0.05,
                     qPrintable(drawn.name()));
            QVERIFY2(std::abs(drawn.blueF() - mix(expected.blueF(), background.blueF())) < 0.05,
                     qPrintable(drawn.name()));
        }
        // Away from every line and marker: the plain background.
        QCOMPARE(image.pixel(3, 3), background.rgba());
    }
};

// The macro supplies main() and the application object the widgets need. The .moc file is included
// below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(RouteMapGalleryTest)
#include "tst_routemapgallery.moc"
