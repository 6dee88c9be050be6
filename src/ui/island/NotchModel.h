#pragma once

#include "ui/island/NotchGeometry.h"

#include <QMarginsF>
#include <QObject>
#include <QRect>
#include <QString>

namespace tolvane {

// The island's three looks, in this order: the slim pill, the card under the pointer, the popover.
enum class NotchState { glance, peek, expanded };

// "glance", "peek", "expanded"
QString notchStateName(NotchState state);

// Where a point of the island's canvas goes: nowhere (it is not the island's), to the
// click-to-expand of the slim looks, or to the embedded popover's controls.
enum class NotchHit { none, expand, content };

// The state the island's controller, view and panel share: the look, the display metrics, the two
// sizes the view measures and the popover's identity; and from them the island's size and place.
// Main thread only. Every write notifies, also of an unchanged value.
class NotchModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(tolvane::NotchState state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(double expandedContentHeight READ expandedContentHeight WRITE setExpandedContentHeight NOTIFY
                   expandedContentHeightChanged)
    Q_PROPERTY(double peekContentWidth READ peekContentWidth WRITE setPeekContentWidth NOTIFY
                   peekContentWidthChanged)
    Q_PROPERTY(int resetToken READ resetToken WRITE setResetToken NOTIFY resetTokenChanged)
public:
    static constexpr double kInitialExpandedHeight = 360;
    static constexpr double kInitialPeekWidth = 380;
    static constexpr double kMinContentWidth = 384;
    static constexpr double kScreenEdgeAllowance = 24;
    static constexpr double kHousingAllowance = 152;
    static constexpr double kPlainPillWidth = 200;
    static constexpr double kPeekDrop = 46;

    explicit NotchModel(NotchMetrics metrics, QObject *parent = nullptr);

    NotchState state() const { return m_state; }
    const NotchMetrics &metrics() const { return m_metrics; }
    double expandedContentHeight() const { return m_expandedContentHeight; }
    double peekContentWidth() const { return m_peekContentWidth; }
    int resetToken() const { return m_resetToken; }

    void setState(NotchState state);
    void setMetrics(const NotchMetrics &metrics);
    void setExpandedContentHeight(double height);
    void setPeekContentWidth(double width);
    void setResetToken(int token);

    // The width of the peek and expanded looks: the measured row, at least 384, at most the
    // canvas less 24.
    double islandContentWidth() const;
    QSizeF islandSize() const;
    // The band above the expanded look's content: the menu bar's height where the island covers
    // the top band (a housing, or the screen's top edge), none where it hangs below a panel, which
    // shows that band itself.
    double expandedTopBand() const;
    QSizeF canvasSize() const { return NotchGeometry::canvasSize(m_metrics); }
    // In the canvas, origin top left: the island hangs from the top edge, centred.
    QRectF islandRectInCanvas() const;
    // Where the canvas lies on screen: hanging from the display's top edge, centred on the housing
    // (on the top edge's middle without one).
    QPointF canvasOrigin() const;
    QRectF islandRectOnScreen() const;
    // The window that shows the island: the island on screen, widened and lengthened about its
    // top middle to `room` where that is larger (while it moves), grown by `shadow` on the sides and
    // below, on whole pixels.
    QRect panelFrame(const QMarginsF &shadow, const QSizeF &room = {}) const;
    // What a press at `point` (canvas coordinates) reaches in the current look.
    NotchHit hitTest(const QPointF &point) const;

signals:
    void stateChanged();
    void metricsChanged();
    void expandedContentHeightChanged();
    void peekContentWidthChanged();
    void resetTokenChanged();

private:
    NotchState m_state = NotchState::glance;
    NotchMetrics m_metrics;
    double m_expandedContentHeight = kInitialExpandedHeight;
    double m_peekContentWidth = kInitialPeekWidth;
    int m_resetToken = 0;
};

} // namespace tolvane
