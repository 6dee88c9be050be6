/*
 * Builds a plain QWidget, then calls both install functions, once more for every window
 * constructed.
 */
#include "ui/kit/ProgramWindow.h"

#include "ui/kit/AccessibleRoles.h"
#include "ui/kit/KeyboardReturn.h"

namespace tolvane {

ProgramWindow::ProgramWindow(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    AccessibleRoles::install();
    KeyboardReturn::install();
}

} // namespace tolvane
