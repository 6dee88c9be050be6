#include "ui/forms/FormLabel.h"

#include "ui/kit/ViewEnvironment.h"

#include <QEvent>

namespace tolvane {

FormLabel::FormLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    followEnvironment();
}

FormLabel::FormLabel(const QString &text, const AdaptiveColor &tone, QWidget *parent)
    : FormLabel(text, parent)
{
    setTone(tone);
}

void FormLabel::setTone(const std::optional<AdaptiveColor> &tone)
{
    m_tone = tone;
    applyTone();
}

QColor FormLabel::textColor() const
{
    return palette().color(QPalette::WindowText);
}

void FormLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        followEnvironment();
    QLabel::changeEvent(event);
}

// A tree is often assembled before its environment is installed above it; look again when shown.
void FormLabel::showEvent(QShowEvent *event)
{
    followEnvironment();
    QLabel::showEvent(event);
}

void FormLabel::followEnvironment()
{
    disconnect(m_environmentConnection);
    m_environmentConnection =
        connect(ViewEnvironment::of(this), &ViewEnvironment::changed, this, &FormLabel::applyTone);
    applyTone();
}

void FormLabel::applyTone()
{
    // Only the text role is set here; every other role still comes from the form.
    QPalette shown;
    if (m_tone) {
        const QColor color = m_tone->resolved(ViewEnvironment::of(this)->colorScheme());
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            shown.setColor(group, QPalette::WindowText, color);
    }
    setPalette(shown);
}

} // namespace tolvane
