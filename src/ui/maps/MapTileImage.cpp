/*
 * Turns the bytes of a map tile into an image, or into the reason for refusing it, with a size
 * limit that follows the screen's pixel ratio.
 */
#include "ui/maps/MapTileImage.h"

#include <QBuffer>
#include <QImageReader>

namespace tolvane {

namespace {
constexpr int kLargestTileSide = 512;
} // namespace

int maximumTileSide(double pixelRatio)
{
    // A ratio of 1.25 keeps the limit at 512; 1.5 and above raise it to 1024.
    return pixelRatio >= 1.5 ? 2 * kLargestTileSide : kLargestTileSide;
}

std::expected<QImage, TileImageRefusal> decodeTileImage(const QByteArray &data, int maximumSide)
{
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::unexpected(TileImageRefusal::unreadable);
    QImageReader reader(&buffer);
    // Reads the header only.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::unexpected(TileImageRefusal::unreadable);
    if (size.width() > maximumSide || size.height() > maximumSide)
        return std::unexpected(TileImageRefusal::tooLarge);
    QImage image;
    // A valid header does not promise intact pixels, so decoding can still fail here.
    if (!reader.read(&image) || image.isNull())
        return std::unexpected(TileImageRefusal::unreadable);
    return image;
}

} // namespace tolvane
