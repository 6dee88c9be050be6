#include "ui/kit/FocusRing.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace tolvane::FocusRing {

namespace {

constexpr int kRoom = 3;
constexpr double kWidth = 2;
constexpr double kRadius = 5;

// Lies over the control's edge, takes no input and follows the control's place and focus.
class Overlay : public QWidget {
public:
    explicit Overlay(QWidget *control) : QWidget(control->parentWidget()), m_control(control)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        control->installEventFilter(this);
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
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), kWidth));
        painter.setBrush(Qt::NoBrush);
        const double inset = kWidth / 2;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kRadius, kRadius);
    }

private:
    void follow()
    {
        if (!m_control)
            return;
        setGeometry(m_control->geometry().adjusted(-kRoom, -kRoom, kRoom, kRoom));
        setVisible(m_control->isVisible() && m_control->hasFocus());
        raise();
    }

    QPointer<QWidget> m_control;
};

} // namespace

bool shown(const QWidget *control)
{
    return control->hasFocus() && control->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void addOverlay(QWidget *control)
{
    if (control->parentWidget())
        new Overlay(control);
}

} // namespace tolvane::FocusRing
