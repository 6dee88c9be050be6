#pragma once

#include "support/XvfbSession.h"

#include <QApplication>
#include <QString>
#include <QTest>
#include <QWidget>

namespace tolvane::test {

// The window the window manager says has the keyboard (its "_NET_ACTIVE_WINDOW"), 0 for none.
inline WId activeWindowId()
{
    QString output;
    if (XvfbSession::run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, &output, 5000) != 0)
        return 0;
    return WId(output.trimmed().toULongLong());
}

// Presses `key` as a user would: it goes to whichever window has the keyboard.
inline bool typeKey(const QString &key)
{
    return XvfbSession::run(QStringLiteral("xdotool"), {QStringLiteral("key"), key}) == 0;
}

// Waits until the window manager gives `window` the keyboard and the program follows. Empty when it
// does, else what was found instead.
inline QString waitForKeyboardIn(QWidget *window, int timeoutMs)
{
    const auto holds = [window] {
        return activeWindowId() == window->winId() && QApplication::activeWindow() == window;
    };
    if (QTest::qWaitFor(holds, timeoutMs))
        return {};
    const QWidget *active = QApplication::activeWindow();
    return QStringLiteral("the keyboard is not in \"%1\": the window manager's active window is 0x%2 "
                          "(\"%1\" is 0x%3), the program's active window \"%4\"")
        .arg(window->windowTitle(), QString::number(activeWindowId(), 16),
             QString::number(window->winId(), 16), active ? active->windowTitle() : QStringLiteral("none"));
}

// Waits until `window` has the keyboard, then types Tab: the focus must move to another control of
// the window. Empty when it does, else what went wrong.
inline QString checkTabMovesFocusIn(QWidget *window, int timeoutMs)
{
    if (const QString why = waitForKeyboardIn(window, timeoutMs); !why.isEmpty())
        return why;
    const QWidget *before = QApplication::focusWidget();
    if (!typeKey(QStringLiteral("Tab")))
        return QStringLiteral("xdotool could not type Tab");
    const auto moved = [window, before] {
        const QWidget *now = QApplication::focusWidget();
        return now && now != before && window->isAncestorOf(now);
    };
    if (QTest::qWaitFor(moved, timeoutMs))
        return {};
    const QWidget *now = QApplication::focusWidget();
    return QStringLiteral("Tab typed into \"%1\" left the focus on %2")
        .arg(window->windowTitle(), now ? QString::fromLatin1(now->metaObject()->className()) +
                                              QStringLiteral(" \"") + now->accessibleName() + u'"'
                                        : QStringLiteral("no control"));
}

} // namespace tolvane::test
