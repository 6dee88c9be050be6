/*
 * Renders the program's own widgets offscreen over preview data and writes the pictures as PNG
 * files into one opened folder. exportAll pins the clock, the phrase and the animations, settles
 * the folder and calls exportInto, which makes one Run and takes the shots in sequence. Popovers,
 * strips and island states are rendered in one go. Shots with a map are put together from two
 * layers, because mapSnapshot may have to wait for tiles while the view around the map is rendered
 * at once. A shot that gives no image or cannot be written is left out, and the run goes on.
 */
#include "ui/devtools/ScreenshotExporter.h"

#include "engine/CommuteViewModel.h"
#include "logging/DiagnosticsService.h"
#include "model/DurationFormat.h"
#include "platform/net/DirectionsService.h"
#include "platform/net/HttpClient.h"
#include "platform/net/TileCache.h"
#include "platform/storage/PrivateFiles.h"
#include "platform/system/Clock.h"
#include "providers/Polyline6.h"
#include "ui/devtools/AppStoreFrames.h"
#include "ui/devtools/ExportFolder.h"
#include "ui/devtools/PreviewData.h"
#include "ui/island/NotchGeometry.h"
#include "ui/island/NotchIslandView.h"
#include "ui/island/NotchModel.h"
#include "ui/kit/Animation.h"
#include "ui/kit/CaptureScene.h"
#include "ui/kit/DevDesignOverrides.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PanelLabel.h"
#include "ui/kit/PanelPalette.h"
#include "ui/kit/RenderWidget.h"
#include "ui/kit/SymbolCatalogue.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/maps/DetachedMapView.h"
#include "ui/maps/ExpandableMapView.h"
#include "ui/maps/MapCanvas.h"
#include "ui/maps/MapViewport.h"
#include "ui/maps/RouteMapController.h"
#include "ui/maps/RouteMapView.h"
#include "ui/parts/RouteMood.h"
#include "ui/popover/PopoverView.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <QCoroTimer>

#include <cmath>
#include <memory>

namespace tolvane::ScreenshotExporter {

namespace {

using namespace std::chrono_literals;

const QString kPngSuffix = QStringLiteral(".png");
const QString kFolderLine = QStringLiteral("screenshot export folder");
const QString kFolderRefusedLine = QStringLiteral("screenshot export folder refused");
const QString kWidgetFolderUnreadableLine = QStringLiteral("widget images folder unreadable");
const QString kWidgetImageSkippedLine = QStringLiteral("widget image skipped");

// Base-map tiles get this long to arrive before a snapshot is drawn with what there is.
constexpr auto kTileWait = 15s;
// With 15 s to wait this makes at most 150 polls for one map.
constexpr auto kTilePoll = 100ms;

// A floor, not a fixed width: a popover whose size hint is wider keeps its own width.
constexpr double kMinPopoverWidth = 320;
constexpr double kMapCornerRadius = 6;
// Pixels per point of a map snapshot. The composed image has its own scale, and drawImage fits the
// snapshot into a rectangle given in points, so the two scales need not be equal.
constexpr double kSnapshotScale = 2;
constexpr double kLineWidth = 5;
constexpr double kPinSize = 12;
constexpr double kStripPadding = 4;
// Between the two looks of a strip.
constexpr double kStripLookGap = 16;
// The icon size of a usual panel.
constexpr int kStripIconSize = 22;
constexpr double kPeekContentWidth = 380;
// Used for the window, for its map snapshot and for the composed image, so that the two layers
// cover each other exactly.
constexpr QSizeF kMapWindowSize{600, 450};

// The expand button the map shot draws over the snapshot's corner.
namespace expandButton {
constexpr double diameter = 23;
constexpr double margin = 8;
constexpr double symbolPoints = 11;
} // namespace expandButton

// The display the island shots stand on: 1512 x 982 points with a camera housing 200 points wide
// in a 32-point band.
NotchMetrics islandShotMetrics()
{
    ScreenInfo screen;
    screen.frame = QRectF(0, 0, 1512, 982);
    screen.availableGeometry = QRectF(0, 32, 1512, 950);
    screen.safeAreaTopInset = 32;
    // The housing is the gap between the two auxiliary areas, from x = 656 to x = 856: 1512 - 2 *
    // 656 = 200.
    screen.auxiliaryTopLeftArea = QRectF(0, 0, 656, 32);
    screen.auxiliaryTopRightArea = QRectF(856, 0, 656, 32);
    return NotchGeometry::metrics(screen);
}

struct NotchShot {
    QString name;
    NotchState state;
};

// The word becomes part of the exported file names, so a change here renames the strips and the
// map window shots.
QString schemeName(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// Gives the widget an environment of its own and returns it for further settings. Without a scheme
// the environment keeps its default one. The design overrides start as null; the compact popover
// replaces them afterwards.
ViewEnvironment *installScheme(QWidget *widget, std::optional<ColorScheme> scheme)
{
    auto *environment = new ViewEnvironment(nullptr);
    if (scheme)
        environment->setColorScheme(*scheme);
    environment->setDevDesignOverrides(nullptr);
    ViewEnvironment::install(widget, environment);
    return environment;
}

// Everything one run shares between its shots.
struct Run {
    // Opened once: a folder swapped for a link while the run goes on receives nothing.
    OpenFolder folder;
    Services services;
    // Members are initialised in the order of their declaration, so `services` must stand before
    // `context`: the constructor has already moved from `given` and reads the path from the
    // member.
    PreviewContext context;
    QStringList written;

    Run(OpenFolder workingFolder, Services given)
        : folder(std::move(workingFolder)), services(std::move(given)), context(services.userDefaultsPath)
    {}

    // A clock handed in with the services wins over the system clock.
    Clock &clock() const { return services.clock ? *services.clock : Clock::system(); }

    // Takes the name without its suffix. The file enters `written` after a successful write, so a
    // null image or a failed write leaves no entry.
    void write(const QImage &image, const QString &name)
    {
        const QString file = name + kPngSuffix;
        if (writeShot(image, folder, file))
            written.append(file);
    }
};

// Views read their environment when they are made: each shot's view is made inside a host that
// carries the shot's colour scheme.
struct Hosted {
    // Owns the view as its Qt parent, so `view` is a plain pointer that is valid as long as this
    // object lives.
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    QWidget *view = nullptr;

    // As a base class this is constructed first, so the environment is on the host before
    // PopoverShot makes its view.
    explicit Hosted(std::optional<ColorScheme> scheme) { installScheme(host.get(), scheme); }
};

// Redraws wait for the next turn of the event loop; they run here, before anything is measured.
void settle(QWidget *widget)
{
    // Without a named receiver, sendPostedEvents delivers the events posted to all objects, so
    // those waiting for child widgets are handled too.
    widget->ensurePolished();
    QApplication::sendPostedEvents();
}

// The popover over `viewModel` as the menu-bar item would show it, laid out at its own size.
struct PopoverShot : Hosted {
    // Each change can queue more work, so settling and flushing are repeated: once for the first
    // content and once after the map was opened. The size hint is read after that, when the
    // content is complete. The last settle follows the resize, so that rendering and mapTo see the
    // final geometry.
    PopoverShot(CommuteViewModel &viewModel, Clock &clock, ColorScheme scheme, bool mapOpen,
                bool compact = false)
        : Hosted(scheme)
    {
        if (compact) {
            // The compact popover: the routes folded into the one card of the fastest.
            auto *overrides = new DevDesignOverrides(host.get());
            overrides->setCollapseOverride(CollapseOverride::collapsed);
            // Must happen before the popover is made below, which would otherwise start from the
            // null overrides that installScheme set.
            ViewEnvironment::of(host.get())->setDevDesignOverrides(overrides);
        }
        popover = new PopoverView(viewModel, clock, PopoverView::Options{}, host.get());
        view = popover;
        settle(popover);
        popover->flush();
        // Without a result or without routes there is nothing to open, and the popover stays as it
        // is.
        if (mapOpen && viewModel.currentResult() && !viewModel.currentResult()->routes.isEmpty())
            popover->toggleMap(viewModel.currentResult()->routes.first());
        settle(popover);
        popover->flush();
        const QSize hint = popover->sizeHint();
        // A hint of 290 x 410 gives 320 x 410, while a hint of 350 x 410 is taken as it is.
        popover->resize(std::max(int(kMinPopoverWidth), hint.width()), hint.height());
        settle(popover);
    }
    // The mood the open map's route is drawn in.
    TrafficMood mapMood() const
    {
        // Without a map in the popover's model the mood is unknown; mapSnapshot takes that as it
        // takes the others.
        return popover->model().map ? popover->model().map->primaryMood : TrafficMood::unknown;
    }
    PopoverView *popover = nullptr;
};

// Uses the same scale as the default of canvas(), so a rendered view matches a canvas of its size
// pixel for pixel.
QImage render(QWidget *widget)
{
    return renderWidget(widget, kScale);
}

// A transparent image of `points` at the export's scale.
QImage canvas(const QSizeF &points, double scale = kScale)
{
    // The cast cuts fractions off: at a scale of 2, 600 x 450 points give 1200 x 900 pixels, and a
    // width of 10.3 points gives 20. An empty size or a failed allocation gives a null image,
    // which the callers test for.
    const QSize pixels(int(points.width() * scale), int(points.height() * scale));
    if (pixels.isEmpty())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // From here on painters on this image work in points, which lets the callers use widget
    // coordinates unchanged.
    image.setDevicePixelRatio(scale);
    // The pixels of a new QImage are uninitialised, so they are cleared before anything is
    // painted.
    image.fill(Qt::transparent);
    return image;
}

// Depth-first, children in their order: the first map in the tree.
MapCanvas *findMapView(QWidget *widget)
{
    if (auto *map = qobject_cast<MapCanvas *>(widget))
        return map;
    // The children of a widget include layouts and other plain objects, so whatever is not a
    // widget is passed over.
    for (QObject *child : widget->children()) {
        if (auto *childWidget = qobject_cast<QWidget *>(child)) {
            if (MapCanvas *found = findMapView(childWidget))
                return found;
        }
    }
    return nullptr;
}

void drawExpandButton(QPainter &painter, const QRectF &area)
{
    // Places the circle in the top right corner, inset by the margin. In an area at the origin
    // that is 300 points wide, its left edge is at 300 - 23 - 8 = 269 and its top at 8.
    const QRectF circle(area.right() - expandButton::diameter - expandButton::margin,
                        area.top() + expandButton::margin, expandButton::diameter, expandButton::diameter);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::black(0.5));
    painter.drawEllipse(circle);
    const double box = SymbolCatalogue::boxSize(expandButton::symbolPoints);
    SymbolCatalogue::paint(painter, QRectF(circle.center() - QPointF(box / 2, box / 2), QSizeF(box, box)),
                           ExpandableMapText::openButtonSymbol, Palette::white(), QFont::Medium);
    painter.restore();
}

// Waits while the base map's tiles are on their way, for a while at most (a fetched base map
// only: the sample map needs no cache and no wait).
QCoro::Task<void> awaitTiles(TileCache *cache)
{
    if (!cache)
        co_return;
    for (auto waited = 0ms; waited < kTileWait; waited += kTilePoll) {
        // Both counts have to be zero in the same poll. When the time runs out the loop simply
        // ends, with no error for the caller.
        if (cache->runningCount() == 0 && cache->waitingCount() == 0)
            co_return;
        // Suspending instead of blocking keeps the event loop turning, so replies can be handled
        // between two polls.
        co_await QCoro::sleepFor(kTilePoll);
    }
}

// The map picture for a place of `pointSize` points: the first route's own line, as snapshotMap
// draws it, over the base map, drawn at twice the place's size.
QCoro::Task<std::optional<QImage>> mapSnapshot(Run *run, RouteResult result, TrafficMood routeMood,
                                               QSizeF pointSize, ColorScheme scheme, SnapshotFraming framing)
{
    // A line needs two points at least. The size test is negated as a whole, so a size that is not
    // a number ends here as well. The parameters are taken by value because the coroutine can be
    // suspended; `run` is a pointer and must outlive the task.
    if (!(pointSize.width() > 1 && pointSize.height() > 1) || result.routes.isEmpty() ||
        result.routes.first().polylineCoordinates.size() <= 1)
        co_return std::nullopt;

    const QList<Coordinate> line = result.routes.first().polylineCoordinates;
    const std::unique_ptr<MapCanvas> map = snapshotMap(line, result, routeMood, pointSize, scheme, framing);
    if (!map)
        co_return std::nullopt;
    map->setTileSource(run->services.tiles, run->services.tileCache);

    // Without a tile source there is nothing to ask or wait for, and the map is rendered just
    // once, below.
    if (map->tileSource()) {
        // The first drawing asks for the tiles in view.
        renderWidget(map.get(), kSnapshotScale);
        co_await awaitTiles(run->services.tileCache);
        // A map draws only tiles it has made ready, and makes them ready after a paint, never during
        // one: the sample map's tiles too, and those of a fetched map found on the disk.
        map->loadWaitingTiles();
    }
    // This is the picture that is kept. The rendering above served to request tiles, and its image
    // is dropped.
    QImage image = renderWidget(map.get(), kSnapshotScale);
    if (image.isNull())
        co_return std::nullopt;
    co_return image;
}

// The popover with its map open, the snapshot laid into the map's place.
QCoro::Task<void> exportMapShot(Run *run, ScreenshotSpec spec)
{
    // Declared before `shot`, so it is destroyed after the popover that was built over it. Both
    // live in the coroutine's frame and survive the wait for the snapshot.
    const std::unique_ptr<CommuteViewModel> viewModel = run->context.makeViewModel(spec.result);
    const PopoverShot shot(*viewModel, run->clock(), spec.colorScheme, true);
    const QImage popover = render(shot.view);
    MapCanvas *map = findMapView(shot.view);
    if (!map || popover.isNull())
        co_return;
    // mapTo turns the canvas's own origin into popover coordinates. The area is in points, as is
    // the painter on the composed image, so it serves for the snapshot's size and for its place.
    const QRectF area(QPointF(map->mapTo(shot.view, QPoint(0, 0))), QSizeF(map->size()));
    const QSizeF size(shot.view->size());

    const std::optional<QImage> snapshot = co_await mapSnapshot(run, spec.result, shot.mapMood(), area.size(),
                                                                spec.colorScheme, SnapshotFraming{});
    // No file is written without the snapshot, rather than one with the popover alone.
    if (!snapshot)
        co_return;
    QImage composed = canvas(size);
    if (composed.isNull())
        co_return;
    {
        // The block ends the painter before the image is written. The popover goes down first and
        // the snapshot covers the map's place in it.
        QPainter painter(&composed);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), size), popover);
        painter.save();
        // Cuts the corners of the square snapshot to the radius set above; save and restore keep
        // the clip from reaching what is drawn afterwards.
        QPainterPath clip;
        clip.addRoundedRect(area, kMapCornerRadius, kMapCornerRadius);
        painter.setClipPath(clip);
        painter.drawImage(area, *snapshot);
        painter.restore();
        // Drawn after the snapshot, which would otherwise cover it, and after restore(), so the
        // rounded clip no longer applies.
        drawExpandButton(painter, area);
    }
    run->write(composed, spec.name);
}

// Never suspends, so a reference to the spec is enough; exportMapShot is a coroutine and takes a
// copy.
void exportPopoverShot(Run *run, const ScreenshotSpec &spec)
{
    const std::unique_ptr<CommuteViewModel> viewModel = run->context.makeViewModel(spec.result);
    const PopoverShot shot(*viewModel, run->clock(), spec.colorScheme, false, spec.compact);
    const QImage image = render(shot.view);
    if (!image.isNull())
        run->write(image, spec.name);
}

// Writes up to six files, three moods in two schemes, with names such as menubar-heavy-dark. The
// text does not depend on the scheme, so it is made once for each mood.
void exportMenuBarStrips(Run *run)
{
    const struct {
        QString mood;
        RouteResult result;
    } moods[] = {
        {QStringLiteral("clear"), PreviewData::clearResult()},
        {QStringLiteral("moderate"), PreviewData::moderateResult()},
        {QStringLiteral("heavy"), PreviewData::heavyResult()},
    };
    for (const auto &[mood, result] : moods) {
        const std::unique_ptr<CommuteViewModel> viewModel = run->context.makeViewModel(result);
        const QString text = menuBarStripText(viewModel->currentResult(), viewModel->mood());
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            const QImage strip = menuBarStrip(text, scheme);
            if (!strip.isNull())
                run->write(strip, QStringLiteral("menubar-") + mood + u'-' + schemeName(scheme));
        }
    }
}

// Renders the window first and lets it go, then draws the map that belongs under it. The panels
// and the route's mood are copied out inside the block, because the window is destroyed at its
// end, before the wait for the snapshot begins.
QCoro::Task<void> exportMapWindowShot(Run *run, ColorScheme scheme)
{
    const RouteResult result = PreviewData::heavyResult();
    const std::unique_ptr<CommuteViewModel> viewModel = run->context.makeViewModel(result);
    QImage view;
    SnapshotFraming framing;
    TrafficMood routeMood = TrafficMood::unknown;
    {
        Hosted shot(scheme);
        // The window is drawn over a map of the shot's own, so it leaves its live map clear.
        ViewEnvironment::of(shot.host.get())->setRenderingOffscreen(true);
        auto *window = new DetachedMapView(*viewModel, run->clock(), nullptr, shot.host.get());
        window->resize(kMapWindowSize.toSize());
        settle(window);
        window->flush();
        view = render(window);
        // Read after settling and flushing, since the panels are measured from the finished
        // layout.
        framing.panels = mapWindowPanels(*window);
        // The line in the colour the window's card gives the route.
        routeMood = window->shownRouteMood();
    }
    if (view.isNull())
        co_return;
    const std::optional<QImage> snapshot =
        co_await mapSnapshot(run, result, routeMood, kMapWindowSize, scheme, framing);
    if (!snapshot)
        co_return;
    QImage shot = canvas(kMapWindowSize);
    if (shot.isNull())
        co_return;
    {
        QPainter painter(&shot);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF whole(QPointF(0, 0), kMapWindowSize);
        // The map goes below the window here, the reverse of the popover shot: the window was
        // rendered with its map area clear, and its panels have to stay on top.
        painter.drawImage(whole, *snapshot);
        painter.drawImage(whole, view);
    }
    run->write(shot, QStringLiteral("map-window-") + schemeName(scheme));
}

void exportNotchShots(Run *run)
{
    const NotchShot shots[] = {
        {QStringLiteral("notch-glance"), NotchState::glance},
        {QStringLiteral("notch-peek"), NotchState::peek},
        {QStringLiteral("notch-expanded"), NotchState::expanded},
    };
    Clock &clock = run->clock();
    // Handed to the island for making its popover. The clock is captured by reference and outlives
    // the views made in the loop.
    const IslandPopoverFactory popover = [&clock](CommuteViewModel &viewModel, QWidget *parent) -> QWidget * {
        PopoverView::Options options;
        options.embedInNotch = true;
        return new PopoverView(viewModel, clock, options, parent);
    };
    for (const NotchShot &shot : shots) {
        // Each state gets a model, a view model and a view of its own, so nothing carries over
        // from the shot before. The view is declared last and therefore destroyed first, before
        // the models it refers to.
        NotchModel model(islandShotMetrics());
        model.setState(shot.state);
        model.setPeekContentWidth(kPeekContentWidth);
        const std::unique_ptr<CommuteViewModel> viewModel =
            run->context.makeViewModel(PreviewData::clearResult());
        NotchIslandView view(model, *viewModel, popover, clock);
        // The island measures its content into the model, which may ask for one more pass.
        settle(&view);
        view.flush();
        view.resize(view.sizeHint());
        settle(&view);
        const QImage image = render(&view);
        const QRectF island = view.islandRect();
        // The island's rectangle is in points, the image in pixels. toAlignedRect rounds outwards,
        // so no edge pixel is lost: at a scale of 2, a span from 10.25 to 110.25 becomes 20.5 to
        // 220.5 and is widened to 20 to 221.
        const QImage cropped =
            image.copy(QRectF(island.topLeft() * kScale, island.size() * kScale).toAlignedRect());
        if (!cropped.isNull())
            run->write(cropped, shot.name);
    }
}

// Turns a failed read into text for the log. Three reasons explain themselves; the general failure
// leaves the switch and is described by its system error number.
QString readFailureReason(const OpenFolder::ReadFailure &failure)
{
    switch (failure.reason) {
    case OpenFolder::ReadFailure::Reason::link:
        return QStringLiteral("a symbolic link");
    case OpenFolder::ReadFailure::Reason::notRegularFile:
        return QStringLiteral("not a regular file (a pipe, a device or a folder)");
    case OpenFolder::ReadFailure::Reason::tooLarge:
        // Whole mebibytes by integer division: a limit of 20971520 bytes would read as 20 MiB.
        return QStringLiteral("larger than %1 MiB").arg(kMaxPictureBytes / (1024 * 1024));
    case OpenFolder::ReadFailure::Reason::failed:
        break;
    }
    return ExportFolder::systemReason(failure.error);
}

} // namespace

// The table is built on the first call and shared from then on, so the returned reference stays
// valid. A name becomes a file name and must be unique. The red map entries set includeMap, which
// sends them through the waiting path of exportInto; a fifth value of true asks for the compact
// popover.
const QList<ScreenshotSpec> &specs()
{
    static const QList<ScreenshotSpec> table = [] {
        const RouteResult clear = PreviewData::clearResult();
        const RouteResult moderate = PreviewData::moderateResult();
        const RouteResult heavy = PreviewData::heavyResult();
        return QList<ScreenshotSpec>{
            {QStringLiteral("green-light"), clear, ColorScheme::light, false},
            {QStringLiteral("green-dark"), clear, ColorScheme::dark, false},
            {QStringLiteral("green-light-compact"), clear, ColorScheme::light, false, true},
            {QStringLiteral("green-dark-compact"), clear, ColorScheme::dark, false, true},
            {QStringLiteral("medium-light-compact"), moderate, ColorScheme::light, false, true},
            {QStringLiteral("medium-dark-compact"), moderate, ColorScheme::dark, false, true},
            {QStringLiteral("red-light"), heavy, ColorScheme::light, false},
            {QStringLiteral("red-dark"), heavy, ColorScheme::dark, false},
            {QStringLiteral("red-light-map"), heavy, ColorScheme::light, true},
            {QStringLiteral("red-dark-map"), heavy, ColorScheme::dark, true},
        };
    }();
    return table;
}

// Draws both looks of the label side by side on the panel's background. If one look or the canvas
// cannot be made, the result is a null image, never a strip with a single look.
QImage menuBarStrip(const QString &text, ColorScheme scheme)
{
    PanelLabelStyle style;
    style.iconSize = kStripIconSize;
    style.devicePixelRatio = kScale;
    style.ink = PanelPalette::ink().resolved(scheme);
    style.background = PanelPalette::background().resolved(scheme);
    // The two looks a panel gives the label: text beside the glyph, and the one icon.
    QList<QImage> looks;
    for (const PanelLabelForm form : {PanelLabelForm::hostText, PanelLabelForm::icon}) {
        style.form = form;
        const QImage look = renderPanelLabel(text, style);
        if (look.isNull())
            return look;
        looks.append(look);
    }
    // The widths add up and the tallest look sets the height. Looks of 60 x 22 and 22 x 22 points
    // give a width of 8 + 16 + 60 + 22 = 106 and a height of 8 + 22 = 30.
    QSizeF size(2 * kStripPadding + kStripLookGap, 2 * kStripPadding);
    for (const QImage &look : std::as_const(looks)) {
        size.rwidth() += look.deviceIndependentSize().width();
        size.rheight() = std::max(size.height(), 2 * kStripPadding + look.deviceIndependentSize().height());
    }
    QImage image = canvas(size);
    if (image.isNull())
        return image;
    // Replaces the transparent fill from canvas(), so the padding and the gap show the panel's
    // colour too.
    image.fill(PanelPalette::background().resolved(scheme));
    QPainter painter(&image);
    double x = kStripPadding;
    for (const QImage &look : std::as_const(looks)) {
        painter.drawImage(QRectF(QPointF(x, kStripPadding), look.deviceIndependentSize()), look);
        x += look.deviceIndependentSize().width() + kStripLookGap;
    }
    return image;
}

// Uses the travel time of the first route alone. An unknown mood adds no glyph, and without a
// result or a route the text is two dashes whatever the mood.
QString menuBarStripText(const std::optional<RouteResult> &result, TrafficMood mood)
{
    if (!result || result->routes.isEmpty())
        return QStringLiteral("--");
    const int minutes = DurationFormat::roundedMinutes(result->routes.first().travelTime);
    QString text = DurationFormat::format(minutes, QStringLiteral("m"), QString());
    switch (mood) {
    case TrafficMood::clear:
        text += QStringLiteral(" \u25CF");
        break;
    case TrafficMood::moderate:
        text += QStringLiteral(" \u25B2");
        break;
    case TrafficMood::heavy:
        text += QStringLiteral(" \u203C");
        break;
    case TrafficMood::unknown:
        break;
    }
    return text;
}

// Gives one piece of a line its colour when the congestion list and the line differ in length, by
// scaling the index. With 11 points, so 10 pieces, and 4 entries, piece 2 takes entry 2 * 4 / 10 =
// 0, piece 5 takes entry 2 and piece 9 entry 3.
AdaptiveColor lineSegmentColor(const std::optional<QList<CongestionSegment>> &congestion,
                               qsizetype segmentIndex, qsizetype pointCount, TrafficMood routeMood)
{
    // Without congestion data the whole line has the route's colour. Fewer than two points also
    // end here, which keeps the divisor below above zero.
    if (!congestion || congestion->isEmpty() || pointCount < 2)
        return routeColor(routeMood);
    const qsizetype count = congestion->size();
    return routeColor(
        congestion->at(std::clamp<qsizetype>(segmentIndex * count / (pointCount - 1), 0, count - 1)));
}

// Adds 22 % of the line's extent on each side, hence 1 + 2 * 0.22 = 1.44. The bias shifts the
// region left by a share of its width: a line from 0 to 100 with a bias of 0.1 gives -36.4 to
// 107.6, so the line sits further right. Above about 0.15 the line's end falls outside.
QRectF snapshotRegion(const QRectF &lineBounds, double horizontalBias)
{
    const double w = lineBounds.width();
    const double h = lineBounds.height();
    return {lineBounds.x() - 0.22 * w - 1.44 * w * horizontalBias, lineBounds.y() - 0.22 * h, 1.44 * w,
            1.44 * h};
}

// Builds a map for one still picture, with its viewport, route and pins set, but without tiles,
// which the caller adds. The result is null if there is no line, no route or no bounds. Framing
// with panels copies the live window; without them the region comes from snapshotRegion.
std::unique_ptr<MapCanvas> snapshotMap(const QList<Coordinate> &line, const RouteResult &result,
                                       TrafficMood routeMood, const QSizeF &pointSize, ColorScheme scheme,
                                       const SnapshotFraming &framing)
{
    if (line.isEmpty() || result.routes.isEmpty())
        return nullptr;
    QList<Coordinate> shown = line;
    // Incidents count for the bounds just when their markers are drawn further down, so the fit
    // leaves room for them.
    if (framing.panels) {
        for (const TrafficIncident &incident : result.incidents)
            shown.append(incident.location);
    }
    const std::optional<QRectF> bounds = WebMercator::bounds(shown);
    if (!bounds)
        return nullptr;

    auto map = std::make_unique<MapCanvas>();
    installScheme(map.get(), scheme);
    map->resize(QSizeF(pointSize).toSize().expandedTo(QSize(2, 2)));
    MapViewport viewport;
    // Taken from the widget, whose size was rounded to whole points and raised to at least 2 x 2,
    // so the fit matches what is really drawn.
    viewport.size = QSizeF(map->size());
    if (framing.panels) {
        // As the live window fits its route: its padding, also kept from each panel.
        const double padding = RouteMapController::kInteractivePadding;
        viewport =
            viewport.fitted(*bounds, QMarginsF(padding, padding, padding, padding), *framing.panels, padding);
    } else {
        // The region already contains its margins, so none are passed.
        viewport = viewport.fitted(snapshotRegion(*bounds, framing.horizontalBias), {});
    }
    map->setViewport(viewport.center, viewport.zoom);

    const std::optional<QList<CongestionSegment>> &congestion = result.routes.first().segmentCongestion;
    // Cased as the live maps case their routes; the pieces of the one line share one casing.
    const MapOverlay look = overlayStyle(TaggedPolyline{{}, true, routeMood}, true);
    QList<MapOverlay> overlays;
    // An overlay has a single colour, so the line is split at each point: 5 points give 4 pieces,
    // and neighbours share a point so that no gap opens.
    for (qsizetype i = 0; i + 1 < line.size(); ++i) {
        MapOverlay piece = look;
        piece.points = {line[i], line[i + 1]};
        piece.color = lineSegmentColor(congestion, i, line.size(), routeMood);
        piece.width = kLineWidth;
        overlays.append(piece);
    }
    map->setOverlays(overlays);
    const auto pin = [](const Coordinate &place, const AdaptiveColor &fill) {
        MapAnnotation annotation;
        annotation.style = MapAnnotation::Style::circle;
        annotation.coordinate = place;
        annotation.fill = fill;
        annotation.border = AdaptiveColor::fixed(Palette::white());
        annotation.size = kPinSize;
        annotation.displayPriority = MapAnnotation::kRequired;
        return annotation;
    };
    QList<MapAnnotation> annotations;
    if (framing.panels) {
        // The window's markers, as its live map draws them.
        for (const TrafficIncident &incident : result.incidents)
            annotations.append(incidentMarker(IncidentAnnotation{incident}, false));
    }
    // Green marks the first point of the line and red the last. They follow the incident markers
    // in the list.
    annotations << pin(line.first(), Palette::green()) << pin(line.last(), Palette::red());
    map->setAnnotations(annotations);
    return map;
}

// The obscured areas are relative to the canvas, while the snapshot covers the whole window. With
// the canvas at (0, 40), an area at (10, 10) becomes one at (10, 50).
QList<QRectF> mapWindowPanels(DetachedMapView &window)
{
    MapCanvas *canvas = window.routeMap()->canvas();
    const QPointF offset(canvas->mapTo(&window, QPoint(0, 0)));
    QList<QRectF> panels;
    for (const QRectF &area : canvas->obscuredAreas())
        panels.append(area.translated(offset));
    return panels;
}

// Copies pictures byte for byte, without decoding them. A source folder that cannot be opened is
// logged and ends the copy; a file that cannot be read is logged and skipped. Paths and file names
// are logged as local only, reasons as public.
void copyPNGs(const QString &source, const OpenFolder &destination)
{
    DiagnosticsService &diagnostics = DiagnosticsService::shared();
    const std::expected<OpenFolder, int> from = OpenFolder::openForReading(source);
    if (!from) {
        diagnostics.log(kWidgetFolderUnreadableLine, LogLevel::warning, LogCategory::ui,
                        {{QStringLiteral("path"), LoggableValue::localOnly(source)},
                         {QStringLiteral("reason"),
                          LoggableValue::publicValue(ExportFolder::systemReason(from.error()))}});
        return;
    }
    for (const QString &name : from->entryNames()) {
        // Files are chosen by suffix, JPEG and WebP as well as PNG. The comparison is
        // case-sensitive, so a name ending in .PNG is passed over.
        if (!name.endsWith(QStringLiteral(".png")) && !name.endsWith(QStringLiteral(".jpg")) &&
            !name.endsWith(QStringLiteral(".webp")))
            continue;
        const std::expected<QByteArray, OpenFolder::ReadFailure> bytes =
            from->readFile(name, kMaxPictureBytes);
        if (!bytes) {
            diagnostics.log(
                kWidgetImageSkippedLine, LogLevel::warning, LogCategory::ui,
                {{QStringLiteral("name"), LoggableValue::localOnly(name)},
                 {QStringLiteral("reason"), LoggableValue::publicValue(readFailureReason(bytes.error()))}});
            continue;
        }
        destination.writeFile(name, *bytes);
    }
}

// For callers that have a path instead of an opened folder. If the destination cannot be opened,
// nothing is copied.
void copyPNGs(const QString &source, const QString &destination)
{
    if (const std::expected<OpenFolder, int> folder = OpenFolder::open(destination))
        copyPNGs(source, *folder);
}

// Encodes into memory first, so a failed encoding never creates a file. The result is true once
// the folder has taken the finished bytes.
bool writeShot(const QImage &image, const OpenFolder &folder, const QString &name)
{
    if (image.isNull())
        return false;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return false;
    return folder.writeFile(name, png);
}

// Returns the names of the written files, or the reason why the folder could not be opened. A shot
// that fails is no error here; its name is just absent from the list.
QCoro::Task<std::expected<QStringList, QString>>
exportInto(QString workingFolder, std::optional<QString> widgetShotsFolder, Services services)
{
    std::expected<OpenFolder, int> opened = OpenFolder::open(workingFolder);
    if (!opened)
        co_return std::unexpected(ExportFolder::openFailureReason(opened.error()));
    // Lives in this coroutine's frame. The shots get its address, which stays valid because each
    // one is finished or awaited before the next begins.
    Run run(std::move(*opened), std::move(services));

    // The sample map is the same wherever the program runs; a fetched one only where it is reached.
    if (run.services.tiles && run.services.tiles->isFetched() && !run.services.tileCache)
        run.services.tiles.reset();
    for (const ScreenshotSpec &spec : specs()) {
        if (spec.includeMap)
            co_await exportMapShot(&run, spec);
        else
            exportPopoverShot(&run, spec);
    }
    exportMenuBarStrips(&run);
    co_await exportMapWindowShot(&run, ColorScheme::light);
    co_await exportMapWindowShot(&run, ColorScheme::dark);
    exportNotchShots(&run);

    if (widgetShotsFolder) {
        // The copies must be in the folder before composeAll runs over it. Both steps depend on a
        // widget folder having been given.
        copyPNGs(QFileInfo(*widgetShotsFolder).absoluteFilePath(), run.folder);
        // The names come back without a suffix, which is added so that they match the other
        // entries.
        for (const QString &name : AppStoreFrames::composeAll(run.folder))
            run.written.append(name + kPngSuffix);
    }
    co_return run.written;
}

// Pins what would differ between runs before any view is made. These settings are not put back at
// the end, so views made afterwards in the same process see them too.
QCoro::Task<ExportOutcome> exportAll(QString outputFolder, std::optional<QString> widgetShotsFolder,
                                     QString userDefaultsPath)
{
    CaptureScene::pinClock();
    setPinnedPhraseIndex(0);
    // Offscreen renders show end states only.
    Animation::setEnabled(false);

    DiagnosticsService &diagnostics = DiagnosticsService::shared();
    // A folder the launch named is the user's: it is written into, never emptied.
    const QString folder =
        outputFolder.isEmpty() ? ExportFolder::workingFolderPath(QDir::tempPath()) : outputFolder;
    const LogMetadata where{{QStringLiteral("path"), LoggableValue::publicValue(folder)}};
    // Logs the reason together with the folder and gives the outcome to return, so both ways of
    // being refused leave the same kind of log entry.
    const auto refuse = [&](const QString &reason) {
        LogMetadata refused = where;
        refused.insert(QStringLiteral("reason"), LoggableValue::publicValue(reason));
        diagnostics.log(kFolderRefusedLine, LogLevel::error, LogCategory::ui, refused);
        return ExportOutcome::folderRefused;
    };
    if (outputFolder.isEmpty()) {
        if (const auto ready = ExportFolder::prepareWorkingFolder(folder); !ready)
            co_return refuse(ready.error());
    }
    diagnostics.log(kFolderLine, LogLevel::notice, LogCategory::ui, where);

    // Sample data over the program's own sample map: no server is asked for anything, and every
    // run draws the same pictures.
    Services services;
    services.userDefaultsPath = std::move(userDefaultsPath);
    const std::expected<QStringList, QString> written =
        co_await exportInto(folder, std::move(widgetShotsFolder), services);
    // The one error exportInto reports is a folder it could not open. `ran` therefore means that
    // the run went through, not that all pictures were written.
    if (!written)
        co_return refuse(written.error());
    co_return ExportOutcome::ran;
}

namespace {
// Takes its arguments by value, because the references given to startExport may be gone once the
// export has been suspended. The callback may be empty.
QCoro::Task<void> exportThenCall(QString outputFolder, std::optional<QString> widgetShotsFolder,
                                 QString userDefaultsPath, std::function<void(ExportOutcome)> done)
{
    const ExportOutcome outcome = co_await exportAll(std::move(outputFolder), std::move(widgetShotsFolder),
                                                     std::move(userDefaultsPath));
    if (done)
        done(outcome);
}
} // namespace

// The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
// handle. If nothing suspends on the way, `done` is called before this function returns, so
// callers must be ready for that.
void startExport(const QString &outputFolder, const std::optional<QString> &widgetShotsFolder,
                 const QString &userDefaultsPath, std::function<void(ExportOutcome)> done)
{
    exportThenCall(outputFolder, widgetShotsFolder, userDefaultsPath, std::move(done));
}

} // namespace tolvane::ScreenshotExporter
