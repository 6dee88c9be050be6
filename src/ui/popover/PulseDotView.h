#pragma once

#include "model/TrafficMood.h"

#include <QWidget>

namespace tolvane {

// The mood's glowing dot. The widget leaves room around the dot for the glow, so a container
// places it by dotRect(); it takes no clicks.
class PulseDotView : public QWidget {
    Q_OBJECT
public:
    static constexpr double glowMargin = 8;

    PulseDotView(TrafficMood mood, double size, QWidget *parent = nullptr);

    TrafficMood mood() const { return m_mood; }
    void setMood(TrafficMood mood);
    double dotSize() const { return m_size; }
    // Where the dot itself lies inside the widget.
    QRectF dotRect() const { return {glowMargin, glowMargin, m_size, m_size}; }

    QSize sizeHint() const override;

    // The dot with its glow and opacity, centred in `dot`.
    static void paint(QPainter &painter, const QRectF &dot, TrafficMood mood);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TrafficMood m_mood;
    double m_size;
};

} // namespace tolvane
