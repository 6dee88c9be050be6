/*
 * A map card that opens and closes by changing its own height. Each redraw comes in through
 * setInputs, which has presentExpandableMap turn the inputs into a model, hands the map its
 * content and moves m_height towards the model's height. Every height step asks the surrounding
 * layout to read the size hints again, while place keeps the children at full size so that the
 * card's edge cuts them. Clicks on the map canvas are picked up by an event filter and only
 * reported to the owner; the card closes when the owner passes new inputs.
 */
#include "ui/maps/ExpandableMapView.h"

#include "ui/kit/Painting.h"
#include "ui/kit/Palette.h"
#include "ui/kit/SymbolCatalogue.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/maps/MapboxAttribution.h"
#include "ui/maps/MapCanvas.h"
#include "ui/maps/RouteMapView.h"
#include "ui/parts/RouteCardParts.h"

#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

// Draws its widget through a rounded rectangle with smooth corners (a widget mask would step them).
class RoundedClipEffect : public QGraphicsEffect {
public:
    RoundedClipEffect(double radius, QObject *parent) : QGraphicsEffect(parent), m_radius(radius) {}

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        // Without padding the pixmap matches the widget's bounds, so the rounded shape below lines
        // up with its edges.
        const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (source.isNull())
            return;
        const QImage image = source.toImage();
        const double ratio = source.devicePixelRatio();
        // The rounded shape first, then the widget's pixels only where the shape is (its soft
        // edge included).
        QImage clipped(image.size(), QImage::Format_ARGB32_Premultiplied);
        // Set before painting so that the painter works in logical units: at ratio 2, an image of
        // 600 by 400 pixels has bounds of 300 by 200.
        clipped.setDevicePixelRatio(ratio);
        clipped.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the finished image is drawn.
            QPainter shape(&clipped);
            shape.setRenderHint(QPainter::Antialiasing);
            const QRectF bounds(QPointF(0, 0), QSizeF(image.size()) / ratio);
            shape.fillPath(Painting::continuousRoundedRect(bounds, m_radius), Palette::black());
            // SourceIn scales each widget pixel by the alpha already there: nothing outside the
            // shape, about half where the edge covers half a pixel. The black fill itself doesn't
            // show.
            shape.setCompositionMode(QPainter::CompositionMode_SourceIn);
            shape.drawImage(QPointF(0, 0), image);
        }
        painter->drawImage(offset, clipped);
    }

private:
    double m_radius;
};

// The round "open the traffic-map window" button over the map's corner: a white symbol on a
// half-transparent black disc, without button chrome.
class OpenMapButton : public PlainButton {
public:
    explicit OpenMapButton(QWidget *parent) : PlainButton(parent)
    {
        setToolTip(ExpandableMapText::openButtonHelp);
        setAccessibleName(ExpandableMapText::openButtonHelp);
        const int side = int(std::ceil(SymbolCatalogue::boxSize(ExpandableMapMetrics::buttonSymbolPoints) +
                                       2 * ExpandableMapMetrics::buttonPadding));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        using namespace ExpandableMapMetrics;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::black(0.5));
        painter.drawEllipse(QRectF(rect()));
        const QRectF symbol =
            QRectF(rect()).adjusted(buttonPadding, buttonPadding, -buttonPadding, -buttonPadding);
        SymbolCatalogue::paint(painter, symbol, ExpandableMapText::openButtonSymbol, Palette::white(),
                               QFont::Medium);
        // Half the height as radius makes the ring a circle, since the button is square.
        paintFocusRing(painter, QRectF(rect()), height() / 2.0);
    }
};

} // namespace

ExpandableMapModel presentExpandableMap(const ExpandableMapInputs &inputs)
{
    using namespace ExpandableMapMetrics;
    ExpandableMapModel model;
    // Without routes the card stays closed even when the owner asks for it open.
    model.isShown = inputs.isExpanded && !inputs.routes.isEmpty();
    // Doesn't depend on isShown, so the credit strip stays in place while the card is closing.
    model.showsAttribution = inputs.showsMapboxAttribution;
    // The strip starts at 200 + 5 = 205, which leaves it 13 of the 218 points.
    model.height = !model.isShown ? 0 : inputs.showsMapboxAttribution ? heightWithAttribution : mapHeight;
    model.map.routes = inputs.routes;
    model.map.selectedRouteID = inputs.selectedRouteID;
    model.map.originCoordinate = inputs.originCoordinate;
    model.map.destinationCoordinate = inputs.destinationCoordinate;
    model.map.primaryMood = inputs.primaryMood;
    // A still preview: no incident markers, no panning or zooming, no recentring.
    model.map.incidents = {};
    model.map.isInteractive = false;
    model.map.recenterTrigger = std::nullopt;
    return model;
}

ExpandableMapView::ExpandableMapView(BaseMap *baseMap, QWidget *parent)
    : ExpandableMapView(new RouteMapView(false, baseMap), parent)
{}

ExpandableMapView::ExpandableMapView(RouteMapView *map, QWidget *parent)
    : QWidget(parent), m_map(map), m_button(new OpenMapButton(this)),
      m_attribution(new MapboxAttribution(ExpandableMapMetrics::attributionLogoHeight,
                                          MapboxAttributionScale::compact, this))
{
    m_map->setParent(this);
    // A newly adopted child lands on top of its siblings, so the map has to go back under the
    // button.
    m_map->stackUnder(m_button);
    m_map->setGraphicsEffect(new RoundedClipEffect(ExpandableMapMetrics::cornerRadius, m_map));
    // The rounded corners let the card's background show: what lies under the map is painted too.
    m_map->canvas()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_map->canvas()->installEventFilter(this);
    m_map->canvas()->setCursor(Qt::PointingHandCursor);
    connect(m_button, &QAbstractButton::clicked, this,
            [this] { ViewEnvironment::of(this)->openMapWindow(); });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setInputs({});
}

void ExpandableMapView::setInputs(const ExpandableMapInputs &inputs, const Animation &animation)
{
    m_inputs = inputs;
    m_model = presentExpandableMap(inputs);
    m_map->setContent(m_model.map);
    m_attribution->setVisible(m_model.showsAttribution);
    // A closed card takes no clicks at once, even while its height is still on the way down.
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_model.isShown);
    m_button->setFocusPolicy(m_model.isShown ? Qt::TabFocus : Qt::NoFocus);
    m_attribution->setEnabled(m_model.isShown);

    // Two running animations would both write the height. The new one starts from the current
    // height, so a card reversed at 120 goes on from 120.
    if (m_animation)
        m_animation->stop();
    const double target = m_model.height;
    // The height alone doesn't settle it: a card at height 0 that isn't hidden yet has to go on
    // from here.
    if (target == m_height && (target > 0) == !isHidden()) {
        place();
        return;
    }
    // Shown before the first step, because a layout gives a hidden widget no room.
    if (target > 0)
        setVisible(true);
    m_animation = animateValue(this, m_height, target, animation, [this, target](double value) {
        setCurrentHeight(value);
        // Hiding waits for the exact target value, so the last step has to deliver it.
        if (value == target && target <= 0)
            setVisible(false);
    });
    place();
}

void ExpandableMapView::setCurrentHeight(double height)
{
    // A spring that swings below zero is held at 0.
    height = std::max(0.0, height);
    if (height == m_height)
        return;
    m_height = height;
    updateGeometry();
    place();
}

QSize ExpandableMapView::sizeHint() const
{
    return {int(std::ceil(m_attribution->sizeHint().width())), int(std::ceil(m_height))};
}

QSize ExpandableMapView::minimumSizeHint() const
{
    // No minimum width, so the card can get narrower than its credit strip, which place then cuts
    // to fit. Heights round up: 117.3 asks for 118.
    return {0, int(std::ceil(m_height))};
}

void ExpandableMapView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void ExpandableMapView::place()
{
    using namespace ExpandableMapMetrics;
    // The content keeps its full layout and is cut by the card's edge while the height moves.
    m_map->setGeometry(0, 0, width(), int(mapHeight));
    m_button->move(width() - int(buttonInset) - m_button->width(), int(buttonInset));
    const QSize strip = m_attribution->sizeHint();
    m_attribution->setGeometry(0, int(mapHeight + spacing), std::min(width(), strip.width()), strip.height());
}

bool ExpandableMapView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_map->canvas())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        // Every press overwrites the flag, so pressing another button cancels a left press still
        // held.
        m_pressedOnMap = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    } else if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Dragging off the canvas before letting go doesn't count as a click.
        const bool click = m_pressedOnMap && mouse->button() == Qt::LeftButton &&
                           m_map->canvas()->rect().contains(mouse->position().toPoint());
        m_pressedOnMap = false;
        if (click && m_model.isShown && m_onExpandedChange)
            m_onExpandedChange(false);
    }
    // The event still reaches the canvas, as the base filter doesn't consume it.
    return QWidget::eventFilter(watched, event);
}

} // namespace tolvane
