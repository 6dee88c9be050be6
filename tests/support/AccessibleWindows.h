#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QCoreApplication>
#include <QList>

namespace tolvane::test {

// The application's windows as a screen reader lists them.
inline QList<QAccessibleInterface *> applicationWindows()
{
    QList<QAccessibleInterface *> windows;
    QAccessibleInterface *application = QAccessible::queryAccessibleInterface(qApp);
    for (int i = 0; i < application->childCount(); ++i)
        windows.append(application->child(i));
    return windows;
}

} // namespace tolvane::test
