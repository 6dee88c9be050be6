#pragma once

#include "ui/kit/ColorScheme.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace tolvane::Painting {

// A rounded rectangle with continuous curvature corners (the corner eases into the straight edge
// instead of meeting it at a quarter circle's end). A radius too large for the rectangle falls
// back to the largest plain rounded corner that fits.
QPainterPath continuousRoundedRect(const QRectF &rect, double radius);

// A rectangle with fully rounded short ends.
QPainterPath capsule(const QRectF &rect);

// A line of `width` drawn just inside the edge of the shape (nothing spills outside the rect).
void strokeInsideRoundedRect(QPainter &painter, const QRectF &rect, double radius, const QColor &color,
                             double width);
void strokeInsideCapsule(QPainter &painter, const QRectF &rect, const QColor &color, double width);

// Top-to-bottom gradient filling `shape`.
void fillVerticalGradient(QPainter &painter, const QPainterPath &shape, const QColor &top,
                          const QColor &bottom);

// A soft copy of `shape` in `color` behind where the shape will be drawn, blurred by `radius`
// (layout points) and moved by `offset`. A glow is a shadow without offset. The blur is kept for the
// next paint of the same shape (wherever it lies), colour and radius (SoftImages.h);
// the colour's opacity is applied when drawing, so a fading shadow is blurred once.
void drawShadow(QPainter &painter, const QPainterPath &shape, const QColor &color, double radius,
                QPointF offset = {});
inline void drawGlow(QPainter &painter, const QPainterPath &shape, const QColor &color, double radius)
{
    drawShadow(painter, shape, color, radius);
}

// Gaussian-like blur (three box passes) of a premultiplied image; `radius` in pixels, the blur's
// reach (about twice the standard deviation).
QImage blurred(const QImage &image, double radius);

// A street-map tile toned down to lie quietly under routes: most of its colour taken out and its
// lightness squeezed into a narrow band near the map's plain ground. In the dark scheme the
// lightness is turned over too, so the pale land becomes dark ground and dark labels turn light.
QImage mutedMapTile(const QImage &tile, ColorScheme scheme);

} // namespace tolvane::Painting
