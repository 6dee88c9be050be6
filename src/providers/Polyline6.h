#pragma once

#include "model/Coordinate.h"

#include <QList>
#include <QStringView>

namespace tolvane {

// Reads route lines in the encoded polyline format at six decimal places (millionths of a degree).
namespace Polyline6 {

// The points of `encoded`, in text order. Never fails: reading stops at the first character
// that is not plain ASCII, a point outside the valid latitude and longitude range is left out
// (later points still count from it), and a text that ends inside a value completes that value
// with what was read.
QList<Coordinate> decode(QStringView encoded);

} // namespace Polyline6

} // namespace tolvane
