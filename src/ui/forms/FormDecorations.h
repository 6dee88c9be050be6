#pragma once

#include "ui/kit/ColorScheme.h"

#include <QFont>
#include <QWidget>

class QLabel;

namespace tolvane {

// The desktop's font at `points` layout points (device-independent pixels) at the desktop's nominal
// text size, grown with it, as form texts are sized.
QFont formFont(const QFont &base, double points, QFont::Weight weight = QFont::Normal);

// Gives `label` the text colour `color` in `scheme`.
void setLabelColor(QLabel *label, const AdaptiveColor &color, ColorScheme scheme);

// A filled circle of a fixed diameter in a colour of the environment's scheme (status dots).
class StatusDot : public QWidget {
    Q_OBJECT
public:
    StatusDot(int diameter, const AdaptiveColor &color, QWidget *parent = nullptr);

    void setColor(const AdaptiveColor &color);
    AdaptiveColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AdaptiveColor m_color;
};

// A rounded rectangle filled in a colour of the environment's scheme, behind its children.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    RoundedPanel(const AdaptiveColor &fill, double radius, QWidget *parent = nullptr);

    void setFill(const AdaptiveColor &fill);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AdaptiveColor m_fill;
    double m_radius;
};

} // namespace tolvane
