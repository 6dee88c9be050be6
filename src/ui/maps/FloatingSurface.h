#pragma once

#include "ui/maps/DetachedMapPresenter.h"

#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

#include <optional>

class QPainter;

namespace tolvane {

// The dress of the traffic-map window's floating panels: a rounded rectangle with continuous
// corners (a capsule without a radius) filled with the surface gradient and edged by a hairline;
// the shadow is drawn by a PanelShadow beneath the panel.
namespace FloatingSurface {

QPainterPath shape(const QRectF &rect, std::optional<double> cornerRadius);
void paint(QPainter &painter, const QRectF &rect, std::optional<double> cornerRadius,
           const FloatingSurfaceStyle &style);

} // namespace FloatingSurface

// A one-point rule inside a panel: across its width, or upright and centred with `margin` of space
// on either side and `length` tall.
class PanelRule : public QWidget {
    Q_OBJECT
public:
    explicit PanelRule(QWidget *parent = nullptr);
    PanelRule(double length, double margin, QWidget *parent = nullptr);

    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isUpright = false;
    QColor m_color;
};

// The soft shadow of one floating panel, drawn on a sibling beneath it that takes no input (so
// the map around the panel stays reachable). The blurred image is the one the shared blur cache
// keeps for the panel's size, shape and colour.
class PanelShadow : public QWidget {
    Q_OBJECT
public:
    explicit PanelShadow(QWidget *parent = nullptr);

    // `panel` in the parent's coordinates.
    void setPanel(const QRect &panel, std::optional<double> cornerRadius, const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static int margin();

    QSize m_panelSize;
    std::optional<double> m_cornerRadius;
    QColor m_color;
};

} // namespace tolvane
