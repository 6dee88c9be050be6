#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace tolvane {

// The desktop-neutral indeterminate spinner: spokes fading round a circle. It takes the room of
// its nominal size but draws at `scale` of it about its centre. It turns only while visible and
// stands still when animations are off (tests).
class ActivityIndicator : public QWidget {
    Q_OBJECT
public:
    ActivityIndicator(double nominalPoints, double scale, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QColor color() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double m_nominal;
    double m_scale;
    QColor m_color;
    double m_phase = 0;
    QVariantAnimation *m_animation = nullptr;
};

} // namespace tolvane
