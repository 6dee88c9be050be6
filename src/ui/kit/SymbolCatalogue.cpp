#include "ui/kit/SymbolCatalogue.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>

// Resources of a static library are registered explicitly; this must sit outside any namespace.
static void initSymbolResources()
{
    Q_INIT_RESOURCE(tolvane_symbols);
}

namespace tolvane {

namespace {

// Symbol name -> icon file. Names ending in ".fill" take the filled icon where the set has one.
const std::map<QString, QString> &symbolFiles()
{
    static const std::map<QString, QString> files = {
        {QStringLiteral("arrow.clockwise"), QStringLiteral("refresh")},
        {QStringLiteral("arrow.triangle.merge"), QStringLiteral("arrow-merge")},
        {QStringLiteral("arrow.triangle.swap"), QStringLiteral("arrows-exchange")},
        {QStringLiteral("arrow.triangle.turn.up.right.circle"), QStringLiteral("direction-sign")},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("arrows-diagonal")},
        {QStringLiteral("binoculars"), QStringLiteral("binoculars")},
        {QStringLiteral("bolt.fill"), QStringLiteral("bolt-filled")},
        {QStringLiteral("bolt.trianglebadge.exclamationmark"), QStringLiteral("car-crash")},
        {QStringLiteral("building.2"), QStringLiteral("buildings")},
        {QStringLiteral("building.2.fill"), QStringLiteral("buildings")},
        {QStringLiteral("calendar"), QStringLiteral("calendar")},
        {QStringLiteral("car.fill"), QStringLiteral("car-filled")},
        {QStringLiteral("car.side"), QStringLiteral("car")},
        {QStringLiteral("checkmark"), QStringLiteral("check")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("circle-check-filled")},
        {QStringLiteral("clock.fill"), QStringLiteral("clock-filled")},
        {QStringLiteral("cloud.bolt"), QStringLiteral("cloud-bolt")},
        {QStringLiteral("cloud.bolt.rain"), QStringLiteral("cloud-storm")},
        {QStringLiteral("ellipsis.circle"), QStringLiteral("dots-circle-horizontal")},
        {QStringLiteral("exclamationmark.bubble"), QStringLiteral("message-report")},
        {QStringLiteral("exclamationmark.bubble.fill"), QStringLiteral("message-report-filled")},
        {QStringLiteral("exclamationmark.circle"), QStringLiteral("alert-circle")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("alert-triangle")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("alert-triangle-filled")},
        {QStringLiteral("gearshape.2"), QStringLiteral("settings")},
        {QStringLiteral("gearshape.fill"), QStringLiteral("settings-filled")},
        {QStringLiteral("hammer"), QStringLiteral("hammer")},
        {QStringLiteral("hammer.fill"), QStringLiteral("hammer")},
        {QStringLiteral("hand.raised.fill"), QStringLiteral("hand-stop")},
        {QStringLiteral("hand.wave.fill"), QStringLiteral("hand-stop")},
        {QStringLiteral("hourglass"), QStringLiteral("hourglass")},
        {QStringLiteral("house"), QStringLiteral("home")},
        {QStringLiteral("house.fill"), QStringLiteral("home-filled")},
        {QStringLiteral("icloud.slash"), QStringLiteral("cloud-off")},
        {QStringLiteral("key.fill"), QStringLiteral("key-filled")},
        {QStringLiteral("key.slash"), QStringLiteral("key-off")},
        {QStringLiteral("location"), QStringLiteral("location")},
        {QStringLiteral("location.fill"), QStringLiteral("location-filled")},
        {QStringLiteral("location.viewfinder"), QStringLiteral("current-location")},
        {QStringLiteral("lock.shield"), QStringLiteral("shield-lock")},
        {QStringLiteral("map"), QStringLiteral("map")},
        {QStringLiteral("map.fill"), QStringLiteral("map-filled")},
        {QStringLiteral("mappin.and.ellipse"), QStringLiteral("map-pin")},
        {QStringLiteral("mappin.slash"), QStringLiteral("map-pin-off")},
        {QStringLiteral("paperplane.fill"), QStringLiteral("send-filled")},
        {QStringLiteral("slowmo"), QStringLiteral("snail")},
        {QStringLiteral("wifi.exclamationmark"), QStringLiteral("wifi-off")},
        {QStringLiteral("wrench.and.screwdriver"), QStringLiteral("tools")},
        {QStringLiteral("xmark.circle"), QStringLiteral("circle-x")},
    };
    return files;
}

void ensureResources()
{
    static std::once_flag once;
    std::call_once(once, [] { initSymbolResources(); });
}

QByteArray tintedSvg(const QString &path, const QColor &color, QFont::Weight weight)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray svg = file.readAll();
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    // Outline icons carry one stroke width on their root element; filled ones carry none.
    svg.replace("stroke-width=\"2\"",
                "stroke-width=\"" + QByteArray::number(SymbolCatalogue::strokeWidth(weight)) + "\"");
    return svg;
}

// Parsed, tinted icons; a handful of colours per symbol is all the views use.
QSvgRenderer *renderer(const QString &path, const QColor &color, QFont::Weight weight)
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    const QString key = path + u'|' + color.name(QColor::HexRgb) + u'|' + QString::number(int(weight));
    if (auto found = cache.constFind(key); found != cache.constEnd()) {
        return found->get();
    }
    if (cache.size() > 512) {
        cache.clear();
    }
    auto created = std::make_shared<QSvgRenderer>(tintedSvg(path, color, weight));
    if (!created->isValid()) {
        return nullptr;
    }
    cache.insert(key, created);
    return created.get();
}

} // namespace

QStringList SymbolCatalogue::names()
{
    QStringList result;
    for (const auto &[name, file] : symbolFiles()) {
        result.append(name);
    }
    return result;
}

std::optional<QString> SymbolCatalogue::resourcePath(const QString &name)
{
    const auto &files = symbolFiles();
    const auto found = files.find(name);
    if (found == files.end()) {
        return std::nullopt;
    }
    return QStringLiteral(":/tolvane/symbols/") + found->second + QStringLiteral(".svg");
}

double SymbolCatalogue::strokeWidth(QFont::Weight weight)
{
    // Regular text sits at 1.75 units; each step of the weight scale adds a quarter unit.
    return 0.75 + double(weight) / 400.0;
}

bool SymbolCatalogue::paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color,
                            QFont::Weight weight)
{
    const auto path = resourcePath(name);
    if (!path) {
        return false;
    }
    ensureResources();
    QSvgRenderer *svg = renderer(*path, color, weight);
    if (!svg) {
        return false;
    }
    const double side = std::min(rect.width(), rect.height());
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.save();
    painter.setOpacity(painter.opacity() * color.alphaF());
    svg->render(&painter, square);
    painter.restore();
    return true;
}

QImage SymbolCatalogue::image(const QString &name, double points, const QColor &color, QFont::Weight weight,
                              double devicePixelRatio)
{
    if (!contains(name)) {
        return {};
    }
    const double side = boxSize(points);
    const int pixels = std::max(1, int(std::ceil(side * devicePixelRatio)));
    QImage result(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    result.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(0, 0, pixels / devicePixelRatio, pixels / devicePixelRatio), name, color, weight);
    return result;
}

QIcon SymbolCatalogue::icon(const QString &name, double points, const QColor &color, QFont::Weight weight)
{
    QIcon result;
    for (const double ratio : {1.0, 2.0}) {
        const QImage drawn = image(name, points, color, weight, ratio);
        if (!drawn.isNull()) {
            result.addPixmap(QPixmap::fromImage(drawn));
        }
    }
    return result;
}

} // namespace tolvane
