#include "ui/devtools/DeveloperSlider.h"

#include "ui/kit/Palette.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/preferences/FormLabel.h"
#include "ui/preferences/SettingsStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

namespace tolvane {

namespace {
namespace look {
constexpr int sliderWidth = 160;
constexpr int spacing = 8;
} // namespace look

// Positions per step: fine enough that a drag lands between steps, as on a continuous slider.
constexpr int kPositionsPerStep = 10;
constexpr int kPageSteps = 5;
} // namespace

DeveloperSlider::DeveloperSlider(const QString &accessibleName, double minimum, double maximum, double step,
                                 int readoutWidth, QWidget *parent)
    : QWidget(parent), m_step(step)
{
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(look::spacing);

    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setAccessibleName(accessibleName);
    m_slider->setFocusPolicy(Qt::StrongFocus);
    m_slider->setFixedWidth(look::sliderWidth);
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
    connect(m_slider, &QSlider::valueChanged, this, [this](int) { emit moved(value()); });
    followEnvironment();
}

void DeveloperSlider::setValue(double value, const QString &readout)
{
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(position(value));
    m_readout->setText(readout);
    m_slider->setAccessibleDescription(readout);
}

double DeveloperSlider::value() const
{
    return m_slider->value() * m_step / kPositionsPerStep;
}

int DeveloperSlider::position(double value) const
{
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
    disconnect(m_environmentConnection);
    m_environmentConnection =
        connect(ViewEnvironment::of(this), &ViewEnvironment::changed, this, &DeveloperSlider::applyTint);
    applyTint();
}

void DeveloperSlider::applyTint()
{
    // Only the highlight is set: every other role still comes from the form.
    const QColor orange = Palette::orange().resolved(ViewEnvironment::of(this)->colorScheme());
    QPalette tinted;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        tinted.setColor(group, QPalette::Highlight, orange);
    m_slider->setPalette(tinted);
}

} // namespace tolvane
