#include "ui/kit/TimeOfDayEdit.h"

#include <QAccessible>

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
    const int kept = std::clamp(minute, minimumMinute(), maximumMinute());
    setTime(QTime(kept / 60, kept % 60));
}

int TimeOfDayEdit::minimumMinute() const
{
    return minuteOf(minimumTime());
}

int TimeOfDayEdit::maximumMinute() const
{
    return minuteOf(maximumTime());
}

} // namespace tolvane
