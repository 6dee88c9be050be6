#pragma once

#include <QImage>
#include <QUrl>

#include <optional>

namespace tolvane {

// The program's own made-up street map: pale land, a grid of white streets with grey casings, wider
// main roads, parks, a river, buildings and dark marks where labels would be, in the colours of a
// usual street map. Drawn in world pixels, so neighbouring tiles join up; the same pixels on every
// run. The screenshot export draws its maps on it, so its pictures need no tile server.
namespace SampleTiles {

// The tile at `zoom`, column `x`, row `y`, `pixels` square (512 for a high-density tile).
QImage image(int zoom, int x, int y, int pixels = 256);

// The tile a sample-map address names ("sample:12/2140/1434", "...@2x"); none for any other address.
std::optional<QImage> imageFor(const QUrl &url);

} // namespace SampleTiles
} // namespace tolvane
