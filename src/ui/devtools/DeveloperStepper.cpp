#include "ui/devtools/DeveloperStepper.h"

#include "ui/forms/FormLabel.h"
#include "ui/kit/FocusedWheel.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ViewEnvironment.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace tolvane {

namespace {

// Screen readers hear the stepper as a spin box with its value (the title it shows) and its
// bounds, and can set it; a plain widget would be reported as a nameless filler.
class StepperAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit StepperAccessible(DeveloperStepper *stepper) : QAccessibleWidget(stepper, QAccessible::SpinBox)
    {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return stepper()->title();
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return stepper()->value(); }
    void setCurrentValue(const QVariant &value) override
    {
        stepper()->stepBy(value.toInt() - stepper()->value());
    }
    QVariant maximumValue() const override { return stepper()->maximum(); }
    QVariant minimumValue() const override { return stepper()->minimum(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    DeveloperStepper *stepper() const { return static_cast<DeveloperStepper *>(widget()); }
};

QAccessibleInterface *stepperAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String(DeveloperStepper::staticMetaObject.className()) && object->isWidgetType())
        return new StepperAccessible(static_cast<DeveloperStepper *>(object));
    return nullptr;
}

namespace look {
constexpr int spacing = 6;
constexpr int arrowWidth = 18;
constexpr int arrowHeight = 11;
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
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(stepperAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    // At least this wide; a larger desktop font widens it instead of cutting its title.
    setMinimumWidth(width);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    takeWheelOnlyWhenFocused(this);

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
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, value);
        QAccessible::updateAccessibility(&changed);
    }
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

// Reached only while the stepper has focus (otherwise the wheel scrolls the form). One notch, or a
// touchpad's travel adding up to one, is one step.
void DeveloperStepper::wheelEvent(QWheelEvent *event)
{
    m_wheelTravel += event->angleDelta().y();
    const int steps = m_wheelTravel / QWheelEvent::DefaultDeltasPerStep;
    m_wheelTravel -= steps * QWheelEvent::DefaultDeltasPerStep;
    if (steps != 0)
        stepBy(steps);
    event->accept();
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
    FocusRing::paint(painter, QRectF(rect()), look::focusRingRadius,
                     FocusRing::settingsColor(palette().color(QPalette::Window),
                                              ViewEnvironment::of(this)->colorScheme()));
}

void DeveloperStepper::showBounds()
{
    m_up->setEnabled(m_value < m_maximum);
    m_down->setEnabled(m_value > m_minimum);
}

} // namespace tolvane
