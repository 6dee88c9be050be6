#pragma once

#include "support/XvfbTestMain.h"

#include <QRect>
#include <QString>
#include <QTest>
#include <QWidget>

namespace tolvane::test {

// "x,y wxh", for failure messages about where a window went.
inline QString describeRect(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Waits for the top-level `window` to be shown, framed by the window manager and held still where it
// was put (two looks a tenth of a second apart agree). A desktop that frames nothing counts as settled.
inline bool settledWindow(QWidget *window)
{
    if (!QTest::qWaitForWindowExposed(window, kWindowWaitMs))
        return false;
    QRect last;
    for (int look = 0; look < 100; ++look) {
        const QRect now = window->frameGeometry();
        if (now == last && now != window->geometry())
            return true;
        last = now;
        QTest::qWait(100);
    }
    return true;
}

} // namespace tolvane::test
