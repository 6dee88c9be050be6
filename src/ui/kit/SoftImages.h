#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainterPath>

#include <functional>

namespace tolvane::Painting {

// The image `key` names, made by `make` the first time and kept for later paints: glows and shadows
// are blurred once per shape, size and colour instead of on every paint. `key` must name everything
// the image depends on. The least recently used images go first once the kept ones pass a few
// megabytes. Safe from any thread.
QImage cachedSoftImage(const QByteArray &key, const std::function<QImage()> &make);

// How many images `cachedSoftImage` has made and how many times it handed out a kept one.
struct SoftImageCounts {
    qint64 made = 0;
    qint64 reused = 0;
};
SoftImageCounts softImageCounts();

// Appends the values to a cache key (numbers by their exact bits, a path's points to 1/1024 of a point).
void appendToKey(QByteArray &key, double value);
void appendToKey(QByteArray &key, const QColor &color);
void appendToKey(QByteArray &key, const QPainterPath &path);

} // namespace tolvane::Painting
