#pragma once

#include "model/Coordinate.h"
#include "platform/net/TileSource.h"
#include "ui/kit/ColorScheme.h"
#include "ui/maps/MapViewport.h"

#include <QCache>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

namespace tolvane {

class TileCache;

// A line drawn over the map with round caps and joins, optionally on a solid casing (an outline of
// `casingWidth` on each side). Neighbouring overlays of one `stack` draw all their casings first and
// then their lines, so that the pieces of one route join without a seam of casing between them.
struct MapOverlay {
    QList<Coordinate> points;
    AdaptiveColor color;
    double width = 3;          // layout points
    QList<double> dashPattern; // on, off, ... in layout points; empty for a solid line
    std::optional<AdaptiveColor> casing;
    double casingWidth = 0; // layout points on each side of the line
    int stack = 0;

    friend bool operator==(const MapOverlay &, const MapOverlay &) = default;
};

// A marker standing on one place of the map: a ringed disc centred on the place, or a balloon with
// a symbol whose tip touches the place.
struct MapAnnotation {
    enum class Style { circle, balloon };
    // Display priorities: a required marker is always shown; lower ones give way where they collide.
    static constexpr int kRequired = 1000;
    static constexpr int kDefaultHigh = 750;

    Style style = Style::balloon;
    Coordinate coordinate;
    AdaptiveColor fill;
    AdaptiveColor border;          // the ring of a circle marker
    double size = 14;              // the diameter of a circle marker, layout points
    QString symbol;                // the balloon's glyph, a symbol name of the kit's catalogue
    QString accessibleDescription; // what the glyph stands for
    QString title;
    QString subtitle;
    bool canShowCallout = false; // a click shows title and subtitle in a bubble (interactive maps)
    int displayPriority = kRequired;

    friend bool operator==(const MapAnnotation &, const MapAnnotation &) = default;
};

// The map-view stand-in: a Web Mercator viewport (centre and fractional zoom) over an optional
// raster tile layer, with lines and markers on top. Without tiles, and where a tile is missing, it
// draws on a plain ground in the scheme's colours; a tile layer's credit stands in its corner. Interactive
// maps pan by dragging and the arrow keys, zoom with the wheel and the +/- keys, and show callouts; a map
// that is not interactive takes no input. Fits asked for before the widget has a size wait until it has one.
class MapCanvas : public QWidget {
    Q_OBJECT
public:
    static inline const QString kAccessibleName = QStringLiteral("Map");

    explicit MapCanvas(QWidget *parent = nullptr);
    ~MapCanvas() override;

    void setInteractive(bool interactive);
    bool isInteractive() const { return m_interactive; }

    // Overlays are drawn in list order, later ones on top; annotations lie above every overlay.
    void setOverlays(QList<MapOverlay> overlays);
    void setAnnotations(QList<MapAnnotation> annotations);
    const QList<MapOverlay> &overlays() const { return m_overlays; }
    const QList<MapAnnotation> &annotations() const { return m_annotations; }

    // The viewport as drawn; a fit still waiting for a size is applied first when there is one.
    MapViewport viewport() const;
    void setViewport(const QPointF &center, double zoom);
    // Shows the world rectangle as large as fits inside `padding`.
    void showWorldRect(const QRectF &world, const QMarginsF &padding, bool animated);
    // Panels floating over the map cover `areas` (view points); fits keep the world rectangle clear
    // of them by their padding. Takes effect at the next fit.
    void setObscuredAreas(QList<QRectF> areas) { m_obscuredAreas = std::move(areas); }
    const QList<QRectF> &obscuredAreas() const { return m_obscuredAreas; }
    // A fit is waiting for the widget's first size.
    bool hasPendingFit() const { return m_pendingFit && !hasLaidOutSize(); }

    // Raster tiles of `source` through `cache` (which must outlive the canvas's use of it), or none.
    void setTileSource(std::optional<TileSource> source, TileCache *cache);
    const std::optional<TileSource> &tileSource() const { return m_tileSource; }
    // Tiles in view that are on disk but not yet in memory are read and decoded after the paint
    // that found them missing, never during one; this does it now (before a render that must show
    // them).
    void loadWaitingTiles();

    // Indexes into annotations() of the markers shown after giving way, in drawing order.
    QList<int> visibleAnnotations() const;
    // The annotation whose callout is open.
    std::optional<int> selectedAnnotation() const { return m_selected; }
    void selectAnnotation(std::optional<int> index);
    // The annotation drawn at a view point, topmost first.
    std::optional<int> annotationAt(const QPointF &point) const;
    // The area a marker covers in view points.
    QRectF annotationRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void viewportChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct PendingFit {
        QRectF world;
        QMarginsF padding;
        bool animated = false;
    };

    bool hasLaidOutSize() const;
    MapViewport fittedViewport(const PendingFit &fit) const;
    void followEnvironment();
    void applyPendingFit();
    void moveTo(const MapViewport &target, bool animated);
    ColorScheme scheme() const;
    void paintTiles(QPainter &painter, const MapViewport &viewport);
    void paintOverlays(QPainter &painter, const MapViewport &viewport, ColorScheme scheme) const;
    void paintAnnotations(QPainter &painter, ColorScheme scheme) const;
    void paintCallout(QPainter &painter, int index, ColorScheme scheme) const;
    void paintAttribution(QPainter &painter, ColorScheme scheme) const;
    bool prepareTile(const QUrl &url, const QByteArray &data);
    void onTileArrived(const QUrl &url, const QByteArray &data);

    bool m_interactive = false;
    QList<MapOverlay> m_overlays;
    QList<MapAnnotation> m_annotations;
    MapViewport m_viewport;
    std::optional<PendingFit> m_pendingFit;
    QList<QRectF> m_obscuredAreas;
    std::optional<int> m_selected;
    std::optional<QPointF> m_pressPoint;
    QPointF m_lastDragPoint;
    bool m_dragging = false;
    QPointer<QObject> m_animation;

    std::optional<TileSource> m_tileSource;
    QPointer<TileCache> m_tileCache;
    QMetaObject::Connection m_tileConnection;
    QMetaObject::Connection m_environmentConnection;
    QCache<QUrl, QImage> m_tileImages; // as drawn, toned for m_tileImagesScheme
    ColorScheme m_tileImagesScheme = ColorScheme::light;
    QSet<QUrl> m_wantedTiles;
    // Tiles whose file was refused: not read again until a new file arrives.
    QSet<QUrl> m_refusedTiles;
    QList<QUrl> m_waitingTiles;
    bool m_loadScheduled = false;
    double m_tilePixelRatio = 1;
};

} // namespace tolvane
