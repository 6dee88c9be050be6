#pragma once

#include "support/LocalHttpServer.h"

#include <QByteArray>
#include <QImage>

namespace tolvane::test {

// A made-up street map for tests and review sheets: pale land, a grid of white streets with grey
// casings, wider main roads, parks, a river, buildings and dark marks where labels would be. It is
// drawn in world pixels, so neighbouring tiles join up. `pixels` is the tile's side (512 for "@2x").
QImage fixtureTileImage(int zoom, int x, int y, int pixels = 256);
QByteArray fixtureTilePng(int zoom, int x, int y, int pixels = 256);

// Answers every request whose path ends in ".../z/x/y", ".../z/x/y.png" or ".../z/x/y@2x" with a
// fixture tile (twice the pixels for "@2x"), fresh for a day; other paths get 404.
void serveFixtureTiles(LocalHttpServer &server);

} // namespace tolvane::test
