/*
 * Turns the field's time into one number, the minute of the day, and back, so value, bounds and
 * announcements share a unit. A change of time, typed or set by code, reaches screen readers
 * through timeChanged.
 */
#include "ui/kit/TimeOfDayEdit.h"

#include <QAccessible>
#include <QKeyEvent>

#include <algorithm>

namespace tolvane {

namespace {

int minuteOf(QTime time)
{
    return time.hour() * 60 + time.minute();
}

} // namespace

TimeOfDayEdit::TimeOfDayEdit(QWidget *parent) : QTimeEdit(parent)
{
    // Qt announces a changed time as a date and time, which screen readers cannot read as a number.
    connect(this, &QTimeEdit::timeChanged, this, [this] {
        if (QAccessible::isActive()) {
            QAccessibleValueChangeEvent changed(this, minuteOfDay());
            QAccessible::updateAccessibility(&changed);
        }
    });
}

int TimeOfDayEdit::minuteOfDay() const
{
    return minuteOf(time());
}

void TimeOfDayEdit::setMinuteOfDay(int minute)
{
    // Clamped before it is split: 1500 in a field that ends at 23:59 becomes 1439, so hour 23 and
    // minute 59.
    const int kept = std::clamp(minute, minimumMinute(), maximumMinute());
    setTime(QTime(kept / 60, kept % 60));
}

int TimeOfDayEdit::minimumMinute() const
{
    return minuteOf(minimumTime());
}

bool TimeOfDayEdit::focusNextPrevChild(bool next)
{
    // Past QDateTimeEdit's own, which moves between the sections first.
    return QAbstractSpinBox::focusNextPrevChild(next);
}

void TimeOfDayEdit::keyPressEvent(QKeyEvent *event)
{
    const int step = event->key() == Qt::Key_Right ? 1 : event->key() == Qt::Key_Left ? -1 : 0;
    const int next = currentSectionIndex() + step;
    // Keypad arrows carry KeypadModifier, so it is masked out. With Shift or Ctrl held, or past
    // either end (Left at index 0 gives -1), QTimeEdit handles the key.
    if (step != 0 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && next >= 0 &&
        next < sectionCount()) {
        setSelectedSection(sectionAt(next));
        event->accept();
        return;
    }
    QTimeEdit::keyPressEvent(event);
}

int TimeOfDayEdit::maximumMinute() const
{
    return minuteOf(maximumTime());
}

} // namespace tolvane
