#pragma once

#include <QByteArray>
#include <QImage>

#include <expected>

namespace tolvane {

// Why a tile's image file is not drawn.
enum class TileImageRefusal {
    unreadable, // not an image, damaged, or of a size its header does not tell
    tooLarge,   // larger than any tile
};

// The largest side of an image taken as a tile drawn at `pixelRatio`: tiles are 256 or 512 pixels a
// side, twice that where the server sends high-density ones.
int maximumTileSide(double pixelRatio);

// The tile's image, its size checked from the file's header before anything is decoded: a file
// whose image is larger than `maximumSide` either way is refused unread (a few kilobytes may hold a
// picture of hundreds of megabytes).
std::expected<QImage, TileImageRefusal> decodeTileImage(const QByteArray &data, int maximumSide);

} // namespace tolvane
