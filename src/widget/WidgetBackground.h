#pragma once

#include "ui/kit/ColorScheme.h"

#include <QLinearGradient>
#include <QRectF>

class QPainter;

namespace tolvane {

// The container background behind every entry: a vertical two-colour gradient of the design's
// background tokens, chosen by the colour scheme.
namespace WidgetBackground {

// From the top edge of `rect` to its bottom edge, two evenly spread stops.
QLinearGradient gradient(const QRectF &rect, ColorScheme scheme);

// Fills `rect`, rounded as the widget's corners are (radius 0 for a square fill).
void paint(QPainter &painter, const QRectF &rect, ColorScheme scheme, double cornerRadius);

} // namespace WidgetBackground

} // namespace tolvane
