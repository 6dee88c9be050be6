#pragma once

#include <QList>
#include <QString>

namespace tolvane {

// The two ways the developer pane can end the program on purpose, to check that crash reports are
// collected and sent.
enum class CrashTestKind {
    // A run-time trap (a trap instruction): the process ends with SIGILL.
    trap,
    // Reported as a bad memory access: the process ends with SIGSEGV.
    badAccess,
};

// Both kinds in the order of their buttons.
QList<CrashTestKind> crashTestKinds();
// The button's title.
QString crashTestTitle(CrashTestKind kind);
// The line logged before the end: "developer crash test: " and the title in lower case.
QString crashTestLogMessage(CrashTestKind kind);
// The signal the process ends with.
int crashTestSignal(CrashTestKind kind);

// Logs the kind's line (warning, lifecycle) and ends the process at once with its signal. Nothing
// else runs after the log line: no settings flush, no termination notice.
[[noreturn]] void runCrashTest(CrashTestKind kind);

} // namespace tolvane
