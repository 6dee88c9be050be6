#include "ui/kit/ProgramWindow.h"

#include "ui/kit/AccessibleRoles.h"

namespace tolvane {

ProgramWindow::ProgramWindow(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    AccessibleRoles::install();
}

} // namespace tolvane
