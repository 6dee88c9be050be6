#include "ui/kit/EnvironmentWidget.h"

#include "ui/kit/ViewEnvironment.h"

#include <QEvent>

namespace tolvane {

EnvironmentWidget::EnvironmentWidget(QWidget *parent) : QWidget(parent)
{
    follow();
}

ViewEnvironment *EnvironmentWidget::environment() const
{
    return ViewEnvironment::of(this);
}

void EnvironmentWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ParentChange) {
        follow();
        environmentChanged();
    }
    QWidget::changeEvent(event);
}

// An environment installed above the widget after it joined its tree is found before the first
// show; one found only when the tree is placed (a pane built before its window holds it, after an
// early polish) is found when shown.
bool EnvironmentWidget::event(QEvent *event)
{
    if ((event->type() == QEvent::Polish || event->type() == QEvent::Show) && environment() != m_followed) {
        follow();
        environmentChanged();
    }
    return QWidget::event(event);
}

void EnvironmentWidget::follow()
{
    disconnect(m_connection);
    m_followed = environment();
    m_connection = connect(m_followed, &ViewEnvironment::changed, this, [this] { environmentChanged(); });
}

} // namespace tolvane
