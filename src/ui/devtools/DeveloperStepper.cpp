#include "ui/devtools/DeveloperStepper.h"

#include "ui/kit/Palette.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/preferences/FormLabel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane {

namespace {
namespace look {
constexpr int spacing = 6;
constexpr int arrowWidth = 18;
constexpr int arrowHeight = 11;
constexpr double focusRingWidth = 2;
constexpr double focusRingRadius = 4;
constexpr int ringRoom = 3;
} // namespace look

QToolButton *arrowButton(Qt::ArrowType arrow, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setFixedSize(look::arrowWidth, look::arrowHeight);
    button->setAutoRepeat(true);
    // The stepper itself takes the keyboard.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
} // namespace

DeveloperStepper::DeveloperStepper(int minimum, int maximum, int width, QWidget *parent)
    : QWidget(parent), m_minimum(minimum), m_maximum(maximum)
{
    // At least this wide; a larger desktop font widens it instead of cutting its title.
    setMinimumWidth(width);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setFocusPolicy(Qt::StrongFocus);

    auto *line = new QHBoxLayout(this);
    // Room for the focus ring.
    line->setContentsMargins(look::ringRoom, look::ringRoom, look::ringRoom, look::ringRoom);
    line->setSpacing(look::spacing);
    // The title stands right beside its arrows, at the trailing edge of its width.
    m_title = new FormLabel(QString(), this);
    m_title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(m_title, 1, Qt::AlignVCenter);

    auto *arrows = new QVBoxLayout;
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    m_up = arrowButton(Qt::UpArrow, this);
    m_up->setAccessibleName(QStringLiteral("Increment"));
    m_down = arrowButton(Qt::DownArrow, this);
    m_down->setAccessibleName(QStringLiteral("Decrement"));
    arrows->addWidget(m_up);
    arrows->addWidget(m_down);
    line->addLayout(arrows);

    connect(m_up, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepBy(-1); });
}

void DeveloperStepper::setValue(int value, const QString &title)
{
    m_value = value;
    m_title->setText(title);
    setAccessibleDescription(title);
    showBounds();
}

QString DeveloperStepper::title() const
{
    return m_title->text();
}

void DeveloperStepper::stepBy(int steps)
{
    const int next = std::clamp(m_value + steps, m_minimum, m_maximum);
    if (next == m_value)
        return;
    emit stepped(next);
}

void DeveloperStepper::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Plus:
        stepBy(1);
        return;
    case Qt::Key_Down:
    case Qt::Key_Minus:
        stepBy(-1);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// The arrows take no focus, so the stepper shows the keyboard's place itself: a ring around it.
void DeveloperStepper::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ring = Palette::accent().resolved(ViewEnvironment::of(this)->colorScheme());
    painter.setPen(QPen(ring, look::focusRingWidth));
    const double inset = look::focusRingWidth / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), look::focusRingRadius,
                            look::focusRingRadius);
}

void DeveloperStepper::showBounds()
{
    m_up->setEnabled(m_value < m_maximum);
    m_down->setEnabled(m_value > m_minimum);
}

} // namespace tolvane
