/*
 * Builds the kit's rounded shapes, strokes and fills them, and makes soft shadows, blurs and
 * toned-down map tiles. A shadow starts as a path: drawShadow packs its geometry, colour, blur and
 * pixel density into a byte key, and cachedSoftImage returns the kept picture for that key or has
 * a new one made. Shadows and whole images share one blur, which works on float buffers in box
 * passes along rows and then columns. The soft image cache is the state kept between calls, and a
 * mutex guards it because painting may happen on several threads.
 */
#include "ui/kit/Painting.h"

#include "ui/kit/Design.h"
#include "ui/kit/SoftImages.h"

#include <QCache>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace tolvane::Painting {

namespace {

// A continuous corner starts this many radii before the corner point along each edge.
constexpr double cornerReach = 1.52866483;

// Adds the corner at `corner`, coming along the edge direction `in` and leaving along `out`
// (unit vectors), as three cubic segments; coordinates are in radii from the corner point.
void addContinuousCorner(QPainterPath &path, QPointF corner, QPointF in, QPointF out, double r)
{
    // (distance back along the incoming edge, distance along the outgoing edge), in radii.
    auto at = [&](double back, double forward) { return corner - in * (back * r) + out * (forward * r); };
    // The path must already stand `cornerReach` radii before the corner, as no segment sets its
    // own start. The third segment mirrors the first with back and forward swapped, so the corner
    // is symmetric; change the numbers in pairs.
    path.cubicTo(at(1.08849323, 0), at(0.86840689, 0.02204081), at(0.63149399, 0.07491100));
    path.cubicTo(at(0.37282392, 0.16905899), at(0.16905899, 0.37282392), at(0.07491100, 0.63149399));
    path.cubicTo(at(0.02204081, 0.86840689), at(0, 1.08849323), at(0, cornerReach));
}

} // namespace

QPainterPath continuousRoundedRect(const QRectF &rect, double radius)
{
    QPainterPath path;
    // A rectangle with negative width or height is flipped first, so that adding `reach` to the
    // left or top edge moves inwards.
    const QRectF r = rect.normalized();
    const double shortest = std::min(r.width(), r.height());
    if (radius <= 0 || shortest <= 0) {
        path.addRect(r);
        return path;
    }
    // Two corners share the shortest side, so each may use half of it. At 100 x 40, radius 12
    // reaches 18.3 and fits into 20; radius 14 would reach 21.4 and gets plain corners of 14, and
    // radius 30 is cut to 20.
    if (radius * cornerReach > shortest / 2) {
        const double fitted = std::min(radius, shortest / 2);
        path.addRoundedRect(r, fitted, fitted);
        return path;
    }
    const double reach = radius * cornerReach;
    const QPointF right(1, 0), down(0, 1), left(-1, 0), up(0, -1);
    // Clockwise from the top edge. Each line stops `reach` short of the next corner, which is the
    // starting point addContinuousCorner relies on.
    path.moveTo(r.left() + reach, r.top());
    path.lineTo(r.right() - reach, r.top());
    addContinuousCorner(path, r.topRight(), right, down, radius);
    path.lineTo(r.right(), r.bottom() - reach);
    addContinuousCorner(path, r.bottomRight(), down, left, radius);
    path.lineTo(r.left() + reach, r.bottom());
    addContinuousCorner(path, r.bottomLeft(), left, up, radius);
    path.lineTo(r.left(), r.top() + reach);
    addContinuousCorner(path, r.topLeft(), up, right, radius);
    path.closeSubpath();
    return path;
}

QPainterPath capsule(const QRectF &rect)
{
    QPainterPath path;
    const QRectF r = rect.normalized();
    const double radius = std::min(r.width(), r.height()) / 2;
    path.addRoundedRect(r, radius, radius);
    return path;
}

void strokeInsideRoundedRect(QPainter &painter, const QRectF &rect, double radius, const QColor &color,
                             double width)
{
    // A pen is centred on its path, so the path moves in by half the width and the radius shrinks
    // as much. With width 2 and radius 10 the path has radius 9 and the line's outer edge keeps
    // 10.
    const double half = width / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, width));
    painter.drawPath(
        continuousRoundedRect(rect.adjusted(half, half, -half, -half), std::max(0.0, radius - half)));
    painter.restore();
}

void strokeInsideCapsule(QPainter &painter, const QRectF &rect, const QColor &color, double width)
{
    // No radius to correct here: capsule derives it from the inset rectangle.
    const double half = width / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, width));
    painter.drawPath(capsule(rect.adjusted(half, half, -half, -half)));
    painter.restore();
}

void fillVerticalGradient(QPainter &painter, const QPainterPath &shape, const QColor &top,
                          const QColor &bottom)
{
    const QRectF bounds = shape.boundingRect();
    // Both ends share one x, so the colour changes with height only, over the shape's own bounds.
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillPath(shape, gradient);
    painter.restore();
}

namespace {

// Box widths whose three passes approximate a Gaussian of `sigma` pixels.
std::vector<int> boxesForGauss(double sigma)
{
    constexpr int passes = 3;
    // The width at which three equal boxes would have exactly the variance of the Gaussian. It is
    // rarely an odd whole number, so the two odd widths around it are mixed.
    const double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
    int lower = int(std::floor(ideal));
    // Only an odd box has a centre pixel; an even one would shift the picture by half a pixel.
    if (lower % 2 == 0) {
        --lower;
    }
    const int upper = lower + 2;
    // How many passes take the smaller width so that the variances add up best. For sigma 4 the
    // ideal is 8.06, the widths are 7 and 9, `m` is 2 and the boxes are 7, 7, 9.
    const double m = std::round(
        (12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes) / (-4 * lower - 4));
    std::vector<int> sizes;
    for (int i = 0; i < passes; ++i) {
        sizes.push_back(i < m ? lower : upper);
    }
    return sizes;
}

// One horizontal box pass with half-width `reach` over rows of `channels` floats per pixel; the
// edges count as transparent.
void boxPass(const std::vector<float> &from, std::vector<float> &to, int width, int height, int channels,
             int reach)
{
    // Always divided by the full window, even where part of it lies outside the row; that is what
    // fades the edges. With reach 1 the row 9, 0, 0 becomes 3, 3, 0.
    const double scale = 1.0 / (2 * reach + 1);
    std::vector<double> sum(static_cast<size_t>(channels));
    for (int y = 0; y < height; ++y) {
        const float *row = from.data() + size_t(y) * width * channels;
        float *out = to.data() + size_t(y) * width * channels;
        std::fill(sum.begin(), sum.end(), 0.0);
        for (int x = 0; x <= std::min(reach, width - 1); ++x)
            for (int c = 0; c < channels; ++c)
                sum[c] += row[x * channels + c];
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c)
                out[x * channels + c] = float(sum[c] * scale);
            // The sum slides on to the window of x + 1, so the cost does not grow with `reach`.
            // The leaving pixel is read after its place in the output was written, hence `from`
            // and `to` must be different buffers.
            const int leaving = x - reach;
            const int entering = x + reach + 1;
            for (int c = 0; c < channels; ++c) {
                if (leaving >= 0)
                    sum[c] -= row[leaving * channels + c];
                if (entering < width)
                    sum[c] += row[entering * channels + c];
            }
        }
    }
}

void transpose(const std::vector<float> &from, std::vector<float> &to, int width, int height, int channels)
{
    // The result is `height` pixels wide and `width` tall, so callers swap the two afterwards. It
    // cannot work in place.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                to[(size_t(x) * height + y) * channels + c] = from[(size_t(y) * width + x) * channels + c];
}

// Blurs `data` (width x height pixels of `channels` floats) in place.
void blurInPlace(std::vector<float> &data, int width, int height, int channels, double radius)
{
    std::vector<float> scratch(data.size());
    // Columns are blurred as rows of the turned picture. The second transpose turns it back, so
    // every round starts and ends with `data` upright. The radius is twice sigma, hence the
    // halving.
    for (const int box : boxesForGauss(radius / 2)) {
        boxPass(data, scratch, width, height, channels, (box - 1) / 2);
        transpose(scratch, data, width, height, channels);
        boxPass(data, scratch, height, width, channels, (box - 1) / 2);
        transpose(scratch, data, height, width, channels);
    }
}

int channelValue(float value)
{
    // Sums of floats can land slightly outside the range, and qRgba keeps only the low eight bits:
    // 256 would wrap round to 0.
    return std::clamp(int(std::lround(value)), 0, 255);
}

} // namespace

QImage blurred(const QImage &image, double radius)
{
    // Averaging premultiplied values weights each colour by its alpha, so transparent pixels do
    // not bleed their colour into the edges.
    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radius < 0.5 || source.isNull()) {
        return source;
    }
    const int width = source.width();
    const int height = source.height();
    std::vector<float> data(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            float *p = &data[(size_t(y) * width + x) * 4];
            p[0] = float(qRed(line[x]));
            p[1] = float(qGreen(line[x]));
            p[2] = float(qBlue(line[x]));
            p[3] = float(qAlpha(line[x]));
        }
    }
    blurInPlace(data, width, height, 4, radius);
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(image.devicePixelRatio());
    for (int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float *p = &data[(size_t(y) * width + x) * 4];
            const int alpha = channelValue(p[3]);
            // A premultiplied colour may not exceed its alpha, which separate rounding of the
            // channels does not guarantee.
            line[x] = qRgba(std::min(channelValue(p[0]), alpha), std::min(channelValue(p[1]), alpha),
                            std::min(channelValue(p[2]), alpha), alpha);
        }
    }
    return result;
}

namespace {

// Enough for the island's shadow, the popover's panels and glows at twice the pixel density, with
// room to spare for a second colour scheme.
constexpr qsizetype kSoftImageCacheBytes = 6 * 1024 * 1024;

// The mutex covers both the images and the counts. QCache owns the images and counts their cost in
// bytes here, dropping the least recently used ones when the budget is full.
struct SoftImageCache {
    std::mutex mutex;
    QCache<QByteArray, QImage> images{kSoftImageCacheBytes};
    SoftImageCounts counts;
};

SoftImageCache &softImageCache()
{
    static SoftImageCache cache;
    return cache;
}

template <typename T> void appendRaw(QByteArray &key, T value)
{
    // The value's bytes as they lie in memory, so keys mean something only within the running
    // process.
    key.append(reinterpret_cast<const char *>(&value), sizeof value);
}

} // namespace

QImage cachedSoftImage(const QByteArray &key, const std::function<QImage()> &make)
{
    SoftImageCache &cache = softImageCache();
    {
        std::lock_guard lock(cache.mutex);
        if (const QImage *kept = cache.images.object(key)) {
            ++cache.counts.reused;
            // Copied while the lock is held, since a later insert may delete the kept image. The
            // copy shares its pixels and stays valid after that.
            return *kept;
        }
    }
    // Made outside the lock: another thread's paint need not wait for this blur.
    const QImage image = make();
    // Two threads missing the same key both make the image; both count as made and the later
    // insert replaces the earlier one.
    std::lock_guard lock(cache.mutex);
    ++cache.counts.made;
    const qsizetype cost = std::max<qsizetype>(image.sizeInBytes(), 1);
    // An image larger than the whole budget is handed out but not kept. At four bytes per pixel,
    // 1024 x 1536 just fits and pushes out everything else.
    if (cost <= kSoftImageCacheBytes)
        cache.images.insert(key, new QImage(image), cost);
    return image;
}

SoftImageCounts softImageCounts()
{
    SoftImageCache &cache = softImageCache();
    std::lock_guard lock(cache.mutex);
    return cache.counts;
}

void appendToKey(QByteArray &key, double value)
{
    appendRaw(key, value);
}

void appendToKey(QByteArray &key, const QColor &color)
{
    appendRaw(key, color.rgba64());
}

void appendToKey(QByteArray &key, const QPainterPath &path)
{
    // The element count goes before the elements, so that their bytes cannot be mistaken for
    // whatever is appended next.
    appendRaw(key, qint32(path.fillRule()));
    appendRaw(key, qint32(path.elementCount()));
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        appendRaw(key, qint32(element.type));
        // To a 1/1024 of a point: the same shape moved elsewhere differs in its last bits only.
        appendRaw(key, qint64(std::llround(element.x * 1024)));
        appendRaw(key, qint64(std::llround(element.y * 1024)));
    }
}

void drawShadow(QPainter &painter, const QPainterPath &shape, const QColor &color, double radius,
                QPointF offset)
{
    if (shape.isEmpty() || color.alpha() == 0) {
        return;
    }
    const double ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    // The radius is two standard deviations, so 1.5 times it covers three; the 2 leaves room for
    // antialiasing. Radius 8 gives a margin of 14.
    const double margin = std::ceil(std::max(radius, 0.0) * 1.5) + 2;
    const QRectF area = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    const int width = int(std::ceil(area.width() * ratio));
    const int height = int(std::ceil(area.height() * ratio));
    // The shape as it lies in its image: the same for the same shape anywhere.
    const QPainterPath placed = shape.translated(-area.topLeft());
    // Opacity stays out of the key this way, and so does `offset`, which only matters when
    // drawing. The image size needs no entry: it follows from the shape, radius and ratio.
    QColor opaque = color;
    opaque.setAlpha(255);
    QByteArray key("shadow");
    appendToKey(key, ratio);
    appendToKey(key, radius);
    appendToKey(key, opaque);
    appendToKey(key, placed);

    const QImage soft = cachedSoftImage(key, [&] {
        // The shape's coverage alone is blurred (one channel), then coloured at full opacity.
        QImage coverage(width, height, QImage::Format_Alpha8);
        coverage.fill(0);
        {
            // The scope ends the painter before the pixels are read.
            QPainter shapePainter(&coverage);
            shapePainter.setRenderHint(QPainter::Antialiasing);
            shapePainter.scale(ratio, ratio);
            shapePainter.setPen(Qt::NoPen);
            shapePainter.setBrush(Qt::black);
            shapePainter.drawPath(placed);
        }
        std::vector<float> data(size_t(width) * height);
        for (int y = 0; y < height; ++y) {
            const uchar *line = coverage.constScanLine(y);
            for (int x = 0; x < width; ++x)
                data[size_t(y) * width + x] = float(line[x]);
        }
        // The blur counts in device pixels: radius 8 at ratio 2 blurs by 16. Below half a pixel
        // the edge stays sharp.
        if (radius * ratio >= 0.5) {
            blurInPlace(data, width, height, 1, radius * ratio);
        }
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        const QRgb rgb = opaque.rgb();
        for (int y = 0; y < height; ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] = qPremultiply(
                    qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), channelValue(data[size_t(y) * width + x])));
        }
        image.setDevicePixelRatio(ratio);
        return image;
    });
    painter.save();
    // Multiplied, so that a shadow at 0.4 inside a view painted at 0.5 comes out at 0.2.
    painter.setOpacity(painter.opacity() * color.alphaF());
    painter.drawImage(area.topLeft() + offset, soft);
    painter.restore();
}

namespace {

double luma(double red, double green, double blue)
{
    // The weights add up to 1, so a grey has its own value as luma. They are applied to the
    // encoded values, without the linearising that Palette::luminance does.
    return 0.2126 * red + 0.7152 * green + 0.0722 * blue;
}

} // namespace

QImage mutedMapTile(const QImage &tile, ColorScheme scheme)
{
    if (tile.isNull())
        return tile;
    const bool dark = scheme == ColorScheme::dark;
    // The plain ground of the map: the tile's lightest (light scheme) or its land (dark scheme)
    // comes out near it, with its slight tint.
    const QColor ground = dark ? Design::darkBgBottom() : Design::lightBgBottom();
    const double groundLuma = luma(ground.redF(), ground.greenF(), ground.blueF());
    // The tint's own luma is zero, so adding it colours a pixel without changing its lightness.
    const double tint[3] = {ground.redF() - groundLuma, ground.greenF() - groundLuma,
                            ground.blueF() - groundLuma};
    // How much of the tile's own colour stays, and the band its lightness is squeezed into.
    const double colourKept = dark ? 0.2 : 0.3;
    const double bandLow = dark ? groundLuma : 0.42;
    const double bandHigh = dark ? groundLuma + 0.36 : 1.0;

    // Not premultiplied, because the toning needs the true colours; alpha passes through
    // unchanged. Writing to the lines detaches the copy, so `tile` keeps its pixels.
    QImage image = tile.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const double rgb[3] = {qRed(pixel) / 255.0, qGreen(pixel) / 255.0, qBlue(pixel) / 255.0};
            const double lightness = luma(rgb[0], rgb[1], rgb[2]);
            // A lightness of 0.5 becomes 0.42 + 0.58 * 0.5 = 0.71 in the light scheme. In the dark
            // one white lands on the ground itself, black 0.36 above it and 0.5 halfway, at 0.18.
            const double toned = dark ? bandHigh - (bandHigh - bandLow) * lightness
                                      : bandLow + (bandHigh - bandLow) * lightness;
            int out[3];
            for (int c = 0; c < 3; ++c) {
                // What sets the pixel apart from grey is scaled down and added back; clamping
                // follows because tint and colour can push a channel past either end.
                const double value = toned + tint[c] + colourKept * (rgb[c] - lightness);
                out[c] = int(std::lround(std::clamp(value, 0.0, 1.0) * 255));
            }
            line[x] = qRgba(out[0], out[1], out[2], qAlpha(pixel));
        }
    }
    return image;
}

} // namespace tolvane::Painting
