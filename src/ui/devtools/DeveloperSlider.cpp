/*
 * Pairs a slider with a text read-out and lets screen readers hear that text as the slider's
 * value. The slider works in whole positions, ten to a step; two small conversions translate
 * between positions and the caller's units. A user's move travels from the slider through `moved`
 * to the owner, which answers with setValue; that call is silent, so the two cannot loop. The tint
 * follows the view environment, looked up again whenever the widget is shown or gets another
 * parent.
 */
#include "ui/devtools/DeveloperSlider.h"

#include "ui/forms/FormLabel.h"
#include "ui/forms/SettingsStyle.h"
#include "ui/kit/AccessibleRoles.h"
#include "ui/kit/FocusedWheel.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ViewEnvironment.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

namespace tolvane {

// The slider reports its read-out ("25 min", "1.0×") as its value text to screen readers; its
// position stays the numeric value.
class DeveloperSliderTrack : public QSlider {
    Q_OBJECT
public:
    using QSlider::QSlider;
    // Written by setValue alone; while it is empty, the accessible text falls back to the bare
    // position.
    QString readout;
};

// Gives the track's read-out as accessible text, while its numbers stay in slider positions: with
// a step of 5, the value 25 is reported as 50, beside the text "25 min".
class DeveloperSliderTrackAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit DeveloperSliderTrackAccessible(DeveloperSliderTrack *slider)
        : QAccessibleWidget(slider, QAccessible::Slider)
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
            return slider()->readout.isEmpty() ? QString::number(slider()->value()) : slider()->readout;
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return slider()->value(); }
    // Signals are not blocked here, so a value set by a screen reader reaches the owner through
    // `moved`, just as a drag does.
    void setCurrentValue(const QVariant &value) override { slider()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return slider()->singleStep(); }

private:
    DeveloperSliderTrack *slider() const { return static_cast<DeveloperSliderTrack *>(widget()); }
};

namespace {
namespace look {
constexpr int sliderWidth = 160;
constexpr int spacing = 8;
constexpr int ringRoom = 3;
} // namespace look

// Qt asks each factory about an object's class names in turn; a null answer leaves the object to
// the other factories. The name comes from the meta-object, so it includes the namespace.
QAccessibleInterface *readoutSliderAccessible(const QString &className, QObject *object)
{
    if (className != QLatin1String(DeveloperSliderTrack::staticMetaObject.className()))
        return nullptr;
    return new DeveloperSliderTrackAccessible(static_cast<DeveloperSliderTrack *>(object));
}

// Positions per step: fine enough that a drag lands between steps, as on a continuous slider.
constexpr int kPositionsPerStep = 10;
// A page is five steps, or 5 × 10 = 50 positions.
constexpr int kPageSteps = 5;
} // namespace

DeveloperSlider::DeveloperSlider(const QString &accessibleName, double minimum, double maximum, double step,
                                 int readoutWidth, QWidget *parent)
    : QWidget(parent), m_step(step)
{
    auto *line = new QHBoxLayout(this);
    // Room for the focus ring around the slider.
    line->setContentsMargins(look::ringRoom, look::ringRoom, 0, look::ringRoom);
    line->setSpacing(look::spacing);

    // A static local is initialised once, so many sliders install one factory. It comes before the
    // track is made, so that the track's first accessible interface already comes from it.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(readoutSliderAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    m_slider = new DeveloperSliderTrack(Qt::Horizontal, this);
    m_slider->setAccessibleName(accessibleName);
    takeWheelOnlyWhenFocused(m_slider);
    FocusRing::addOverlay(m_slider);
    m_slider->setFixedWidth(look::sliderWidth);
    // The range may push the slider off its initial 0, which changes its value. The connection to
    // `moved` is made further down, so this is not reported as a user's move.
    m_slider->setRange(position(minimum), position(maximum));
    m_slider->setSingleStep(kPositionsPerStep);
    m_slider->setPageStep(kPositionsPerStep * kPageSteps);
    line->addWidget(m_slider, 0, Qt::AlignVCenter);

    m_readout = new FormLabel(QString(), Palette::secondaryLabel(), this);
    m_readout->setFont(SettingsStyle::valueFont());
    // Read-outs line up at their width, and a longer text in a wider desktop font widens it
    // instead of being cut.
    m_readout->setMinimumWidth(readoutWidth);
    m_readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(m_readout, 0, Qt::AlignVCenter);

    setFocusProxy(m_slider);
    // The slider and its read-out, grouped under the row's name; the slider takes the focus.
    AccessibleRoles::setRole(this, QAccessible::Grouping);
    // The signal carries a position, not the caller's units, so it is dropped and value() does the
    // conversion.
    connect(m_slider, &QSlider::valueChanged, this, [this](int) { emit moved(value()); });
    followEnvironment();
}

void DeveloperSlider::setValue(double value, const QString &readout)
{
    // Blocks the slider's signals until the function returns; otherwise showing a stored value
    // would come back to the owner as a move.
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(position(value));
    m_readout->setText(readout);
    m_slider->setAccessibleDescription(readout);
    static_cast<DeveloperSliderTrack *>(m_slider)->readout = readout;
    // Sent by hand after the read-out is stored, so a reader that asks back gets the new text. It
    // goes out even if the position did not change, since the text may have.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(m_slider, m_slider->value());
        QAccessible::updateAccessibility(&changed);
    }
}

double DeveloperSlider::value() const
{
    // The multiplication by the double step comes first, so nothing is lost to integer division:
    // position 53 at step 5 gives 26.5.
    return m_slider->value() * m_step / kPositionsPerStep;
}

int DeveloperSlider::position(double value) const
{
    // Rounds instead of truncating: 0.3 at step 0.1 comes out just below 30 in floating point and
    // would otherwise land on 29. The step must not be zero.
    return int(std::lround(value / m_step * kPositionsPerStep));
}

void DeveloperSlider::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        followEnvironment();
    QWidget::changeEvent(event);
}

void DeveloperSlider::showEvent(QShowEvent *event)
{
    followEnvironment();
    QWidget::showEvent(event);
}

void DeveloperSlider::followEnvironment()
{
    // Drops the link to the earlier environment first, or repeated shows would pile up
    // connections. On the first call the connection is empty and this does nothing.
    disconnect(m_environmentConnection);
    m_environmentConnection =
        connect(ViewEnvironment::of(this), &ViewEnvironment::changed, this, &DeveloperSlider::applyTint);
    applyTint();
}

void DeveloperSlider::applyTint()
{
    // Only the highlight is set: every other role still comes from the form.
    const QColor orange = Palette::orange().resolved(ViewEnvironment::of(this)->colorScheme());
    // Starts from an empty palette, so the roles left unset keep being inherited. The disabled
    // group is not tinted.
    QPalette tinted;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        tinted.setColor(group, QPalette::Highlight, orange);
    m_slider->setPalette(tinted);
}

} // namespace tolvane

#include "DeveloperSlider.moc"
