/*
 * Keeps the widget connected to the environment in effect for it and reports changes, including
 * those a new parent brings. Construction connects without calling environmentChanged().
 */
#include "ui/popover/EnvironmentWidget.h"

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

void EnvironmentWidget::follow()
{
    // Otherwise an environment the widget has left would go on calling environmentChanged().
    disconnect(m_connection);
    m_connection = connect(environment(), &ViewEnvironment::changed, this, [this] { environmentChanged(); });
}

} // namespace tolvane
