/*
 * Paints a tinted gradient tile with a white symbol, either as a widget or through the static
 * paint() onto a painter the caller supplies. The widget stores the tint unresolved and resolves
 * it against the view environment's colour scheme on each paint, so a repaint is enough when the
 * scheme changes. followEnvironment() keeps the connection that triggers that repaint pointed at
 * the current environment.
 */
#include "ui/preferences/SymbolTile.h"

#include "ui/kit/FormPalette.h"
#include "ui/kit/Painting.h"
#include "ui/kit/Palette.h"
#include "ui/kit/SymbolCatalogue.h"
#include "ui/kit/ViewEnvironment.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace tolvane {

namespace {
namespace look {
constexpr double gradientLift = 0.18;
constexpr double gradientShade = 0.08;
} // namespace look
} // namespace

SymbolTile::SymbolTile(const Look &look, const QString &symbol, const AdaptiveColor &tint, QWidget *parent)
    : QWidget(parent), m_look(look), m_symbol(symbol), m_tint(tint)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followEnvironment();
}

void SymbolTile::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    update();
}

void SymbolTile::setTint(const AdaptiveColor &tint)
{
    m_tint = tint;
    update();
}

void SymbolTile::setOpacity(double opacity)
{
    if (m_opacity == opacity)
        return;
    m_opacity = opacity;
    update();
}

QSize SymbolTile::sizeHint() const
{
    // Rounded up so a fractional side is not cut off: 20.5 asks for 21 pixels, and paintEvent()
    // centres the tile in the remainder.
    const int side = int(std::ceil(m_look.side));
    return QSize(side, side);
}

QColor SymbolTile::gradientTop(const QColor &tint)
{
    return mixedColor(tint, Palette::white(), look::gradientLift);
}

QColor SymbolTile::gradientBottom(const QColor &tint)
{
    return mixedColor(tint, Palette::black(), look::gradientShade);
}

void SymbolTile::paint(QPainter &painter, QPointF origin, const Look &look, const QString &symbol,
                       const QColor &tint)
{
    // The antialiasing hint is undone by restore(), so the caller's painter comes back with its
    // own settings.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(origin, QSizeF(look.side, look.side));
    Painting::fillVerticalGradient(painter, Painting::continuousRoundedRect(tile, look.cornerRadius),
                                   gradientTop(tint), gradientBottom(tint));
    // The box follows the symbol's point size rather than the tile's side, then is centred on the
    // tile.
    const double box = SymbolCatalogue::boxSize(look.symbolPoints);
    const QRectF symbolRect(tile.center().x() - box / 2, tile.center().y() - box / 2, box, box);
    SymbolCatalogue::paint(painter, symbolRect, symbol, Palette::white(), look.symbolWeight);
    painter.restore();
}

void SymbolTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    // A widget laid out 25 wide with a side of 21 starts the tile at x = 2.
    const QPointF origin((width() - m_look.side) / 2, (height() - m_look.side) / 2);
    paint(painter, origin, m_look, m_symbol, m_tint.resolved(ViewEnvironment::of(this)->colorScheme()));
}

void SymbolTile::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        followEnvironment();
    QWidget::changeEvent(event);
}

void SymbolTile::showEvent(QShowEvent *event)
{
    followEnvironment();
    QWidget::showEvent(event);
}

void SymbolTile::followEnvironment()
{
    // Dropping the old connection first keeps at most one; this runs at construction, on
    // reparenting and at each show, and connections would otherwise pile up.
    disconnect(m_environmentConnection);
    m_environmentConnection =
        connect(ViewEnvironment::of(this), &ViewEnvironment::changed, this, qOverload<>(&QWidget::update));
}

} // namespace tolvane
