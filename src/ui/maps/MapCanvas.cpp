/*
 * Draws a tiled map with lines, markers, a callout and a credit line, and lets the user pan, zoom
 * and select. Gestures, keys and callers all change the view through m_viewport, while a requested
 * fit waits in m_pendingFit until the widget has a real size. Painting works out which tiles are
 * in view, draws those already decoded and queues the others; loadWaitingTiles and onTileArrived
 * decode outside the paint and ask for a repaint. The tile images and URL sets belong to one
 * source, so setTileSource empties them together.
 */
#include "ui/maps/MapCanvas.h"

#include "logging/DiagnosticsService.h"
#include "platform/net/TileCache.h"
#include "ui/kit/AccessibleRoles.h"
#include "ui/kit/Animation.h"
#include "ui/kit/Painting.h"
#include "ui/kit/Palette.h"
#include "ui/kit/SampleTiles.h"
#include "ui/kit/SymbolCatalogue.h"
#include "ui/kit/Typeface.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/maps/MapTileImage.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tolvane {

namespace {

// Everything about how the canvas looks lives here.
namespace look {
constexpr double balloonWidth = 28;
constexpr double balloonHeight = 36;
constexpr double glyphPoints = 11;
constexpr double balloonRing = 1.5;
constexpr double calloutPadding = 8;
constexpr double calloutGap = 4;
constexpr double calloutArrow = 6;
constexpr double calloutRadius = 8;
constexpr double calloutMaxWidth = 280;
constexpr double calloutTitlePoints = 12;
constexpr double calloutSubtitlePoints = 11;
constexpr double attributionPoints = 9;
constexpr double attributionMargin = 4;
constexpr int defaultWidth = 400;
constexpr int defaultHeight = 250;
constexpr double keyPanStep = 64;
constexpr double dragThreshold = 3;
// In KiB, the unit of the costs given to m_tileImages. At four bytes a pixel a 256 by 256 tile
// costs 256, so this budget holds 256 of them.
constexpr int tileMemoryKiB = 64 * 1024;

AdaptiveColor background()
{
    return Palette::mapGround();
}

QPainterPath balloonPath(const QRectF &rect)
{
    // A disc with a tapering tail whose tip is the marker's place.
    const double radius = rect.width() / 2;
    // The disc fills the top of the rectangle and the tail takes what is left: at 28 by 36 the
    // radius is 14, and the tip lies 8 below the disc.
    const QPointF center(rect.center().x(), rect.top() + radius);
    const QPointF tip(rect.center().x(), rect.bottom());
    QPainterPath path;
    path.moveTo(tip);
    path.cubicTo(QPointF(center.x() - radius * 0.25, tip.y() - radius * 0.45),
                 QPointF(center.x() - radius, center.y() + radius * 0.75),
                 QPointF(center.x() - radius, center.y()));
    // Qt counts angles counterclockwise from three o'clock, so this runs from the left edge
    // clockwise over the top to the right edge, where the second curve takes over.
    path.arcTo(QRectF(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius), 180, -180);
    path.cubicTo(QPointF(center.x() + radius, center.y() + radius * 0.75),
                 QPointF(center.x() + radius * 0.25, tip.y() - radius * 0.45), tip);
    path.closeSubpath();
    return path;
}

AdaptiveColor calloutFill()
{
    return Palette::backgroundTop();
}

// The first colour of each pair is for the dark scheme, the second for the light one, where the
// lift therefore adds nothing.
AdaptiveColor calloutLift()
{
    return {Palette::white(0.1), Palette::transparent()};
}

AdaptiveColor calloutBorder()
{
    return {Palette::white(0.15), Palette::black(0.1)};
}

// At most two lines of `width`: words fill the first, the rest goes to the second, shortened at its
// end when even that is too long. No line for an empty text.
QStringList twoLines(const QString &text, const QFontMetricsF &metrics, double width)
{
    if (text.isEmpty())
        return {};
    if (metrics.horizontalAdvance(text) <= width)
        return {text};
    const QStringList words = text.split(u' ');
    QString first;
    // Index of the first word that did not fit on the first line; the second line starts there.
    qsizetype used = 0;
    for (; used < words.size(); ++used) {
        const QString candidate = first.isEmpty() ? words[used] : first + u' ' + words[used];
        if (metrics.horizontalAdvance(candidate) > width)
            break;
        first = candidate;
    }
    // Not even the first word fits, so the whole text becomes one shortened line instead of
    // following an empty one.
    if (first.isEmpty())
        return {metrics.elidedText(text, Qt::ElideRight, width)};
    return {first, metrics.elidedText(words.mid(used).join(u' '), Qt::ElideRight, width)};
}
} // namespace look

} // namespace

MapCanvas::MapCanvas(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(kAccessibleName);
    // A drawn surface to screen readers (a canvas), which takes the keys when it is interactive.
    AccessibleRoles::setRole(this, QAccessible::Canvas);
    setFocusPolicy(Qt::NoFocus);
    // Qt does not clear the background before a paint with this attribute, so paintEvent has to
    // cover the whole widget, which its first fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_tileImages.setMaxCost(look::tileMemoryKiB);
    followEnvironment();
}

// Redraw when the colour scheme of the surrounding environment changes.
void MapCanvas::followEnvironment()
{
    // The environment is looked up from the widget's place in the tree, so a new parent may mean
    // another one. Dropping the old connection first keeps the canvas from repainting for an
    // environment it has left.
    disconnect(m_environmentConnection);
    m_environmentConnection =
        connect(ViewEnvironment::of(this), &ViewEnvironment::changed, this, qOverload<>(&QWidget::update));
}

void MapCanvas::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        followEnvironment();
    QWidget::changeEvent(event);
}

MapCanvas::~MapCanvas()
{
    // The cache serves other maps as well and knows this one by its pointer, which must not stay
    // registered after destruction.
    if (m_tileCache)
        m_tileCache->release(this);
}

void MapCanvas::setInteractive(bool interactive)
{
    m_interactive = interactive;
    setFocusPolicy(interactive ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(interactive ? Qt::OpenHandCursor : Qt::ArrowCursor);
    // Without input neither a click nor Escape could close an open callout, so it is closed here.
    if (!interactive)
        selectAnnotation(std::nullopt);
}

void MapCanvas::setOverlays(QList<MapOverlay> overlays)
{
    m_overlays = std::move(overlays);
    update();
}

void MapCanvas::setAnnotations(QList<MapAnnotation> annotations)
{
    m_annotations = std::move(annotations);
    // The selection is an index into the old list and would point at an unrelated marker, or past
    // the end, in the new one.
    m_selected.reset();
    // The markers' symbols have no text of their own on screen; assistive tools read them here.
    QStringList described;
    for (const MapAnnotation &annotation : std::as_const(m_annotations)) {
        if (!annotation.accessibleDescription.isEmpty())
            described.append(annotation.accessibleDescription);
    }
    setAccessibleDescription(described.join(QStringLiteral(", ")));
    update();
}

// The view as it should be drawn now. While a fit is waiting but the size is already known, this
// answers with the fitted view without applying it, so callers do not see the outdated one. The
// size comes from the widget each time, because the one stored in m_viewport may be older than the
// last resize.
MapViewport MapCanvas::viewport() const
{
    if (m_pendingFit && hasLaidOutSize())
        return fittedViewport(*m_pendingFit);
    MapViewport current = m_viewport;
    current.size = QSizeF(size());
    return current;
}

MapViewport MapCanvas::fittedViewport(const PendingFit &fit) const
{
    MapViewport current = m_viewport;
    current.size = QSizeF(size());
    // The padding is also the distance kept from the floating panels.
    const double clearance =
        std::max({fit.padding.left(), fit.padding.top(), fit.padding.right(), fit.padding.bottom()});
    return current.fitted(fit.world, fit.padding, m_obscuredAreas, clearance);
}

// Jumps to a view at once, overriding both a running animation and a waiting fit. Drags, wheel
// steps and keys end here too, so the user's input wins over a movement in progress.
void MapCanvas::setViewport(const QPointF &center, double zoom)
{
    // A live animation would overwrite the new centre and zoom on its next step.
    if (m_animation)
        delete m_animation.data();
    m_pendingFit.reset();
    m_viewport.center = center;
    m_viewport.zoom = std::clamp(zoom, MapViewport::kMinZoom, MapViewport::kMaxZoom);
    // A pan by nothing, so that whatever panned() does to keep a centre valid applies to centres
    // set from outside as well.
    m_viewport = m_viewport.panned({});
    update();
    emit viewportChanged();
}

// Stores the request and tries it immediately. If the widget has no real size yet, resizeEvent and
// paintEvent try again; a second call before then replaces the first.
void MapCanvas::showWorldRect(const QRectF &world, const QMarginsF &padding, bool animated)
{
    m_pendingFit = PendingFit{world, padding, animated};
    applyPendingFit();
}

void MapCanvas::applyPendingFit()
{
    if (!m_pendingFit || !hasLaidOutSize())
        return;
    // Copied and cleared before moving: moveTo emits viewportChanged, and a listener must neither
    // read the old request through viewport() nor have a new one of its own wiped afterwards.
    const PendingFit fit = *m_pendingFit;
    m_pendingFit.reset();
    // A fit that waited for a size has nothing on screen to move from.
    moveTo(fittedViewport(fit), fit.animated && isVisible());
}

void MapCanvas::moveTo(const MapViewport &target, bool animated)
{
    if (m_animation)
        delete m_animation.data();
    // The animation starts from wherever the view is now, including halfway through the movement
    // just deleted, so a new target does not make the map jump back.
    const MapViewport start = m_viewport;
    if (!animated) {
        m_viewport = target;
        update();
        emit viewportChanged();
        return;
    }
    // Centre and zoom are interpolated together: from zoom 10 to 14, a value of 0.5 gives 12. The
    // size is left out since viewport() reads it from the widget. Listeners hear viewportChanged
    // at each step, not just at the end.
    m_animation = animateValue(this, 0, 1, Animation::easeInOut(0.35), [this, start, target](double t) {
        m_viewport.center = start.center + (target.center - start.center) * t;
        m_viewport.zoom = start.zoom + (target.zoom - start.zoom) * t;
        update();
        emit viewportChanged();
    });
}

// Replaces the source and everything derived from the old one. The old cache is released while
// m_tileCache still points to it. A load that is already queued still runs, but finds either an
// empty list or tiles of the new source.
void MapCanvas::setTileSource(std::optional<TileSource> source, TileCache *cache)
{
    if (m_tileConnection)
        disconnect(m_tileConnection);
    if (m_tileCache)
        m_tileCache->release(this);
    m_tileImages.clear();
    m_wantedTiles.clear();
    m_refusedTiles.clear();
    m_waitingTiles.clear();
    // A fetched map needs its cache; the sample map is drawn on the spot.
    m_tileSource = cache || (source && !source->isFetched()) ? std::move(source) : std::nullopt;
    // Reads m_tileSource rather than the parameter, which may have been moved from by now.
    m_tileCache = m_tileSource && m_tileSource->isFetched() ? cache : nullptr;
    if (m_tileCache)
        m_tileConnection = connect(m_tileCache, &TileCache::tileArrived, this, &MapCanvas::onTileArrived);
    update();
}

namespace {

const QString kTileRefusedLine = QStringLiteral("map tile refused");

// Once per server and reason: a server sending such tiles sends many.
void logRefusedTile(const QUrl &url, TileImageRefusal refusal)
{
    // Shared by all canvases and kept until the program ends. The key joins server and reason,
    // such as "host:8080 size", so one server can be logged once for each reason.
    static QSet<QString> logged;
    const QString server = url.host() + (url.port() >= 0 ? u':' + QString::number(url.port()) : QString());
    const QString reason =
        refusal == TileImageRefusal::tooLarge ? QStringLiteral("size") : QStringLiteral("format");
    if (logged.contains(server + u' ' + reason))
        return;
    logged.insert(server + u' ' + reason);
    // The server's name is marked as local, the reason as public; keep that difference when adding
    // fields.
    DiagnosticsService::shared().log(kTileRefusedLine, LogLevel::warning, LogCategory::network,
                                     {{QStringLiteral("reason"), LoggableValue::publicValue(reason)},
                                      {QStringLiteral("server"), LoggableValue::localOnly(server)}});
}

} // namespace

// Decodes one tile and stores it for the next paint; returns whether there is now an image to
// draw. The size limit follows the pixel ratio of the latest paint. A refused tile is remembered,
// so paints do not queue it again, until valid data arrives for it, the limit changes or the
// source is replaced.
bool MapCanvas::prepareTile(const QUrl &url, const QByteArray &data)
{
    std::expected<QImage, TileImageRefusal> decoded =
        decodeTileImage(data, maximumTileSide(m_tilePixelRatio));
    if (!decoded) {
        m_refusedTiles.insert(url);
        // An earlier image under the same URL goes too, so the tile is never held as both refused
        // and drawable.
        m_tileImages.remove(url);
        logRefusedTile(url, decoded.error());
        return false;
    }
    m_refusedTiles.remove(url);
    QImage image = m_tileSource && m_tileSource->drawsMuted()
                       ? Painting::mutedMapTile(*decoded, m_tileImagesScheme)
                       : *std::move(decoded);
    // Counted in KiB and at least 1, so that even a tiny image weighs something against the limit.
    // The image cache owns the inserted object and deletes it on eviction.
    const int cost = std::max<int>(1, int(image.sizeInBytes() / 1024));
    m_tileImages.insert(url, new QImage(std::move(image)), cost);
    return true;
}

void MapCanvas::onTileArrived(const QUrl &url, const QByteArray &data)
{
    // The cache serves every map of the program; only tiles this map asked for are kept.
    if (!m_wantedTiles.contains(url))
        return;
    if (prepareTile(url, data))
        update();
}

// Runs from the event loop after a paint has queued tiles, and fills in what can be had without
// waiting: sample images and data the cache already holds. Tiles found in neither place come later
// through onTileArrived.
void MapCanvas::loadWaitingTiles()
{
    // Cleared before any work, so a later paint can schedule the next run. The list is emptied in
    // the same way: URLs added from now on belong to that run.
    m_loadScheduled = false;
    const QList<QUrl> waiting = std::exchange(m_waitingTiles, {});
    if (!m_tileSource)
        return;
    bool loaded = false;
    for (const QUrl &url : waiting) {
        // Things may have changed since the tile was queued: the view may have moved on, or the
        // tile may have arrived or been refused meanwhile.
        if (!m_wantedTiles.contains(url) || m_tileImages.contains(url) || m_refusedTiles.contains(url))
            continue;
        if (const std::optional<QImage> sample = SampleTiles::imageFor(url)) {
            QImage image = m_tileSource->drawsMuted() ? Painting::mutedMapTile(*sample, m_tileImagesScheme)
                                                      : *sample;
            const int cost = std::max<int>(1, int(image.sizeInBytes() / 1024));
            m_tileImages.insert(url, new QImage(std::move(image)), cost);
            loaded = true;
            continue;
        }
        if (!m_tileCache)
            continue;
        // Stale tiles are drawn too, while they are asked for again.
        if (const std::optional<TileCache::Tile> tile = m_tileCache->cached(url))
            loaded = prepareTile(url, tile->data) || loaded;
    }
    if (loaded)
        update();
}

bool MapCanvas::hasLaidOutSize() const
{
    // Before its first resize a child widget has a made-up default size.
    return !size().isEmpty() && (testAttribute(Qt::WA_Resized) || isVisible());
}

ColorScheme MapCanvas::scheme() const
{
    return ViewEnvironment::of(this)->colorScheme();
}

// Chooses the markers to show by placing them greedily, highest priority first, and leaving out
// those that overlap one already placed. Required markers and the selected one are placed
// regardless, and their rectangles still block the markers that follow. Returns indices into
// m_annotations in ascending order.
QList<int> MapCanvas::visibleAnnotations() const
{
    QList<int> order(m_annotations.size());
    std::iota(order.begin(), order.end(), 0);
    // The stable sort keeps list order among equal priorities, so of two overlapping markers of
    // the same priority the earlier one is shown.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return m_annotations[a].displayPriority > m_annotations[b].displayPriority;
    });
    QList<int> shown;
    QList<QRectF> taken;
    for (int index : std::as_const(order)) {
        const QRectF rect = annotationRect(index);
        const bool required = m_annotations[index].displayPriority >= MapAnnotation::kRequired;
        const bool collides = std::any_of(taken.cbegin(), taken.cend(),
                                          [&](const QRectF &other) { return other.intersects(rect); });
        if (required || !collides || m_selected == index) {
            shown.append(index);
            taken.append(rect);
        }
    }
    // Drawn in list order, so later markers lie on top as added.
    std::sort(shown.begin(), shown.end());
    return shown;
}

// The marker's rectangle in view points, shared by drawing, collision and hit testing. A circle is
// centred on its coordinate, while a balloon stands on it: for a place at (100, 100) the balloon
// spans 86 to 114 across and 64 to 100 down.
QRectF MapCanvas::annotationRect(int index) const
{
    const MapAnnotation &annotation = m_annotations.at(index);
    const QPointF point = viewport().toView(annotation.coordinate);
    if (annotation.style == MapAnnotation::Style::circle) {
        const double half = annotation.size / 2;
        return {point.x() - half, point.y() - half, annotation.size, annotation.size};
    }
    return {point.x() - look::balloonWidth / 2, point.y() - look::balloonHeight, look::balloonWidth,
            look::balloonHeight};
}

std::optional<int> MapCanvas::annotationAt(const QPointF &point) const
{
    const QList<int> shown = visibleAnnotations();
    // Backwards through the drawing order, so that where shown markers overlap, the click goes to
    // the topmost. The whole rectangle counts as a hit, including the corners around a balloon.
    for (auto it = shown.crbegin(); it != shown.crend(); ++it) {
        if (annotationRect(*it).contains(point))
            return *it;
    }
    return std::nullopt;
}

void MapCanvas::selectAnnotation(std::optional<int> index)
{
    // An index out of range, or a marker without a callout, counts as no selection. Clicking such
    // a marker therefore closes a callout that is open.
    if (index && (*index < 0 || *index >= m_annotations.size() || !m_annotations[*index].canShowCallout))
        index.reset();
    if (m_selected == index)
        return;
    m_selected = index;
    update();
}

QSize MapCanvas::sizeHint() const
{
    return {look::defaultWidth, look::defaultHeight};
}

QSize MapCanvas::minimumSizeHint() const
{
    return {64, 64};
}

void MapCanvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyPendingFit();
}

void MapCanvas::paintEvent(QPaintEvent *)
{
    // A size may first count as real once the widget is visible, with no resize to follow, so the
    // waiting fit is tried here as well, before the view is read.
    applyPendingFit();
    const ColorScheme colors = scheme();
    const MapViewport current = viewport();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), look::background().resolved(colors));
    // The order is the stacking: tiles, lines, markers, the callout over all markers, and the
    // credit line last so that nothing hides it.
    if (m_tileSource)
        paintTiles(painter, current);
    paintOverlays(painter, current, colors);
    paintAnnotations(painter, colors);
    if (m_selected)
        paintCallout(painter, *m_selected, colors);
    if (m_tileSource)
        paintAttribution(painter, colors);
}

// Draws the decoded tiles in view and records the rest for loading. World coordinates run from 0
// to 1 across the map, so multiplying by the number of tiles per side gives columns and rows. As a
// side effect it rebuilds m_wantedTiles, which decides what loadWaitingTiles and onTileArrived
// accept.
void MapCanvas::paintTiles(QPainter &painter, const MapViewport &viewport)
{
    const ColorScheme colors = scheme();
    // Muted tiles are toned for one scheme: a change of scheme tones them again.
    if (colors != m_tileImagesScheme) {
        m_tileImages.clear();
        m_tileImagesScheme = colors;
    }
    const TileAppearance appearance =
        colors == ColorScheme::dark ? TileAppearance::dark : TileAppearance::light;
    // The device really drawn on: an offscreen render redirects the widget's painter into an image.
    const QPaintDevice *target = painter.paintEngine() && painter.paintEngine()->paintDevice()
                                     ? painter.paintEngine()->paintDevice()
                                     : painter.device();
    const double pixelRatio = target ? target->devicePixelRatioF() : devicePixelRatioF();
    // With another size limit a tile refused as too large may now pass, so all refusals are
    // forgotten and the tiles tried again.
    if (maximumTileSide(pixelRatio) != maximumTileSide(m_tilePixelRatio))
        m_refusedTiles.clear();
    m_tilePixelRatio = pixelRatio;
    // The nearest whole level is used and its tiles are scaled to fit: zoom 11.4 takes level 11,
    // zoom 11.6 takes level 12. The upper bound also limits the shift below.
    const int level = std::clamp(int(std::lround(viewport.zoom)), 0, TileSource::kMaxZoom);
    const int count = 1 << level;
    const double tileSide = viewport.scale() / count;
    const QPointF topLeft = viewport.toWorld({0, 0});
    const QPointF bottomRight = viewport.toWorld({viewport.size.width(), viewport.size.height()});
    // Rounded down, not toward zero: at 8 tiles a side, x = -0.1 gives -0.8 and so column -1,
    // where a plain cast would give 0. Rows are held within the map, but columns go to the source
    // as they are, even below 0 or past the last one.
    const int firstColumn = int(std::floor(topLeft.x() * count));
    const int lastColumn = int(std::floor(bottomRight.x() * count));
    const int firstRow = std::max(0, int(std::floor(topLeft.y() * count)));
    const int lastRow = std::min(count - 1, int(std::floor(bottomRight.y() * count)));

    // Only what is in view is asked for: nothing around it, nothing ahead of time.
    m_wantedTiles.clear();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const QUrl url = m_tileSource->url(level, column, row, appearance, pixelRatio);
            if (!url.isValid())
                continue;
            m_wantedTiles.insert(url);
            const QPointF origin = viewport.toView(QPointF(double(column) / count, double(row) / count));
            // Whole view points at the edges, so neighbouring tiles leave no hairline between them.
            const QRectF target(QPointF(std::floor(origin.x()), std::floor(origin.y())),
                                QPointF(std::ceil(origin.x() + tileSide), std::ceil(origin.y() + tileSide)));
            // Only what is decoded already is drawn: reading and decoding wait for after the paint.
            if (const QImage *image = m_tileImages.object(url))
                painter.drawImage(target, *image);
            else if (!m_refusedTiles.contains(url) && !m_waitingTiles.contains(url))
                m_waitingTiles.append(url);
            // Also asked for when an image is already drawn, since that image may come from stale
            // data; a newer tile then replaces it through onTileArrived.
            if (m_tileCache)
                m_tileCache->request(url, m_tileSource->requestUrl(url));
        }
    }
    painter.restore();
    // Room for every tile in view, however many a large window shows.
    const int tileKiB = maximumTileSide(pixelRatio) * maximumTileSide(pixelRatio) * 4 / 1024;
    m_tileImages.setMaxCost(std::max<qsizetype>(look::tileMemoryKiB, m_wantedTiles.size() * tileKiB));
    if (m_tileCache)
        m_tileCache->retainOnly(m_wantedTiles, this);
    // One queued call serves all paints until it runs. Being queued, it starts after this paint
    // has returned, and Qt drops it if the canvas is destroyed first.
    if (!m_waitingTiles.isEmpty() && !m_loadScheduled) {
        m_loadScheduled = true;
        QMetaObject::invokeMethod(this, &MapCanvas::loadWaitingTiles, Qt::QueuedConnection);
    }
}

// Draws the lines in runs of neighbouring overlays with the same stack value. Within a run all
// casings come first, so where its lines cross no casing cuts through a line. Only neighbours are
// grouped: the values 1, 1, 2, 1 make three runs, and the last is drawn over the others.
void MapCanvas::paintOverlays(QPainter &painter, const MapViewport &viewport, ColorScheme colors) const
{
    const auto pathOf = [&viewport](const MapOverlay &overlay) {
        QPainterPath path;
        // Needs at least one point; both loops below skip overlays with fewer than two before
        // calling this.
        path.moveTo(viewport.toView(overlay.points.first()));
        for (qsizetype i = 1; i < overlay.points.size(); ++i)
            path.lineTo(viewport.toView(overlay.points[i]));
        return path;
    };
    for (qsizetype first = 0; first < m_overlays.size();) {
        qsizetype end = first + 1;
        while (end < m_overlays.size() && m_overlays[end].stack == m_overlays[first].stack)
            ++end;
        // Casings of the whole stack under its lines.
        for (qsizetype i = first; i < end; ++i) {
            const MapOverlay &overlay = m_overlays[i];
            if (overlay.points.size() < 2 || !overlay.casing || overlay.casingWidth <= 0)
                continue;
            // The casing is a wider stroke under the line: a width of 4 with a casing of 1 is
            // stroked 6 wide, which leaves 1 visible on each side.
            painter.strokePath(pathOf(overlay), QPen(overlay.casing->resolved(colors),
                                                     overlay.width + 2 * overlay.casingWidth, Qt::SolidLine,
                                                     Qt::RoundCap, Qt::RoundJoin));
        }
        for (qsizetype i = first; i < end; ++i) {
            const MapOverlay &overlay = m_overlays[i];
            if (overlay.points.size() < 2)
                continue;
            QPen pen(overlay.color.resolved(colors), overlay.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            if (!overlay.dashPattern.isEmpty() && overlay.width > 0) {
                // QPen measures dashes in line widths.
                QList<qreal> pattern;
                for (double length : overlay.dashPattern)
                    pattern.append(length / overlay.width);
                pen.setDashPattern(pattern);
            }
            painter.strokePath(pathOf(overlay), pen);
        }
        first = end;
    }
}

void MapCanvas::paintAnnotations(QPainter &painter, ColorScheme colors) const
{
    for (int index : visibleAnnotations()) {
        const MapAnnotation &annotation = m_annotations[index];
        const QRectF area = annotationRect(index);
        if (annotation.style == MapAnnotation::Style::circle) {
            painter.setPen(Qt::NoPen);
            // The border is a full disc with the fill laid over it, inset by 2: a marker of size
            // 12 gets a fill 8 across.
            painter.setBrush(annotation.border.resolved(colors));
            painter.drawEllipse(area);
            painter.setBrush(annotation.fill.resolved(colors));
            painter.drawEllipse(area.adjusted(2, 2, -2, -2));
            continue;
        }
        const QPainterPath balloon = look::balloonPath(area);
        Painting::drawShadow(painter, balloon, Palette::black(0.35), 3, QPointF(0, 1));
        painter.setPen(QPen(Palette::white(), look::balloonRing));
        painter.setBrush(annotation.fill.resolved(colors));
        painter.drawPath(balloon);
        const double box = SymbolCatalogue::boxSize(look::glyphPoints);
        // Centred on the balloon's disc, not on its rectangle: at 28 by 36 the disc's centre is 14
        // below the top, the rectangle's is 18.
        const QRectF glyph(area.center().x() - box / 2, area.top() + area.width() / 2 - box / 2, box, box);
        SymbolCatalogue::paint(painter, glyph, annotation.symbol, Palette::white(), QFont::DemiBold);
    }
}

// Draws the bubble above the selected marker. The text is measured and shortened first, the bubble
// is sized to it, and the same metrics then place the lines. The index must be valid, which
// selectAnnotation and setAnnotations ensure for m_selected.
void MapCanvas::paintCallout(QPainter &painter, int index, ColorScheme colors) const
{
    const MapAnnotation &annotation = m_annotations.at(index);
    const QFont titleFont = Typeface::font(look::calloutTitlePoints, QFont::DemiBold);
    const QFont subtitleFont = Typeface::font(look::calloutSubtitlePoints);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    // The 8 is the 4 points kept free at either side of the canvas when the bubble is placed. A
    // canvas 400 wide leaves 280 - 16 = 264 for the text, one 200 wide leaves 192 - 16 = 176.
    const double textLimit = std::min(look::calloutMaxWidth, width() - 8.0) - 2 * look::calloutPadding;
    const QString title = titleMetrics.elidedText(annotation.title, Qt::ElideRight, textLimit);
    const QStringList subtitle = look::twoLines(annotation.subtitle, subtitleMetrics, textLimit);
    double textWidth = titleMetrics.horizontalAdvance(title);
    for (const QString &line : subtitle)
        textWidth = std::max(textWidth, subtitleMetrics.horizontalAdvance(line));
    const double lineGap = 2;
    const double textHeight =
        titleMetrics.height() + double(subtitle.size()) * (subtitleMetrics.height() + lineGap);

    const QRectF marker = annotationRect(index);
    const QSizeF bubbleSize(std::ceil(textWidth) + 2 * look::calloutPadding,
                            std::ceil(textHeight) + 2 * look::calloutPadding);
    double left = marker.center().x() - bubbleSize.width() / 2;
    // Centred over the marker, then pushed inside the canvas: a bubble 150 wide on a canvas of 400
    // starts between 4 and 246. The inner maximum keeps the upper bound from falling below the
    // lower, which std::clamp does not allow.
    left = std::clamp(left, 4.0, std::max(4.0, width() - bubbleSize.width() - 4));
    const QRectF bubble(
        QPointF(left, marker.top() - look::calloutGap - look::calloutArrow - bubbleSize.height()),
        bubbleSize);
    QPainterPath shape = Painting::continuousRoundedRect(bubble, look::calloutRadius);
    QPainterPath arrow;
    const double tipX =
        std::clamp(marker.center().x(), bubble.left() + look::calloutRadius + look::calloutArrow,
                   bubble.right() - look::calloutRadius - look::calloutArrow);
    // The base sits a point inside the bubble so the two shapes overlap and unite into a single
    // outline; shadow, fill and border then show no seam between them.
    arrow.moveTo(tipX - look::calloutArrow, bubble.bottom() - 1);
    arrow.lineTo(tipX, bubble.bottom() + look::calloutArrow);
    arrow.lineTo(tipX + look::calloutArrow, bubble.bottom() - 1);
    arrow.closeSubpath();
    shape = shape.united(arrow).simplified();

    Painting::drawShadow(painter, shape, Palette::black(colors == ColorScheme::dark ? 0.5 : 0.25), 8,
                         QPointF(0, 2));
    painter.setPen(Qt::NoPen);
    painter.setBrush(look::calloutFill().resolved(colors));
    painter.drawPath(shape);
    // Lifted above the map: a touch lighter than the ground in the dark scheme.
    painter.setBrush(look::calloutLift().resolved(colors));
    painter.drawPath(shape);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(look::calloutBorder().resolved(colors), 1));
    painter.drawPath(shape);

    const QPointF textOrigin(bubble.left() + look::calloutPadding, bubble.top() + look::calloutPadding);
    painter.setPen(Palette::primaryLabel().resolved(colors));
    painter.setFont(titleFont);
    // Text drawn at a point is placed by its baseline, hence the ascent added to the top of the
    // line.
    painter.drawText(QPointF(textOrigin.x(), textOrigin.y() + titleMetrics.ascent()), title);
    painter.setPen(Palette::secondaryLabel().resolved(colors));
    painter.setFont(subtitleFont);
    // These steps have to match the sum in textHeight: each subtitle line adds its height and one
    // gap.
    double y = textOrigin.y() + titleMetrics.height() + lineGap;
    for (const QString &line : subtitle) {
        painter.drawText(QPointF(textOrigin.x(), y + subtitleMetrics.ascent()), line);
        y += subtitleMetrics.height() + lineGap;
    }
}

// Draws the source's credit line in the bottom right corner, shortened to fit a narrow canvas. It
// reads m_tileSource directly, so it may be called only while a source is set.
void MapCanvas::paintAttribution(QPainter &painter, ColorScheme colors) const
{
    const QString text = m_tileSource->attribution();
    if (text.isEmpty())
        return;
    const QFont font = Typeface::font(look::attributionPoints);
    const QFontMetricsF metrics(font);
    const double available = width() - 4 * look::attributionMargin;
    const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(0.0, available));
    const QSizeF box(metrics.horizontalAdvance(shown) + 2 * look::attributionMargin,
                     metrics.height() + look::attributionMargin);
    const QRectF area(QPointF(width() - box.width(), height() - box.height()), box);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(AdaptiveColor::withAlpha(look::background().resolved(colors), 0.75));
    // Extended past the right and bottom edges of the widget, so the box sits flush in the corner
    // and shows its rounding at the top left.
    painter.drawPath(Painting::continuousRoundedRect(
        area.adjusted(0, 0, look::attributionMargin, look::attributionMargin), 4));
    painter.setPen(Palette::secondaryLabel().resolved(colors));
    painter.setFont(font);
    painter.drawText(area, Qt::AlignCenter, shown);
    painter.restore();
}

// Starts a possible drag or click; which of them it is gets decided by the movement that follows.
// A set m_pressPoint means that the left button went down on this canvas, and moves and releases
// without it are passed on.
void MapCanvas::mousePressEvent(QMouseEvent *event)
{
    if (!m_interactive || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_pressPoint = event->position();
    m_lastDragPoint = event->position();
    m_dragging = false;
    event->accept();
}

void MapCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_interactive || !m_pressPoint) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The distance is the sum of both axes: a move of (2, 0) still counts as a click, (2, 1)
    // reaches 3 and starts the drag.
    if (!m_dragging && (event->position() - *m_pressPoint).manhattanLength() < look::dragThreshold)
        return;
    if (!m_dragging) {
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
    // m_lastDragPoint stays at the press until the threshold is passed, so the first offset
    // includes that small movement and the map does not lag behind the pointer.
    const QPointF offset = event->position() - m_lastDragPoint;
    m_lastDragPoint = event->position();
    // Starts from viewport(), not m_viewport, so the current size and a fit still waiting are
    // taken into account.
    const MapViewport moved = viewport().panned(offset);
    setViewport(moved.center, moved.zoom);
    event->accept();
}

void MapCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_interactive || !m_pressPoint || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // A click on bare map finds no marker and so clears the selection. A drag leaves it as it was.
    if (!m_dragging)
        selectAnnotation(annotationAt(event->position()));
    m_pressPoint.reset();
    m_dragging = false;
    setCursor(Qt::OpenHandCursor);
    event->accept();
}

void MapCanvas::wheelEvent(QWheelEvent *event)
{
    if (!m_interactive) {
        // Left to the parent, so a scrolling page can move when the wheel is turned over a map
        // that takes no input.
        event->ignore();
        return;
    }
    // One notch of a wheel (120 units) is half a zoom level; touchpads send smaller steps.
    const double delta = event->angleDelta().y() / 240.0;
    // A purely horizontal scroll has no vertical delta: it is accepted but leaves the view, and
    // any running animation, alone.
    if (delta != 0) {
        const MapViewport zoomed = viewport().zoomedAround(delta, event->position());
        setViewport(zoomed.center, zoomed.zoom);
    }
    event->accept();
}

// Keys pan by a fixed step or zoom one level around the middle of the canvas. Keys that lead to no
// new view go to the base class.
void MapCanvas::keyPressEvent(QKeyEvent *event)
{
    if (!m_interactive) {
        QWidget::keyPressEvent(event);
        return;
    }
    const MapViewport current = viewport();
    const QPointF middle(width() / 2.0, height() / 2.0);
    std::optional<MapViewport> next;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        next = current.zoomedAround(1, middle);
        break;
    case Qt::Key_Minus:
        next = current.zoomedAround(-1, middle);
        break;
    case Qt::Key_Left:
        // The offset moves the map, not the viewer: Left shifts the picture to the right and
        // uncovers what lies to the left.
        next = current.panned({look::keyPanStep, 0});
        break;
    case Qt::Key_Right:
        next = current.panned({-look::keyPanStep, 0});
        break;
    case Qt::Key_Up:
        next = current.panned({0, look::keyPanStep});
        break;
    case Qt::Key_Down:
        next = current.panned({0, -look::keyPanStep});
        break;
    case Qt::Key_Escape:
        // Escape is used up only while a callout is open; otherwise it is passed on, so that a
        // surrounding window can act on it.
        if (m_selected) {
            selectAnnotation(std::nullopt);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    if (!next) {
        QWidget::keyPressEvent(event);
        return;
    }
    setViewport(next->center, next->zoom);
    event->accept();
}

} // namespace tolvane
