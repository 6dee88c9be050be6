/*
 * Draws map tiles with SampleTiles, encodes them as PNG in memory and installs them as a local
 * server's fallback answer, so the tile's numbers come straight from the request path.
 */
#include "support/FixtureTiles.h"

#include "ui/kit/SampleTiles.h"

#include <QBuffer>
#include <QRegularExpression>


namespace tolvane::test {

QImage fixtureTileImage(int zoom, int x, int y, int pixels)
{
    return SampleTiles::image(zoom, x, y, pixels);
}

QByteArray fixtureTilePng(int zoom, int x, int y, int pixels)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    fixtureTileImage(zoom, x, y, pixels).save(&buffer, "PNG");
    return bytes;
}

void serveFixtureTiles(LocalHttpServer &server)
{
    server.setFallback([](const LocalHttpServer::Request &request) {
        static const QRegularExpression tilePath(QStringLiteral(R"(/(\d+)/(\d+)/(\d+)(@2x)?(\.png)?$)"));
        const QRegularExpressionMatch match = tilePath.match(request.path);
        LocalHttpServer::Response response;
        if (!match.hasMatch()) {
            response.status = 404;
            return response;
        }
        const int pixels = match.captured(4).isEmpty() ? 256 : 512;
        response.body = fixtureTilePng(match.captured(1).toInt(), match.captured(2).toInt(),
                                       match.captured(3).toInt(), pixels);
        response.headers = {{"Content-Type", "image/png"}, {"Cache-Control", "max-age=86400"}};
        return response;
    });
}

} // namespace tolvane::test
