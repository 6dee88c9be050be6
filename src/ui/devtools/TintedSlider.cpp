/*
 * Writes the tint, resolved for the current scheme, into the slider's own palette, and does so
 * again when its environment changes or may be a different one.
 */
#include "ui/devtools/TintedSlider.h"

#include "ui/kit/ViewEnvironment.h"

#include <QEvent>

namespace tolvane {

TintedSlider::TintedSlider(const AdaptiveColor &tint, QWidget *parent)
    : QSlider(Qt::Horizontal, parent), m_tint(tint)
{
    setFocusPolicy(Qt::StrongFocus);
    followEnvironment();
}

void TintedSlider::changeEvent(QEvent *event)
{
    // The setPalette call in applyTint also lands here, as a palette change, and must not start
    // another round.
    if (event->type() == QEvent::ParentChange)
        followEnvironment();
    QSlider::changeEvent(event);
}

// A tree is often assembled before its environment is installed above it.
bool TintedSlider::event(QEvent *event)
{
    if (event->type() == QEvent::Polish || event->type() == QEvent::Show)
        followEnvironment();
    return QSlider::event(event);
}

void TintedSlider::followEnvironment()
{
    // Reparenting, polishing and showing each come through here; dropping the former link first
    // keeps it to one connection.
    disconnect(m_environmentConnection);
    m_environmentConnection =
        connect(ViewEnvironment::of(this), &ViewEnvironment::changed, this, &TintedSlider::applyTint);
    applyTint();
}

void TintedSlider::applyTint()
{
    QPalette tinted = palette();
    tinted.setColor(QPalette::Highlight, m_tint.resolved(ViewEnvironment::of(this)->colorScheme()));
    setPalette(tinted);
}

} // namespace tolvane
