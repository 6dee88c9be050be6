#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

// Composes the four store-listing images (2880 x 1800) from screenshots and prepared backdrops in
// one folder, and writes them back into it as PNG files. Every missing input is handled silently:
// a flat fill for a backdrop, a layer left out, a frame with nothing to show skipped.
//
// Geometry is given in canvas pixels with the origin at the top-left corner.
namespace tolvane {
class OpenFolder;
}

namespace tolvane::AppStoreFrames {

inline constexpr double kCanvasWidth = 2880;
inline constexpr double kCanvasHeight = 1800;

enum class CopyLayout { heroLeft, aboveFeature, belowFeature };

struct Layer {
    QString file; // base name; ".png" is appended
    double widthFraction = 0;
    QPointF center; // shares of the canvas width (x, from the left) and height (y, from the top)
    bool shadow = false;
    bool pinTop = false;
    double cornerFraction = 0;
};

struct Frame {
    QString name;
    bool dark = false;
    QString headline;
    QString subtitle;
    QString highlight;
    QColor accent;
    CopyLayout copyLayout = CopyLayout::heroLeft;
    std::optional<QString> backdropFile;
    QList<Layer> layers;
    bool showsMenuBar = false;
    double menuBarLabelCenterX = 0.72;
    std::optional<QString> menuBarState;
};

// The four frames, in order.
const QList<Frame> &frames();

// Where a layer's image of `imageSize` pixels is drawn.
QRectF layerRect(const Layer &layer, const QSizeF &imageSize);
// The corner radius of a layer drawn `width` pixels wide.
inline double cornerRadius(const Layer &layer, double width)
{
    return layer.cornerFraction * width;
}

// The part of a backdrop image that is drawn, and where: the whole image for a frame's own
// backdrop, the lower 95.5 % of a default plate; scaled to cover the canvas, centred horizontally,
// its top on the canvas's top edge.
struct BackdropPlacement {
    QRectF source;
    QRectF target;
};
BackdropPlacement backdropPlacement(const QSizeF &imageSize, bool isDefaultPlate);

// A rectangle with square top corners and bottom corners rounded by `radius` (at most half the
// shorter side).
QPainterPath bottomRoundedPath(const QRectF &rect, double radius);

// The text boxes of the copy.
struct CopyBoxes {
    QRectF headline;
    QRectF subtitle;
    double headlineSize = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
};
CopyBoxes copyBoxes(const Frame &frame);

// One frame drawn from the images in `folder`, or none when the frame has nothing to show.
std::optional<QImage> compose(const Frame &frame, const QString &folder);

// Composes every frame and writes "<name>.png" into `folder` (replacing it, never through a link);
// the names written, in order.
QStringList composeAll(const OpenFolder &folder);
// The same into the folder at `folder`, opened once (nothing when it is no folder of this user).
QStringList composeAll(const QString &folder);

} // namespace tolvane::AppStoreFrames
