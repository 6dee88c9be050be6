// The island's arithmetic: display metrics, canvas, sizes per look, placement on screen, hit test,
// and what the island shows for a given commute state.

#include "model/DevClock.h"
#include "model/LocalTime.h"
#include "ui/island/NotchGeometry.h"
#include "ui/island/NotchIslandPresenter.h"
#include "ui/island/NotchModel.h"
#include "ui/kit/Palette.h"

#include <QtTest>

using namespace tolvane;

// Test data columns store their values as QVariant, which needs these types registered. The macro
// has to stand outside any namespace, hence the full names.
Q_DECLARE_METATYPE(tolvane::ScreenInfo)
Q_DECLARE_METATYPE(tolvane::NotchMetrics)
Q_DECLARE_METATYPE(tolvane::NotchState)
Q_DECLARE_METATYPE(tolvane::NotchHit)
Q_DECLARE_METATYPE(std::optional<tolvane::NotchMetrics>)

namespace {

// Only the top of the available area is moved, by `topPanel`. The defaults describe a display
// without a panel and with a pixel ratio of 1.
ScreenInfo plainScreen(QRectF frame, double topPanel = 0, double ratio = 1)
{
    ScreenInfo screen;
    screen.frame = frame;
    screen.availableGeometry = frame.adjusted(0, topPanel, 0, 0);
    screen.devicePixelRatio = ratio;
    return screen;
}

// A display with a camera housing: `inset` tall, from `left` to `right` on its top edge.
ScreenInfo housedScreen(QRectF frame, double inset, double left, double right)
{
    ScreenInfo screen = plainScreen(frame);
    screen.safeAreaTopInset = inset;
    // The housing is given only by what it leaves free on either side. With 656 and 856 on a
    // 1512-wide display the areas are 0 to 656 and 856 to 1512, and the gap of 200 is the housing.
    // If `left` is greater than `right`, the areas overlap.
    screen.auxiliaryTopLeftArea = QRectF(frame.left(), frame.top(), left - frame.left(), inset);
    screen.auxiliaryTopRightArea = QRectF(right, frame.top(), frame.right() - right, inset);
    return screen;
}

NotchMetrics makeMetrics(bool hasNotch, double band, QRectF notch, QRectF frame, double islandTop = 0)
{
    // The values are matched by position, so their order must follow the members of NotchMetrics.
    return {hasNotch, band, notch, frame, islandTop};
}

const QRectF kLaptop(0, 0, 1512, 982);

} // namespace

class NotchIslandTest : public QObject {
    Q_OBJECT
private slots:
    void metrics_data()
    {
        QTest::addColumn<QList<ScreenInfo>>("screens");
        QTest::addColumn<qsizetype>("mainIndex");
        QTest::addColumn<std::optional<NotchMetrics>>("expected");

        // Without a housing its rectangle is 0 wide and only marks the middle of the display: 1512
        // / 2 = 756. The band falls back to 24.
        QTest::newRow("no housing, no top panel: 24-point pill band on the middle of the top edge")
            << QList{plainScreen(kLaptop)} << qsizetype(0)
            << std::optional(makeMetrics(false, 24, QRectF(756, 0, 0, 24), kLaptop));
        // The panel's height replaces the 24, and the island's top moves down to 27, the lower
        // edge of the panel.
        QTest::newRow("no housing, a 27-point top panel sets the band")
            << QList{plainScreen(kLaptop, 27)} << qsizetype(0)
            << std::optional(makeMetrics(false, 27, QRectF(756, 0, 0, 27), kLaptop, 27));
        // The width is 856 - 656 = 200. The island's top stays at 0, because it joins the housing
        // at the edge.
        QTest::newRow("a housing 200 wide, 37 tall")
            << QList{housedScreen(kLaptop, 37, 656, 856)} << qsizetype(0)
            << std::optional(makeMetrics(true, 37, QRectF(656, 0, 200, 37), kLaptop));
        // The inset of 32 and the panel of 30 differ on purpose: the expected band of 30 shows
        // that the panel is used once the side areas are missing.
        QTest::newRow("top inset without the side areas: chosen, but no housing") << [] {
            ScreenInfo screen = plainScreen(kLaptop, 30);
            screen.safeAreaTopInset = 32;
            return QList{screen};
        }() << qsizetype(0) << std::optional(makeMetrics(false, 30, QRectF(756, 0, 0, 30), kLaptop, 30));
        // 700 - 800 would be -100. The width stops at 0 and the left edge stays at 800.
        QTest::newRow("overlapping side areas give a housing 0 wide, never negative")
            << QList{housedScreen(kLaptop, 37, 800, 700)} << qsizetype(0)
            << std::optional(makeMetrics(true, 37, QRectF(800, 0, 0, 37), kLaptop));
        QTest::newRow("a display 390 wide")
            << QList{plainScreen(QRectF(0, 0, 390, 844))} << qsizetype(0)
            << std::optional(makeMetrics(false, 24, QRectF(195, 0, 0, 24), QRectF(0, 0, 390, 844)));
        // Lies to the right of the laptop display and starts 200 above it, so an origin left out
        // of a calculation shows in the result.
        const QRectF secondary(1512, -200, 1280, 800);
        QTest::newRow("two screens, ratios 1 and 2, main first: the main one, in layout pixels")
            << QList{plainScreen(kLaptop, 0, 1), plainScreen(secondary, 32, 2)} << qsizetype(0)
            << std::optional(makeMetrics(false, 24, QRectF(756, 0, 0, 24), kLaptop));
        // The middle is 1512 + 1280 / 2 = 2152 and the island's top is -200 + 32 = -168. The ratio
        // of 2 neither halves nor doubles the 32.
        QTest::newRow("two screens, ratios 1 and 2, main second: its band and middle, not the first's")
            << QList{plainScreen(kLaptop, 0, 1), plainScreen(secondary, 32, 2)} << qsizetype(1)
            << std::optional(makeMetrics(false, 32, QRectF(2152, -200, 0, 32), secondary, -168));
        // The main index is 0, yet the second screen is chosen. Its housing runs from 2052 to
        // 2252, 200 wide.
        QTest::newRow("the housing on the secondary display wins over the main one")
            << QList{plainScreen(kLaptop), housedScreen(secondary, 37, 2052, 2252)} << qsizetype(0)
            << std::optional(makeMetrics(true, 37, QRectF(2052, -200, 200, 37), secondary, -200));
        // With no screens there is no index, so the metrics are never computed.
        QTest::newRow("no screen at all")
            << QList<ScreenInfo>{} << qsizetype(-1) << std::optional<NotchMetrics>();
    }
    void metrics()
    {
        QFETCH(QList<ScreenInfo>, screens);
        QFETCH(qsizetype, mainIndex);
        QFETCH(std::optional<NotchMetrics>, expected);
        const auto index = NotchGeometry::targetScreenIndex(screens, mainIndex);
        // A failed comparison ends the test here, so past this line both values are present or
        // both are absent, and `*expected` below can be read whenever there is an index.
        QCOMPARE(index.has_value(), expected.has_value());
        if (index)
            QCOMPARE(NotchGeometry::metrics(screens.at(*index)), *expected);
    }

    // The slim pill on screen: below a panel that reserves the top edge, at the top edge without
    // one; centred on the display, whatever panels take from its sides. The opened island keeps an
    // empty band above its content only where it covers the top band itself.
    void placementBesidePanels_data()
    {
        QTest::addColumn<ScreenInfo>("screen");
        QTest::addColumn<QRectF>("pill");
        QTest::addColumn<double>("expandedBand");
        const QRectF full(0, 0, 1920, 1080);
        // Sets the available area freely, which plainScreen() can't do for panels at the side or
        // bottom.
        const auto withArea = [](QRectF frame, QRectF area) {
            ScreenInfo screen = plainScreen(frame);
            screen.availableGeometry = area;
            return screen;
        };
        // The pill is 200 wide around the middle at 960, so it starts at 860.
        QTest::newRow("no panel: the top edge") << plainScreen(full) << QRectF(860, 0, 200, 24) << 24.0;
        // The island hangs below the panel and doesn't cover it, so the opened island needs no
        // empty band and the last value is 0.
        QTest::newRow("a 27-pixel top panel: below it, as tall as it")
            << plainScreen(full, 27) << QRectF(860, 27, 200, 27) << 0.0;
        // The area is shorter only at the bottom. Its top still equals that of the display, so
        // this counts as having no top panel.
        QTest::newRow("a bottom panel only: the top edge")
            << withArea(full, QRectF(0, 0, 1920, 1040)) << QRectF(860, 0, 200, 24) << 24.0;
        // The middle of the free area would be 64 + 928 = 992 and would put the pill at 892. The
        // expected 860 comes from the whole display.
        QTest::newRow("a dock on the left: the top edge, centred on the display")
            << withArea(full, QRectF(64, 0, 1856, 1080)) << QRectF(860, 0, 200, 24) << 24.0;
        QTest::newRow("top panel and left dock: below the panel")
            << withArea(full, QRectF(64, 32, 1856, 1048)) << QRectF(860, 32, 200, 32) << 0.0;
        // The middle is 2152, so the pill starts at 2052, and its top is -200 + 32 = -168.
        QTest::newRow("a display above the main one, with a top panel")
            << plainScreen(QRectF(1512, -200, 1280, 800), 32) << QRectF(2052, -168, 200, 32) << 0.0;
        // 76 on each side of the 200-wide housing gives 352, starting at 656 - 76 = 580.
        QTest::newRow("a housing: around it at the top edge, even with the band reserved")
            << housedScreen(kLaptop, 37, 656, 856) << QRectF(580, 0, 352, 37) << 37.0;
    }
    void placementBesidePanels()
    {
        QFETCH(ScreenInfo, screen);
        QFETCH(QRectF, pill);
        QFETCH(double, expandedBand);
        // Imitates a desktop that keeps windows out of the housing's band. The free area then
        // starts at 37, but the island still has to sit at 0.
        if (screen.safeAreaTopInset > 0)
            screen.availableGeometry = screen.frame.adjusted(0, screen.safeAreaTopInset, 0, 0);
        NotchModel model(NotchGeometry::metrics(screen));
        QCOMPARE(model.state(), NotchState::glance);
        QCOMPARE(model.islandRectOnScreen(), pill);
        // Without margins the panel is just the pill, so its top has to be the same once turned
        // into whole pixels.
        QCOMPARE(model.panelFrame({}).top(), qRound(pill.top()));
        QCOMPARE(model.expandedTopBand(), expandedBand);
    }

    // The metrics to use when no display is known: a band of 24 and empty rectangles.
    void fallbackMetrics() { QCOMPARE(NotchMetrics::fallback(), makeMetrics(false, 24, QRectF(), QRectF())); }

    void canvas_data()
    {
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<QSizeF>("canvas");
        // The width stops at 900 although the display is wider, and the height is that of the
        // display.
        QTest::newRow("1512 x 982") << kLaptop << QSizeF(900, 982);
        // The width is limited by the display, but the height doesn't go below 560, so the canvas
        // reaches 60 past the lower edge.
        QTest::newRow("800 x 500 reaches below the display") << QRectF(0, 0, 800, 500) << QSizeF(800, 560);
    }
    void canvas()
    {
        QFETCH(QRectF, frame);
        QFETCH(QSizeF, canvas);
        QCOMPARE(NotchGeometry::canvasSize(NotchGeometry::metrics(plainScreen(frame))), canvas);
    }

    void islandSize_data()
    {
        QTest::addColumn<NotchMetrics>("metrics");
        QTest::addColumn<NotchState>("state");
        QTest::addColumn<double>("peekWidth");
        QTest::addColumn<double>("expandedHeight");
        QTest::addColumn<QSizeF>("size");

        const NotchMetrics housed = NotchGeometry::metrics(housedScreen(kLaptop, 37, 656, 856));
        const NotchMetrics plain = NotchGeometry::metrics(plainScreen(kLaptop));
        const NotchMetrics narrow = NotchGeometry::metrics(plainScreen(QRectF(0, 0, 390, 844)));
        // 200 + 2 x 76 = 352, as tall as the band. The measured sizes play no part in the pill.
        QTest::newRow("pill around a 200-wide housing")
            << housed << NotchState::glance << 380.0 << 360.0 << QSizeF(352, 37);
        // With no housing to go around, the pill has a fixed width of 200.
        QTest::newRow("pill without a housing")
            << plain << NotchState::glance << 380.0 << 360.0 << QSizeF(200, 24);
        // The starting width of 380 lies under the minimum of 384, so the minimum is used. The
        // height is 37 + 46 = 83.
        QTest::newRow("card before any measure: 384 wide, band + 46 tall")
            << housed << NotchState::peek << 380.0 << 360.0 << QSizeF(384, 83);
        // 250 is raised to 384, and the height is 24 + 46 = 70.
        QTest::newRow("card, narrow row: the lower bound")
            << plain << NotchState::peek << 250.0 << 360.0 << QSizeF(384, 70);
        // The canvas is 900 wide on this display, so the card may be at most 900 - 24 = 876.
        QTest::newRow("card, 950 wide row on 1512: canvas less 24")
            << plain << NotchState::peek << 950.0 << 360.0 << QSizeF(876, 70);
        // The canvas is only 390 wide, so the limit is 390 - 24 = 366. That is less than the
        // minimum of 384, and the limit has to win or the card would not fit its margins.
        QTest::newRow("card on a 390 display: the upper bound wins")
            << narrow << NotchState::peek << 380.0 << 360.0 << QSizeF(366, 70);
        // The open island has the same minimum width as the card, while its height is taken as
        // measured.
        QTest::newRow("expanded before any measure")
            << plain << NotchState::expanded << 380.0 << 360.0 << QSizeF(384, 360);
        // Both measures lie within the limits and pass through unchanged: 412 is above 384 and
        // below 876.
        QTest::newRow("expanded, measured")
            << plain << NotchState::expanded << 412.0 << 530.0 << QSizeF(412, 530);
    }
    void islandSize()
    {
        QFETCH(NotchMetrics, metrics);
        QFETCH(NotchState, state);
        QFETCH(double, peekWidth);
        QFETCH(double, expandedHeight);
        QFETCH(QSizeF, size);
        NotchModel model(metrics);
        model.setState(state);
        // Both measures are set for every look, so the rows also show what a look ignores: the
        // pill ignores both and the card ignores the height.
        model.setPeekContentWidth(peekWidth);
        model.setExpandedContentHeight(expandedHeight);
        QCOMPARE(model.islandSize(), size);
    }

    void freshModel()
    {
        NotchModel model(NotchMetrics::fallback());
        QCOMPARE(model.state(), NotchState::glance);
        // These starting values are what the "before any measure" rows use for their sizes.
        QCOMPARE(model.expandedContentHeight(), 360.0);
        QCOMPARE(model.peekContentWidth(), 380.0);
        QCOMPARE(model.resetToken(), 0);
        QCOMPARE(notchStateName(NotchState::expanded), QStringLiteral("expanded"));
    }

    // The island hangs from the canvas's top edge, centred, and the canvas from the display's top
    // edge, centred on the housing; the panel is the island plus its shadow room.
    void placement()
    {
        NotchModel housed(NotchGeometry::metrics(housedScreen(kLaptop, 37, 656, 856)));
        // 274 from the left; 945 from the canvas's bottom (982 - 37) is 0 from its top.
        QCOMPARE(housed.islandRectInCanvas(), QRectF(274, 0, 352, 37));
        // The canvas is 900 wide and centred on the housing's middle at 756, so it starts at 306.
        // Adding the pill's 274 gives 580, the position on screen checked next.
        QCOMPARE(housed.canvasOrigin(), QPointF(756 - 450, 0));
        // The pill reaches 76 beyond the housing on each side.
        QCOMPARE(housed.islandRectOnScreen(), QRectF(656 - 76, 0, 352, 37));

        const QRectF secondary(1512, -200, 1280, 800);
        NotchModel plain(NotchGeometry::metrics(plainScreen(secondary)));
        plain.setState(NotchState::peek);
        // Half of the card's 384 is 192, taken off the middle at 2152. The top is -200, the upper
        // edge of this display.
        QCOMPARE(plain.islandRectOnScreen(), QRectF(2152 - 192, -200, 384, 70));
        // 22 on each side and 32 below are added for the shadow. The top margin is 0, so the
        // window starts exactly at the edge of the display.
        QCOMPARE(plain.panelFrame(QMarginsF(22, 0, 22, 32)), QRect(2152 - 192 - 22, -200, 384 + 44, 70 + 32));
        // Half points round outwards to whole pixels.
        NotchModel odd(NotchGeometry::metrics(plainScreen(QRectF(0, 0, 1365, 768))));
        // The middle is 682.5, so the pill spans 582.5 to 782.5. Rounding outwards gives 582 to
        // 783, which is 201 wide; rounding inwards would cut off the edges.
        QCOMPARE(odd.panelFrame({}), QRect(582, 0, 201, 24));
    }

    void hitTest_data()
    {
        QTest::addColumn<NotchState>("state");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<NotchHit>("hit");
        // The card on a 1512-wide display: x 258 to 642 of the 900-wide canvas, 70 tall.
        QTest::newRow("pill, inside") << NotchState::glance << QPointF(450, 10) << NotchHit::expand;
        // The pill spans x 350 to 550 on the canvas. The right edge itself no longer belongs to
        // it.
        QTest::newRow("pill, first point right of it")
            << NotchState::glance << QPointF(550, 10) << NotchHit::none;
        QTest::newRow("pill, one point left of it")
            << NotchState::glance << QPointF(349, 10) << NotchHit::none;
        // The pill is 24 tall, so y 24 is the first point outside, as with the right edge.
        QTest::newRow("pill, just below it") << NotchState::glance << QPointF(450, 24) << NotchHit::none;
        // y 60 lies below the 24-point band and x 260 far left of the pill, so this point hits
        // only because the card is larger.
        QTest::newRow("card, inside its drop") << NotchState::peek << QPointF(260, 60) << NotchHit::expand;
        QTest::newRow("card, one point left of it") << NotchState::peek << QPointF(257, 60) << NotchHit::none;
        // A point on the open island is reported as content and not as a request to open it again.
        QTest::newRow("expanded, inside: the popover's")
            << NotchState::expanded << QPointF(600, 300) << NotchHit::content;
        // The model keeps its starting height of 360, so y 360 is the first point below the
        // island.
        QTest::newRow("expanded, below it") << NotchState::expanded << QPointF(600, 360) << NotchHit::none;
    }
    void hitTest()
    {
        QFETCH(NotchState, state);
        QFETCH(QPointF, point);
        QFETCH(NotchHit, hit);
        // No sizes are measured here, so the card and the open island have their minimum width of
        // 384.
        NotchModel model(NotchGeometry::metrics(plainScreen(kLaptop)));
        model.setState(state);
        QCOMPARE(model.hitTest(point), hit);
    }

    void preferredPlatform_data()
    {
        QTest::addColumn<QByteArray>("qpa");
        QTest::addColumn<QByteArray>("wayland");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("session");
        QTest::addColumn<QByteArray>("platform");
        // With both displays on offer, X11 is asked for by name, so the program runs through
        // XWayland.
        QTest::newRow("wayland with XWayland beside it")
            << QByteArray() << QByteArray("wayland-0") << QByteArray(":0") << QByteArray("wayland")
            << QByteArray("xcb");
        // Without an X display xcb could not connect, so no platform is named.
        QTest::newRow("wayland session, no X display: Qt's choice")
            << QByteArray() << QByteArray("wayland-0") << QByteArray() << QByteArray("wayland")
            << QByteArray();
        // The same session as in the first row. The value already set is what stops the program
        // from choosing.
        QTest::newRow("a platform chosen by the user stays")
            << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray(":0") << QByteArray("wayland")
            << QByteArray();
        QTest::newRow("plain X11") << QByteArray() << QByteArray() << QByteArray(":0") << QByteArray("x11")
                                   << QByteArray();
    }
    void preferredPlatform()
    {
        QFETCH(QByteArray, qpa);
        QFETCH(QByteArray, wayland);
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, session);
        QFETCH(QByteArray, platform);
        // No preference comes back as an empty optional, and the rows write it as an empty array.
        QCOMPARE(NotchGeometry::preferredPlatform(qpa, wayland, display, session).value_or(QByteArray()),
                 platform);
    }

    void look_data()
    {
        QTest::addColumn<std::optional<double>>("travelTime");
        QTest::addColumn<int>("failures");
        QTest::addColumn<TrafficMood>("mood");
        QTest::addColumn<QString>("glance");
        QTest::addColumn<QString>("peek");
        QTest::addColumn<int>("delay");
        QTest::addColumn<QString>("arriveGlance");
        QTest::addColumn<QString>("arrivePeek");

        // Now is 08:15 local; the baseline is 1,500 s.
        QTest::newRow("no result yet") << std::optional<double>() << 0 << TrafficMood::unknown << "--"
                                       << "--" << 0 << "--:--"
                                       << "\u2014:\u2014\u2014";
        // 95 / 60 is 1.58, rounded to 2 minutes, and 2 - 25 = -23 against the baseline. The
        // arrival adds the exact seconds: 8:15:20 + 95 s = 8:16:55, shown as 8:16. Adding the
        // rounded 2 minutes would give 8:17.
        QTest::newRow("95 s rounds to 2") << std::optional(95.0) << 0 << TrafficMood::clear << "2m"
                                          << "2" << -23 << "8:16 AM"
                                          << "8:16 AM";
        // The pill writes hours and minutes, while the card keeps plain minutes. The delay is 90 -
        // 25 = 65.
        QTest::newRow("5,400 s is an hour and a half")
            << std::optional(5400.0) << 0 << TrafficMood::heavy << "1h30m"
            << "90" << 65 << "9:45 AM"
            << "9:45 AM";
        // The delay is 30 - 25 = 5. Three failures count as failing, yet the texts still show the
        // last known result.
        QTest::newRow("1,800 s from 8:15 arrives 8:45")
            << std::optional(1800.0) << 3 << TrafficMood::moderate << "30m"
            << "30" << 5 << "8:45 AM"
            << "8:45 AM";
    }
    void look()
    {
        QFETCH(std::optional<double>, travelTime);
        QFETCH(int, failures);
        QFETCH(TrafficMood, mood);
        NotchIslandInputs inputs;
        inputs.metrics = NotchGeometry::metrics(plainScreen(kLaptop));
        // Without a travel time no route is set, which leads to the placeholder texts.
        if (travelTime) {
            Route route;
            route.travelTime = *travelTime;
            // Differs from the baseline on purpose. 1,400 s are about 23 minutes, so using them
            // for the 30-minute row would give a delay of 7 where 5 is expected.
            route.normalTravelTime = 1400;
            inputs.fastestRoute = route;
        }
        inputs.mood = mood;
        inputs.consecutiveFailures = failures;
        inputs.baselineSeconds = 1500;
        // 20 s past the minute, so the arrival times also show that seconds are dropped when the
        // time is written.
        inputs.now = makeLocalDateTime(QDate(2025, 1, 6), QTime(8, 15, 20));
        const NotchIslandLook look = presentNotchIsland(inputs);
        QTEST(look.glanceDriveTime, "glance");
        QTEST(look.peekMinutes, "peek");
        QTEST(look.delayMinutes, "delay");
        QTEST(look.glanceArriveBy, "arriveGlance");
        QTEST(look.peekArriveBy, "arrivePeek");
    }

    // Failing means three failures in a row; two still look normal.
    void failingLook_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("failing");
        QTest::newRow("two") << 2 << false;
        QTest::newRow("three") << 3 << true;
    }
    void failingLook()
    {
        QFETCH(int, failures);
        QFETCH(bool, failing);
        NotchIslandInputs inputs;
        inputs.state = NotchState::peek;
        inputs.mood = TrafficMood::clear;
        inputs.consecutiveFailures = failures;
        const NotchIslandLook look = presentNotchIsland(inputs);
        QCOMPARE(look.failing, failing);
        QCOMPARE(look.staleBadge, failing);
        // Failing replaces the mood's colour with a faint white, so an old mood no longer looks
        // current.
        QCOMPARE(look.dotColor, failing ? Palette::white(0.3) : Palette::moodAccent(TrafficMood::clear));
        // The glow around the dot is fully transparent exactly when the look is failing.
        QCOMPARE(look.dotGlowColor.alpha() == 0, failing);
        QCOMPARE(look.glanceDriveTimeColor, Palette::white(failing ? Palette::kFaintestDarkText : 1));
        QCOMPARE(look.peekArriveByColor, Palette::white(failing ? Palette::kFaintestDarkText : 0.85));
        // 0.7 is the card's normal glow for this mood, and failing turns it off completely.
        QCOMPARE(look.glowOpacity, failing ? 0.0 : 0.7);
    }

    void shapeAndGlow_data()
    {
        QTest::addColumn<bool>("housing");
        QTest::addColumn<NotchState>("state");
        QTest::addColumn<TrafficMood>("mood");
        QTest::addColumn<std::optional<double>>("spacer");
        QTest::addColumn<double>("topRadius");
        QTest::addColumn<double>("glow");
        QTest::addColumn<double>("shadow");
        QTest::addColumn<double>("dotOpacity");
        // 13 at the top as well as the bottom, because there is no housing to join. The pill has
        // neither glow nor shadow, even with a known mood.
        QTest::newRow("pill, no housing: all corners round, no spacer, no glow, no shadow")
            << false << NotchState::glance << TrafficMood::clear << std::optional<double>() << 13.0 << 0.0
            << 0.0 << 1.0;
        // The spacer keeps the content clear of the 200-wide housing, and the top radius of 0 lets
        // the pill run into it. An unknown mood dims the dot to 0.4.
        QTest::newRow("pill joining a housing: square top, spacer as wide as it")
            << true << NotchState::glance << TrafficMood::unknown << std::optional(200.0) << 0.0 << 0.0 << 0.0
            << 0.4;
        QTest::newRow("card") << false << NotchState::peek << TrafficMood::heavy << std::optional<double>()
                              << 13.0 << 0.7 << 0.4 << 1.0;
        // Opening the island doesn't change how it joins the housing: the spacer stays at 200 and
        // the top corners stay square.
        QTest::newRow("expanded") << true << NotchState::expanded << TrafficMood::moderate
                                  << std::optional(200.0) << 0.0 << 0.55 << 0.4 << 1.0;
    }
    void shapeAndGlow()
    {
        QFETCH(bool, housing);
        QFETCH(NotchState, state);
        QFETCH(TrafficMood, mood);
        NotchIslandInputs inputs;
        inputs.state = state;
        inputs.mood = mood;
        inputs.metrics =
            NotchGeometry::metrics(housing ? housedScreen(kLaptop, 37, 656, 856) : plainScreen(kLaptop));
        const NotchIslandLook look = presentNotchIsland(inputs);
        QTEST(look.housingSpacer, "spacer");
        QTEST(look.topCornerRadius, "topRadius");
        QCOMPARE(look.bottomCornerRadius, 13.0);
        QTEST(look.glowOpacity, "glow");
        QTEST(look.shadowOpacity, "shadow");
        QTEST(look.dotOpacity, "dotOpacity");
        // The radius follows the opacity, so a look without a shadow has no blur either.
        QCOMPARE(look.shadowRadius, look.shadowOpacity > 0 ? 22.0 : 0.0);
        // No direction is set in the inputs, so this is the symbol for their default one.
        QCOMPARE(look.directionSymbol, QStringLiteral("building.2"));
    }

    void animation()
    {
        // With the second argument true, opening and settling take the same 220 ms and the card
        // gets a plain ease in place of a spring.
        const Animation reduced = notchAnimation(NotchState::peek, true);
        QCOMPARE(reduced.kind(), Animation::Kind::easeInOut);
        QCOMPARE(reduced.duration(), std::chrono::milliseconds(220));
        QCOMPARE(notchAnimation(NotchState::glance, true).duration(), std::chrono::milliseconds(220));
        QCOMPARE(notchAnimation(NotchState::expanded, false).kind(), Animation::Kind::spring);
        // The settling spring is quicker than the opening one.
        QVERIFY(notchAnimation(NotchState::glance, false).duration() <
                notchAnimation(NotchState::peek, false).duration());
    }
};

// These tests only calculate and create no widgets, so they run without a display or a window
// system.
QTEST_GUILESS_MAIN(NotchIslandTest)
#include "tst_notchisland.moc"
