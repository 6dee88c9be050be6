/*
 * Clicks the focused button when Return or Enter is pressed, through an event filter on the
 * application object that sees a key press before its receiver does. Other keys, and Return with a
 * modifier such as Shift, pass through untouched.
 */
#include "ui/kit/ButtonKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

namespace tolvane::ButtonKeys {

namespace {

class ReturnPresses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // The press reaches the filter once per receiver on its way up; only the focused button's
        // own delivery counts.
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || button != QApplication::focusWidget() || !button->isEnabled() || !button->isVisible())
            return false;
        // A held key clicks once; its repeats are still swallowed.
        if (!key->isAutoRepeat())
            button->click();
        return true;
    }
};

// Becomes null when the filter is deleted with its owner, so a later call can install a new one.
QPointer<ReturnPresses> installed;

} // namespace

void installReturnPresses(QObject *owner)
{
    if (installed || !QCoreApplication::instance())
        return;
    installed = new ReturnPresses(owner);
    QCoreApplication::instance()->installEventFilter(installed);
}

} // namespace tolvane::ButtonKeys
