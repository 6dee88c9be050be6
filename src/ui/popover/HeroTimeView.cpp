/*
 * Shows a value with its unit and animates the switch from one value to the next. setHero() stores
 * the new hero at once and keeps the old one in m_leaving while m_progress runs from 0 to 1;
 * paintEvent() draws both from these two fields. The size hint follows the new hero from the
 * start, so the layout does not wait for the animation. measure() and paintHero() have to agree on
 * fonts and spacing, or the text no longer fits its widget.
 */
#include "ui/popover/HeroTimeView.h"

#include "ui/kit/AccessibleRoles.h"
#include "ui/kit/Animation.h"
#include "ui/kit/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace tolvane {

namespace {

QFont valueFontOf(const HeaderHero &hero)
{
    return Typeface::font(hero.valuePoints, QFont::Bold);
}

QFont unitFontOf(const HeaderHero &hero)
{
    return Typeface::font(hero.unitPoints, QFont::Medium);
}

QSizeF measure(const HeaderHero &hero)
{
    // An empty value gives the default QSizeF of -1 by -1, which sizeHint() passes on and Qt reads
    // as no recommended size.
    if (hero.text.value.isEmpty())
        return {};
    const QFontMetricsF value(valueFontOf(hero));
    const QFontMetricsF unit(unitFontOf(hero));
    const double width = value.horizontalAdvance(hero.text.value) + PopoverHeaderMetrics::heroSpacing +
                         unit.horizontalAdvance(hero.text.unit);
    // Both texts hang from the value's baseline; the taller descent sets the bottom.
    return {width, value.ascent() + std::max(value.descent(), unit.descent())};
}

} // namespace

HeroTimeView::HeroTimeView(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A text for screen readers (the header names it with the time and its unit).
    AccessibleRoles::setRole(this, QAccessible::StaticText);
}

QFont HeroTimeView::valueFont() const
{
    return valueFontOf(m_hero);
}

QFont HeroTimeView::unitFont() const
{
    return unitFontOf(m_hero);
}

void HeroTimeView::setHero(const HeaderHero &hero)
{
    // Setting the same hero again also leaves a running animation undisturbed.
    if (hero == m_hero)
        return;
    // The first value appears without rolling, as there is nothing to roll out; a change of only
    // the unit or a colour does not roll either.
    const bool valueChanged = !m_hero.text.value.isEmpty() && hero.text.value != m_hero.text.value;
    // Has to be worked out before m_hero is overwritten below.
    const bool resized = measure(hero) != measure(m_hero);
    if (valueChanged && Animation::enabled()) {
        m_leaving = m_hero;
        m_progress = 0;
        // The earlier animation writes to the same m_progress, so it must stop before a new one
        // starts. The value it was bringing in becomes the leaving one, and the value it was
        // removing is dropped at once.
        if (m_transition)
            m_transition->stop();
        m_transition = animateValue(this, 0, 1, Animation::easeOut(0.35), [this](double progress) {
            m_progress = progress;
            if (progress >= 1)
                m_leaving.reset();
            update();
        });
    }
    m_hero = hero;
    // The size policy is fixed, so the layout must be told to ask for the new hint.
    if (resized)
        updateGeometry();
    update();
}

QSize HeroTimeView::sizeHint() const
{
    const QSizeF size = measure(m_hero);
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void HeroTimeView::paintHero(QPainter &painter, const HeaderHero &hero, double shift, double valueOpacity,
                             double unitOpacity)
{
    const QFont value = valueFontOf(hero);
    const double baseline = QFontMetricsF(value).ascent();
    painter.save();
    painter.setOpacity(valueOpacity);
    painter.setPen(hero.valueColor);
    // Proportional digits, as set: the hero is read, not compared digit by digit (only the island
    // keeps its digits in equal cells).
    painter.setFont(value);
    // Only the value is shifted; the unit below stays on the baseline and can only fade.
    painter.drawText(QPointF(0, baseline + shift), hero.text.value);
    painter.setOpacity(unitOpacity);
    painter.setFont(unitFontOf(hero));
    painter.setPen(hero.unitColor);
    painter.drawText(
        QPointF(QFontMetricsF(value).horizontalAdvance(hero.text.value) + PopoverHeaderMetrics::heroSpacing,
                baseline),
        hero.text.unit);
    painter.restore();
}

void HeroTimeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (m_leaving && m_progress < 1) {
        // The unit stays put unless it changes too.
        const bool unitChanges =
            m_leaving->text.unit != m_hero.text.unit ||
            QFontMetricsF(valueFontOf(*m_leaving)).horizontalAdvance(m_leaving->text.value) !=
                QFontMetricsF(valueFont()).horizontalAdvance(m_hero.text.value);
        // In a widget 40 high the travel is 20. At progress 0.25 the old value stands 5 higher at
        // opacity 0.75, and the new one 15 below its place at 0.25.
        const double travel = height() * 0.5;
        painter.setClipRect(rect());
        // An unchanged unit is drawn once, at full strength with the new hero, because fading two
        // copies over each other would make it dip. The width counts as well because the unit
        // follows the value: from 9 to 10 it moves, so it cross-fades.
        paintHero(painter, *m_leaving, -travel * m_progress, 1 - m_progress,
                  unitChanges ? 1 - m_progress : 0);
        paintHero(painter, m_hero, travel * (1 - m_progress), m_progress, unitChanges ? m_progress : 1);
        return;
    }
    paintHero(painter, m_hero, 0, 1, 1);
}

} // namespace tolvane
