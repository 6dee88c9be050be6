#pragma once

#include "model/Coordinate.h"
#include "model/RouteResult.h"
#include "model/TrafficMood.h"
#include "platform/net/TileSource.h"
#include "ui/kit/ColorScheme.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

class Clock;
class CommuteViewModel;
class DetachedMapView;
class HttpClient;
class MapCanvas;
class OpenFolder;
class TileCache;

// Renders marketing pictures of the program offscreen from the preview data, at four pixels per
// point, into PNG files in one working folder: popover shots in three traffic situations and both
// schemes, menu-bar label strips, popover shots with the map open, traffic-map window shots, island
// shots and, given a folder of widget images, the store frames. Nothing is shown on screen. Every
// shot stands alone: one that cannot be drawn or written is skipped without a word. Main thread.
namespace ScreenshotExporter {

inline const QString kExportFlag = QStringLiteral("--export-screenshots");
inline const QString kWidgetShotsFlag = QStringLiteral("--widget-shots");
inline constexpr double kScale = 4;

// One popover shot.
struct ScreenshotSpec {
    QString name; // the file is name + ".png"
    RouteResult result;
    ColorScheme colorScheme = ColorScheme::light;
    bool includeMap = false;
    // The compact popover: the routes folded into the one card of the fastest.
    bool compact = false;
};

// The ten popover shots, in writing order.
const QList<ScreenshotSpec> &specs();

// The label of a menu-bar strip: the first route's drive time ("31m", "1h35m") and the mood's glyph,
// or "--" without a route.
QString menuBarStripText(const std::optional<RouteResult> &result, TrafficMood mood);
// A menu-bar strip: the label on a usual panel of `scheme`, drawn by the tray item's own code in
// the two looks panels give it: as a host that shows item labels draws it (the glyph as the item's
// icon, the text beside it in the panel's ink), then, after a gap, as the one icon an icon-only
// tray shows (glyph and text drawn into it in the panel's ink); a little of the panel around both.
QImage menuBarStrip(const QString &text, ColorScheme scheme);

// The colour of line segment `segmentIndex` (from 0) of a route line of `pointCount` points, from
// the route's congestion stretches: each stretch colours an equal share of the line, in the colour
// of its mood; without congestion data the whole line takes `routeMood`'s colour, as on the maps.
AdaptiveColor lineSegmentColor(const std::optional<QList<CongestionSegment>> &congestion, qsizetype segmentIndex,
                               qsizetype pointCount, TrafficMood routeMood);

// The world rectangle (Web Mercator unit square) a map snapshot shows around a line whose bounds
// are `lineBounds`: padded by 22 % on every side; a positive `horizontalBias` moves the view so that
// the line lies further right.
QRectF snapshotRegion(const QRectF &lineBounds, double horizontalBias);

// How a map picture frames its line: padded around it and moved sideways by a share of its width
// (the popover's map), or, with the window's floating panels (window points), fitted with the
// incidents beside or below the panels as the live traffic-map window fits its route.
struct SnapshotFraming {
    double horizontalBias = 0;
    std::optional<QList<QRectF>> panels;
};

// The map a map picture draws for a place of `pointSize` points: `line` in the colours of the
// result's first route (its congestion, else `routeMood`), cased as the live maps case it, with a
// green pin at its start and a red one at its end; framed with panels, the result's incidents too.
// None without a line or a route. No base map yet.
std::unique_ptr<MapCanvas> snapshotMap(const QList<Coordinate> &line, const RouteResult &result,
                                       TrafficMood routeMood, const QSizeF &pointSize, ColorScheme scheme,
                                       const SnapshotFraming &framing);

// The rectangles the floating panels of a laid-out traffic-map window cover, in window points.
QList<QRectF> mapWindowPanels(DetachedMapView &window);

// The largest widget image copied in: a 5K picture of four bytes a pixel, uncompressed, fits.
inline constexpr qint64 kMaxPictureBytes = 64 * 1024 * 1024;

// Copies every ".png", ".jpg" and ".webp" entry of `source` into `destination` (replacing entries
// of the same name); other names are passed over. Only regular files of at most kMaxPictureBytes
// are read, never through a link; anything else of such a name (a pipe, a device, a link, a folder,
// a larger file) is skipped and logged with why, as is a folder that cannot be listed.
void copyPNGs(const QString &source, const OpenFolder &destination);
// The same into the folder at `destination`, opened once (nothing when it is no folder of this user).
void copyPNGs(const QString &source, const QString &destination);

// Encodes the image as PNG and writes it as `name` into `folder` (not atomically, replacing a file
// of that name, never writing through a link); false when either fails.
bool writeShot(const QImage &image, const OpenFolder &folder, const QString &name);

// What a run draws with. It asks no server for anything: the maps show the preview line over the
// program's own sample map.
struct Services {
    // The base map under the map shots (none: the plain map ground); a fetched one needs its cache.
    std::optional<TileSource> tiles = TileSource::sample();
    TileCache *tileCache = nullptr;
    // The user's defaults file the preview settings start from (the standard one when empty).
    QString userDefaultsPath;
    // The views' clock (the pinned clock applies over it).
    Clock *clock = nullptr;
};

// One run into `workingFolder`, which must be ready (ExportFolder::prepareWorkingFolder). The folder is opened
// once at the start and every file is written relative to it: replacing its path with a link
// meanwhile diverts nothing. With a widget folder, its images are copied in and the store frames
// composed. The file names written, in order, or why the folder was refused (nothing was written).
QCoro::Task<std::expected<QStringList, QString>>
exportInto(QString workingFolder, std::optional<QString> widgetShotsFolder, Services services);

// How an export ended.
enum class ExportOutcome {
    ran,           // its pictures went into the folder (a shot that failed is left out)
    folderRefused, // the folder could not take them: nothing was written, the reason is logged
};

// The launch's export: pins the clock and the mood phrases, runs into `outputFolder` (ready, see
// ExportFolder::prepareOutputFolder) or, when that is empty, into the per-user working folder, emptied first (its
// path is logged), and returns. The preview settings start from the defaults file at
// `userDefaultsPath` (the program's, handed over by start-up).
QCoro::Task<ExportOutcome> exportAll(QString outputFolder, std::optional<QString> widgetShotsFolder,
                                     QString userDefaultsPath);

// Starts exportAll and calls `done` with its outcome when it has returned.
void startExport(const QString &outputFolder, const std::optional<QString> &widgetShotsFolder,
                 const QString &userDefaultsPath, std::function<void(ExportOutcome)> done);

} // namespace ScreenshotExporter
} // namespace tolvane
