#include "ui/kit/SampleTiles.h"

#include "platform/net/TileSource.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <cmath>

namespace tolvane::SampleTiles {

namespace {

// OpenStreetMap-like colours, so the sheets show how a real street map looks under the routes.
const QColor kLand(0xf2, 0xef, 0xe9);
const QColor kStreet(0xff, 0xff, 0xff);
const QColor kCasing(0xc8, 0xc2, 0xb8);
const QColor kMainRoad(0xf7, 0xd8, 0x9c);
const QColor kMainCasing(0xc9, 0x9a, 0x5b);
const QColor kPark(0xc8, 0xe6, 0xbc);
const QColor kWater(0xaa, 0xd3, 0xdf);
const QColor kBuilding(0xd9, 0xd0, 0xc9);
const QColor kLabel(0x55, 0x55, 0x55);

constexpr int kBlock = 64;    // world pixels between streets
constexpr int kMainEvery = 6; // every sixth street is a main road

// A repeatable number in 0..n-1 for one block.
int blockHash(qint64 bx, qint64 by, int n)
{
    quint64 h = quint64(bx) * 0x9E3779B97F4A7C15ull ^ quint64(by) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    return int(h % quint64(n));
}

} // namespace

QImage image(int zoom, int x, int y, int pixels)
{
    Q_UNUSED(zoom);
    QImage image(pixels, pixels, QImage::Format_RGB32);
    image.fill(kLand);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = pixels / 256.0;
    painter.scale(scale, scale);
    // World pixels of this tile's corner.
    const qint64 left = qint64(x) * 256;
    const qint64 top = qint64(y) * 256;
    painter.translate(-double(left % (kBlock * kMainEvery)), -double(top % (kBlock * kMainEvery)));
    const qint64 baseColumn = (left - left % (kBlock * kMainEvery)) / kBlock;
    const qint64 baseRow = (top - top % (kBlock * kMainEvery)) / kBlock;
    const int span = 256 + kBlock * kMainEvery;

    // Blocks: parks and buildings.
    for (int by = 0; by * kBlock < span; ++by) {
        for (int bx = 0; bx * kBlock < span; ++bx) {
            const QRectF block(bx * kBlock + 6, by * kBlock + 6, kBlock - 12, kBlock - 12);
            const int kind = blockHash(baseColumn + bx, baseRow + by, 7);
            if (kind == 0) {
                painter.fillRect(block, kPark);
            } else if (kind <= 3) {
                painter.fillRect(QRectF(block.left() + 4, block.top() + 4, 18, 14), kBuilding);
                painter.fillRect(QRectF(block.left() + 28, block.top() + 22, 16, 20), kBuilding);
            }
        }
    }
    // A river winding across the world.
    QPainterPath river;
    for (int px = -16; px <= span + 16; px += 8) {
        const double worldX = double(left - left % (kBlock * kMainEvery)) + px;
        const double riverY = 200 + 60 * std::sin(worldX / 180.0);
        const double localY =
            riverY + double((top / 1024) * 1024) - double(top - top % (kBlock * kMainEvery));
        if (px == -16)
            river.moveTo(px, localY);
        else
            river.lineTo(px, localY);
    }
    painter.strokePath(river, QPen(kWater, 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Streets, casing first, then the main roads over them.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i * kBlock < span; ++i) {
            const bool mainColumn = (baseColumn + i) % kMainEvery == 0;
            const bool mainRow = (baseRow + i) % kMainEvery == 0;
            const double at = i * kBlock;
            for (const auto &[isMain, line] : {std::pair{mainColumn, QLineF(at, 0, at, span)},
                                               std::pair{mainRow, QLineF(0, at, span, at)}}) {
                const double width = isMain ? 9 : 5;
                const QColor fill = isMain ? kMainRoad : kStreet;
                const QColor casing = isMain ? kMainCasing : kCasing;
                painter.setPen(pass == 0 ? QPen(casing, width + 2) : QPen(fill, width));
                painter.drawLine(line);
            }
        }
    }
    // Label marks along some streets.
    for (int by = 0; by * kBlock < span; ++by) {
        for (int bx = 0; bx * kBlock < span; ++bx) {
            if (blockHash(baseColumn + bx, baseRow + by + 17, 4) != 0)
                continue;
            painter.fillRect(QRectF(bx * kBlock + 14, by * kBlock + kBlock / 2 - 2, 30, 4), kLabel);
        }
    }
    painter.end();
    return image;
}

std::optional<QImage> imageFor(const QUrl &url)
{
    if (url.scheme() != TileSource::kSampleScheme)
        return std::nullopt;
    static const QRegularExpression address(QStringLiteral(R"(^(\d+)/(\d+)/(\d+)(@2x)?$)"));
    const QRegularExpressionMatch match = address.match(url.path());
    if (!match.hasMatch())
        return std::nullopt;
    return image(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                 match.captured(4).isEmpty() ? 256 : 512);
}

} // namespace tolvane::SampleTiles
