#include "ui/popover/StylizedRouteLineView.h"

#include "ui/kit/Animation.h"
#include "ui/kit/Design.h"
#include "ui/kit/Painting.h"
#include "ui/kit/RenderWidget.h"
#include "ui/kit/SoftImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QTransform>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

using namespace StylizedRouteLine;

void fillBar(QPainter &painter, const QList<QColor> &colors, const QRectF &rect)
{
    painter.save();
    painter.setClipPath(Painting::continuousRoundedRect(rect, barCornerRadius), Qt::IntersectClip);
    painter.setPen(Qt::NoPen);
    for (const BarSlice &slice : barSlices(colors, rect)) {
        QLinearGradient gradient(slice.rect.topLeft(), slice.rect.topRight());
        gradient.setColorAt(0, slice.from);
        gradient.setColorAt(1, slice.to);
        painter.fillRect(slice.rect, gradient);
    }
    painter.restore();
}

// `draw` run into a transparent image covering `layerRect`, in coordinates moved so that the
// image's top-left corner is `layerRect`'s.
template <typename Draw> QImage drawnLayer(const QRectF &layerRect, double devicePixelRatio, Draw draw)
{
    QImage layer((layerRect.size() * devicePixelRatio).toSize() + QSize(1, 1),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(devicePixelRatio);
    layer.fill(Qt::transparent);
    QPainter layerPainter(&layer);
    layerPainter.setRenderHint(QPainter::Antialiasing);
    layerPainter.translate(-layerRect.topLeft());
    draw(layerPainter);
    layerPainter.end();
    return layer;
}

// The bar drawn into its own layer, blurred, at low opacity. The blurred layer depends only on the
// bar's colours and size, so it is made once and kept for later paints.
void drawGlow(QPainter &painter, const QList<QColor> &colors, const QRectF &rect, double devicePixelRatio)
{
    const double margin = glowBlurRadius * 2;
    const QRectF layerRect = rect.adjusted(-margin, -margin, margin, margin);
    QByteArray key("route glow");
    Painting::appendToKey(key, devicePixelRatio);
    Painting::appendToKey(key, rect.width());
    Painting::appendToKey(key, rect.height());
    for (const QColor &color : colors)
        Painting::appendToKey(key, color);
    const QImage soft = Painting::cachedSoftImage(key, [&] {
        const QRectF placed(QPointF(margin, margin), rect.size());
        const QImage layer =
            drawnLayer(QRectF(QPointF(0, 0), layerRect.size()), devicePixelRatio,
                       [&](QPainter &layerPainter) { fillBar(layerPainter, colors, placed); });
        QImage image = Painting::blurred(layer, glowBlurRadius * devicePixelRatio);
        image.setDevicePixelRatio(devicePixelRatio);
        return image;
    });
    painter.save();
    painter.setOpacity(painter.opacity() * glowOpacity);
    painter.drawImage(layerRect.topLeft(), soft);
    painter.restore();
}

void drawDot(QPainter &painter, const QRectF &rect, const QColor &color, double shadowOpacity,
             double shadowRadius)
{
    QPainterPath dot;
    dot.addEllipse(rect);
    if (shadowOpacity > 0 && shadowRadius > 0) {
        Painting::drawShadow(painter, dot, AdaptiveColor::withAlpha(color, shadowOpacity), shadowRadius);
    }
    painter.fillPath(dot, color);
}

void paintLayer(QPainter &painter, const StylizedRouteLineModel &model, const QRectF &frame, double progress,
                double devicePixelRatio)
{
    const double d = model.dotDiameter;
    const double centreY = frame.center().y();
    const QRectF area(frame.left() + d - lineOverlap, centreY - d / 2,
                      frame.width() - 2 * d + 2 * lineOverlap, d);

    if (model.glow) {
        drawGlow(painter, model.barColors,
                 QRectF(area.left(), centreY - glowHeight / 2, area.width(), glowHeight), devicePixelRatio);
    }

    painter.save();
    painter.setClipRect(QRectF(area.left(), area.top() - 1, area.width() * progress, area.height() + 2),
                        Qt::IntersectClip);
    fillBar(painter, model.barColors,
            QRectF(area.left(), centreY - model.lineThickness / 2, area.width(), model.lineThickness));
    painter.restore();

    if (model.showsIncidentDiamond && progress > 0) {
        const QPointF centre(area.left() + area.width() * diamondPosition, centreY);
        QPainterPath square;
        square.addRect(QRectF(-diamondSide / 2, -diamondSide / 2, diamondSide, diamondSide));
        const QPainterPath diamond = QTransform().translate(centre.x(), centre.y()).rotate(45).map(square);
        painter.save();
        painter.setOpacity(painter.opacity() * progress);
        Painting::drawShadow(painter, diamond,
                             AdaptiveColor::withAlpha(Design::incidentColor(), diamondShadowOpacity),
                             diamondShadowRadius);
        painter.fillPath(diamond, Design::incidentColor());
        painter.restore();
    }

    drawDot(painter, QRectF(frame.left(), centreY - d / 2, d, d), model.originDotColor,
            model.originShadowOpacity, model.shadowRadius);
    drawDot(painter, QRectF(frame.right() - d, centreY - d / 2, d, d), model.destinationDotColor,
            model.destinationShadowOpacity, model.shadowRadius);
}

} // namespace

StylizedRouteLineView::StylizedRouteLineView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void StylizedRouteLineView::setModel(const StylizedRouteLineModel &model)
{
    if (model == m_model) {
        return;
    }
    m_model = model;
    update();
}

void StylizedRouteLineView::placeDrawing(const QRect &frame)
{
    setGeometry(frame.adjusted(-kBleed, -kBleed, kBleed, kBleed));
}

void StylizedRouteLineView::setDrawProgress(double progress)
{
    m_drawProgress = std::clamp(progress, 0.0, 1.0);
    update();
}

double StylizedRouteLineView::shownProgress() const
{
    return isRenderingSettled() || !isVisible() ? 1.0 : m_drawProgress;
}

void StylizedRouteLineView::reveal()
{
    if (m_hasAnimated) {
        stopReveal();
        setDrawProgress(1);
        return;
    }
    m_hasAnimated = true;
    auto start = [this] {
        emit revealStarted();
        m_animation = animateValue(this, m_drawProgress, 1.0, Animation::easeOut(revealSeconds),
                                   [this](double value) { setDrawProgress(value); });
    };
    if (m_model.revealDelayMs > 0 && Animation::enabled()) {
        m_delay = new QTimer(this);
        m_delay->setSingleShot(true);
        connect(m_delay, &QTimer::timeout, this, [this, start] {
            m_delay->deleteLater();
            start();
        });
        m_delay->start(m_model.revealDelayMs);
    } else {
        start();
    }
}

void StylizedRouteLineView::resetReveal()
{
    stopReveal();
    m_hasAnimated = false;
    setDrawProgress(0);
    if (isVisible()) {
        reveal();
    }
}

void StylizedRouteLineView::stopReveal()
{
    if (m_delay) {
        m_delay->stop();
        m_delay->deleteLater();
    }
    if (m_animation) {
        m_animation->stop();
    }
}

void StylizedRouteLineView::paint(QPainter &painter, const StylizedRouteLineModel &model, const QRectF &frame,
                                  double progress, double devicePixelRatio)
{
    if (model.barColors.isEmpty() || frame.width() <= 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (model.viewOpacity >= 1) {
        paintLayer(painter, model, frame, progress, devicePixelRatio);
    } else {
        // The whole drawing fades as one layer, so the dots do not show the line through them.
        const QRectF layerRect = frame.adjusted(-kBleed, -kBleed, kBleed, kBleed);
        const QImage layer = drawnLayer(layerRect, devicePixelRatio, [&](QPainter &layerPainter) {
            paintLayer(layerPainter, model, frame, progress, devicePixelRatio);
        });
        painter.setOpacity(painter.opacity() * model.viewOpacity);
        painter.drawImage(layerRect.topLeft(), layer);
    }
    painter.restore();
}

void StylizedRouteLineView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    reveal();
}

void StylizedRouteLineView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The device may be an offscreen render at its own pixel ratio.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : devicePixelRatioF();
    paint(painter, m_model, QRectF(rect()).adjusted(kBleed, kBleed, -kBleed, -kBleed), shownProgress(),
          ratio);
}

} // namespace tolvane
