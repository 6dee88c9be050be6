/*
 * Assembles each link as already encoded bytes and then parses it strictly, so a malformed one
 * comes back as no value instead of a silently repaired URL. Both link builders write their
 * coordinates with coordinateText() and pass their items through encodedQuery(). The Google link
 * also samples the route's line with strategicWaypoints().
 */
#include "ui/parts/MapsURLBuilder.h"

#include "model/DecimalText.h"

#include <QByteArray>
#include <QStringList>

#include <utility>

namespace tolvane::MapsURLBuilder {

namespace {

using QueryItem = std::pair<QString, QString>;

// A query as RFC 3986 allows it, every item encoded on its own: of the characters these links
// carry, only "|" needs escaping (%7C); the comma of a coordinate pair stays as it is.
QByteArray encodedQuery(const QList<QueryItem> &items)
{
    static const QByteArray keep = QByteArrayLiteral(",:@/?");
    QByteArray query;
    for (const auto &[name, value] : items) {
        if (!query.isEmpty()) {
            query += '&';
        }
        // The "&" and "=" between items are added outside the encoding. One inside a name or value
        // is escaped, so it cannot split the item.
        query += QUrl::toPercentEncoding(name, keep) + '=' + QUrl::toPercentEncoding(value, keep);
    }
    return query;
}

std::optional<QUrl> strictUrl(const QByteArray &encoded)
{
    QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

} // namespace

QString coordinateText(const Coordinate &coordinate)
{
    return fixedDecimalText(coordinate.latitude, 6) + u',' + fixedDecimalText(coordinate.longitude, 6);
}

std::optional<QUrl> appleMapsURL(const Coordinate &origin, const Coordinate &destination)
{
    const QList<QueryItem> items{{QStringLiteral("saddr"), coordinateText(origin)},
                                 {QStringLiteral("daddr"), coordinateText(destination)},
                                 {QStringLiteral("dirflg"), QStringLiteral("d")}};
    return strictUrl("maps:?" + encodedQuery(items));
}

std::optional<QUrl> googleMapsURL(const Route &route, const Coordinate &origin, const Coordinate &destination)
{
    QList<QueryItem> items{{QStringLiteral("api"), QStringLiteral("1")},
                           {QStringLiteral("origin"), coordinateText(origin)},
                           {QStringLiteral("destination"), coordinateText(destination)},
                           {QStringLiteral("travelmode"), QStringLiteral("driving")}};
    const QList<Coordinate> waypoints = strategicWaypoints(route.polylineCoordinates, 3);
    // A line too short to sample leaves the item out altogether, rather than sending an empty
    // "waypoints".
    if (!waypoints.isEmpty()) {
        QStringList texts;
        for (const Coordinate &point : waypoints) {
            texts << coordinateText(point);
        }
        // Joined with a plain bar, which encodedQuery() turns into %7C; escaping it here already
        // would give %257C.
        items.append({QStringLiteral("waypoints"), texts.join(u'|')});
    }
    return strictUrl(QByteArrayLiteral("https://") + googleMapsHost + QByteArrayLiteral("/maps/dir/?") +
                     encodedQuery(items));
}

QList<Coordinate> strategicWaypoints(const QList<Coordinate> &from, int count)
{
    // Held in 64 bits so that the product n*k below is not computed in int.
    const qint64 n = from.size();
    if (n < 5 || count <= 0) {
        return {};
    }
    QList<Coordinate> picked;
    picked.reserve(count);
    for (qint64 k = 1; k <= count; ++k) {
        // Integer division keeps the index below n, as k/(count+1) is less than one. With count 3,
        // five points give the indexes 1, 2 and 3, and 100 points give 25, 50 and 75, so neither
        // end is picked. Spacing is by index and not by distance: a densely drawn stretch attracts
        // more of the points.
        picked.append(from.at(n * k / (count + 1)));
    }
    return picked;
}

} // namespace tolvane::MapsURLBuilder
