#pragma once

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

namespace tolvane {

// Tells every view whether the program stages itself for a marketing capture and pins the clock
// the views' time texts read, so captures taken at any hour show the same morning.
namespace CaptureScene {

inline const QString kCaptureHeroFlag = QStringLiteral("--capture-hero");

// Capture mode: one of the process's own launch arguments is exactly "--capture-hero" (whole
// argument, letter case as written, anywhere in the list). Read from the raw command line, before
// any toolkit took its options out; computed once, then fixed for the run. Safe from any thread.
bool isActive();
// The rule of isActive() over a list of arguments.
bool isCaptureFlagIn(const QStringList &arguments);
// The process's arguments as it was started, without the program name.
QStringList rawLaunchArguments();

// Pins DevClock to today at 08:15:00 local time (always overwriting an earlier pin).
void pinClock();
// The pinned instant for `now` in `zone`: 08:15:00 of now's calendar day there; when the clock
// skips 08:15 that day the first time that exists after the gap, when it repeats it the first
// occurrence. Invalid when the day has no such time.
QDateTime pinnedInstant(const QDateTime &now, const QTimeZone &zone);

} // namespace CaptureScene
} // namespace tolvane
