/*
 * Draws focus rings in two ways that end in the same paint(). paintOnFace() draws into a painter
 * the caller already has, and only while shown() holds. addOverlay() instead puts a separate
 * sibling widget over the control, which watches the control's events and paints itself whenever
 * the control has focus, however the focus came.
 */
#include "ui/kit/FocusRing.h"

#include "ui/kit/Painting.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ViewEnvironment.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace tolvane::FocusRing {

namespace {

// The overlay reaches this far past each side, so a control of 100 by 20 gets one of 106 by 26.
// The ring, 2 wide along the overlay's edge, then leaves 1 between itself and the control.
constexpr int kRoom = 3;
constexpr double kRadius = 5;
// A face's ring, inside the face's outline.
constexpr double kFaceInset = 2;
constexpr double kFaceRadius = 3;

// Lies over the control's edge, takes no input and follows the control's place and focus.
class Overlay : public QWidget {
public:
    explicit Overlay(QWidget *control) : QWidget(control->parentWidget()), m_control(control)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        control->installEventFilter(this);
        // Events tell only of later changes, so the present place and focus are taken here.
        follow();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_control) {
            switch (event->type()) {
            case QEvent::FocusIn:
            case QEvent::FocusOut:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                // Qt sends these after the change is made, so the new state can be read off the
                // control itself.
                follow();
                break;
            default:
                break;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const ColorScheme scheme = ViewEnvironment::of(this)->colorScheme();
        paint(painter, QRectF(rect()), kRadius, settingsColor(palette().color(QPalette::Window), scheme));
    }

private:
    void follow()
    {
        if (!m_control)
            return;
        // Both widgets have the same parent, so the control's geometry needs no mapping.
        setGeometry(m_control->geometry().adjusted(-kRoom, -kRoom, kRoom, kRoom));
        setVisible(m_control->isVisible() && m_control->hasFocus());
        // Siblings created or raised later would otherwise cover the ring.
        raise();
    }

    QPointer<QWidget> m_control;
};

} // namespace

QColor settingsColor(const QColor &ground, ColorScheme scheme)
{
    constexpr double kSeen = 3; // the least contrast of a mark that is not text
    const QColor green = Palette::greenMark().resolved(scheme);
    // A contrast of exactly 3 still keeps the green.
    return Palette::contrast(green, ground) >= kSeen ? green : Palette::inkOn(ground);
}

void paint(QPainter &painter, const QRectF &rect, double radius, const QColor &color)
{
    Painting::strokeInsideRoundedRect(painter, rect, radius, color, kWidth);
}

void paintOnFace(QPainter &painter, const QRectF &control, const QColor &face, const QWidget *widget)
{
    if (!widget || !shown(widget))
        return;
    painter.save();
    // A control of 100 by 30 gets its ring along a rectangle of 96 by 26.
    paint(painter, control.adjusted(kFaceInset, kFaceInset, -kFaceInset, -kFaceInset), kFaceRadius,
          Palette::inkOn(face));
    painter.restore();
}

bool shown(const QWidget *control)
{
    return control->hasFocus() && control->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void addOverlay(QWidget *control)
{
    // The overlay has to be a sibling, so a control without a parent gets none. The parent owns
    // the overlay and deletes it.
    if (control->parentWidget())
        new Overlay(control);
}

} // namespace tolvane::FocusRing
