// Review sheet of the route views: the single route card and the route list in both colour
// schemes, with congestion, incidents, a selection and a larger font scale.

#include "support/GallerySheet.h"
#include "ui/kit/DevDesignOverrides.h"
#include "ui/kit/Painting.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/popover/RouteListView.h"
#include "ui/popover/SingleRouteCard.h"

#include "platform/storage/UserDefaults.h"
#include "settings/SettingsStore.h"
#include "support/FakeClock.h"

#include <QPainter>
#include <QtTest>

using namespace tolvane;

namespace {

using Segments = QList<CongestionSegment>;

constexpr int kPopoverWidth = 320;
constexpr int kPadding = 20;

// The popover's background behind one route view, in one scheme.
class PopoverBackdrop : public QWidget {
public:
    // A font scale of 1 leaves the environment without design overrides, so those pictures show
    // the views at their nominal sizes. Otherwise the overrides are created with the environment
    // as their parent.
    PopoverBackdrop(ColorScheme scheme, double fontScale)
    {
        auto *environment = new ViewEnvironment();
        environment->setColorScheme(scheme);
        if (fontScale != 1) {
            auto *overrides = new DevDesignOverrides(environment);
            overrides->setFontScale(fontScale);
            environment->setDevDesignOverrides(overrides);
        }
        ViewEnvironment::install(this, environment);
    }

    // The view must already be a child of this backdrop and have its inputs, because its height is
    // asked for once, here. The width is 320 - 2 * 20 = 280, and a view 100 high gives a backdrop
    // of 320 by 140.
    void hold(QWidget *view)
    {
        const int width = kPopoverWidth - 2 * kPadding;
        view->setGeometry(kPadding, kPadding, width, view->heightForWidth(width));
        resize(kPopoverWidth, view->height() + 2 * kPadding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme scheme = ViewEnvironment::of(this)->colorScheme();
        QPainter painter(this);
        QPainterPath all;
        all.addRect(QRectF(rect()));
        Painting::fillVerticalGradient(painter, all, Palette::backgroundTop().resolved(scheme),
                                       Palette::backgroundBottom().resolved(scheme));
    }
};

// The level stays unknown, so the number alone decides a segment's colour. With the bounds of 40
// and 60, the values 10, 20, 45, 70, 30, 15 read as clear, clear, moderate, heavy, clear, clear.
Segments congestion(std::initializer_list<int> values)
{
    Segments segments;
    for (int value : values) {
        segments.append({CongestionLevel::unknown, value});
    }
    return segments;
}

// The order matters to the callers, which pick routes by index: 0 is the plain card, 1 has the
// long name and the notice. Since incidents are listed under rows with notices, they show under
// the second route. The third has neither notice nor congestion, so its bar is drawn in a single
// mood colour.
QList<Route> sampleRoutes()
{
    const QList<Coordinate> line{{47.37, 8.54}, {47.40, 8.50}, {47.43, 8.45}, {47.46, 8.40}, {47.50, 8.33}};
    return {
        Route::make(QStringLiteral("A1 via Winterthur"), 1799, 1500, 31200, line, {},
                    congestion({10, 20, 45, 70, 30, 15})),
        Route::make(QStringLiteral("Seestrasse and the lakeside road through Horgen"), 2130, 1560, 28900,
                    line, {QStringLiteral("Accident ahead")}, congestion({20, 65, 80, 55, 20})),
        Route::make(QStringLiteral("Hauptstrasse"), 2760, 1800, 26400, line),
    };
}

QList<TrafficIncident> sampleIncidents()
{
    TrafficIncident crash;
    crash.description =
        QStringLiteral("Multi-vehicle collision, right and centre lanes blocked near the Au junction");
    crash.severity = IncidentSeverity::major;
    crash.type = IncidentType::accident;
    crash.lanesBlocked = {QStringLiteral("right"), QStringLiteral("centre")};
    crash.affectedRoads = {QStringLiteral("Seestrasse")};
    TrafficIncident closure;
    closure.description = QStringLiteral("Bridge closed for repairs");
    closure.severity = IncidentSeverity::minor;
    closure.type = IncidentType::roadClosure;
    closure.isClosed = true;
    closure.affectedRoads = {QStringLiteral("Zugerstrasse")};
    TrafficIncident third;
    third.description = QStringLiteral("Not shown: only the first two are listed");
    return {crash, closure, third};
}

} // namespace

// One test draws eight pictures, four cases in two schemes, and checks by itself just that the
// sheet was written. The looks are left to the eye.
class RoutesGalleryTest : public QObject {
    Q_OBJECT
private slots:
    void sheet()
    {
        QTemporaryDir dir;
        test::FakeClock clock;
        // The settings live in a temporary folder, so the pictures do not depend on the user's own
        // preferences and do not change them.
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
        SettingsStore settings(defaults, clock);

        GallerySheet sheet(QStringLiteral("routes"), 2);
        const QList<Route> routes = sampleRoutes();
        const auto schemes = {ColorScheme::dark, ColorScheme::light};
        auto name = [](ColorScheme scheme) { return scheme == ColorScheme::dark ? "dark" : "light"; };
        // Holds the backdrops, and with them their child views, until the test ends. It is
        // declared after the settings and so destroyed before them, which keeps a list from
        // outliving the store it was given.
        QList<std::shared_ptr<QWidget>> keep;

        auto addCard = [&](ColorScheme scheme, const Route &route, TrafficMood mood, double fontScale,
                           const QString &caption) {
            auto backdrop = std::make_shared<PopoverBackdrop>(scheme, fontScale);
            auto *card = new SingleRouteCard(backdrop.get());
            // Replaces the real opener, so no maps program can be started from the sheet.
            card->setUrlOpener([](const QUrl &) { return true; });
            card->setInputs({route, mood, MapsApp::appleMaps, {47.37, 8.54}, {47.50, 8.33}});
            // hold() comes after setInputs(), since the name's length, the font scale and the
            // incidents can change the height it measures.
            backdrop->hold(card);
            backdrop->show();
            sheet.add(caption + QStringLiteral(", ") + QLatin1String(name(scheme)), backdrop.get());
            keep << backdrop;
        };
        auto addList = [&](ColorScheme scheme, std::optional<Route> selected, TrafficMood mood,
                           double fontScale, const QString &caption) {
            auto backdrop = std::make_shared<PopoverBackdrop>(scheme, fontScale);
            auto *list = new RouteListView(settings, backdrop.get());
            list->setUrlOpener([](const QUrl &) { return true; });
            RouteListInputs inputs;
            inputs.result.routes = routes;
            inputs.result.incidents = sampleIncidents();
            // An empty selection stands for a hidden map and makes the first row active; a route
            // makes its own row active instead.
            inputs.selectedRoute = selected;
            inputs.mood = mood;
            inputs.preferredMapsApp = MapsApp::googleMaps;
            list->setInputs(inputs);
            backdrop->hold(list);
            backdrop->show();
            sheet.add(caption + QStringLiteral(", ") + QLatin1String(name(scheme)), backdrop.get());
            keep << backdrop;
        };

        for (const ColorScheme scheme : schemes) {
            addCard(scheme, routes.at(0), TrafficMood::clear, 1, QStringLiteral("Card, clear, congestion"));
        }
        for (const ColorScheme scheme : schemes) {
            addCard(scheme, routes.at(1), TrafficMood::heavy, 1.5,
                    QStringLiteral("Card, heavy, incident, long name, font scale 1.5"));
        }
        for (const ColorScheme scheme : schemes) {
            addList(scheme, std::nullopt, TrafficMood::moderate, 1,
                    QStringLiteral("List, map hidden (first row active), moderate"));
        }
        for (const ColorScheme scheme : schemes) {
            addList(scheme, routes.at(1), TrafficMood::heavy, 1,
                    QStringLiteral("List, map on the second route, heavy"));
        }
        // An empty path is how write() reports failure.
        const QString path = sheet.write();
        QVERIFY2(!path.isEmpty(), "the sheet could not be written");
    }
};

QTEST_MAIN(RoutesGalleryTest)
#include "tst_routesgallery.moc"
