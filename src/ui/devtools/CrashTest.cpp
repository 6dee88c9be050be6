#include "ui/devtools/CrashTest.h"

#include "logging/DiagnosticsService.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace tolvane {

namespace {

const QString kLogPrefix = QStringLiteral("developer crash test: ");
// What a fatal run-time error says on its way out, as the standard error stream shows it.
constexpr char kTrapMessage[] = "Fatal error: developer crash test\n";

[[noreturn]] void endWith(CrashTestKind kind)
{
    switch (kind) {
    case CrashTestKind::trap:
        (void)!::write(STDERR_FILENO, kTrapMessage, sizeof kTrapMessage - 1);
        __builtin_trap();
    case CrashTestKind::badAccess:
        // Raised rather than caused: a real invalid access would be stopped by the sanitizer build,
        // and the crash handler records the signal either way.
        std::raise(SIGSEGV);
        break;
    }
    // Only when the signal was ignored: still an abnormal end.
    std::abort();
}

} // namespace

QList<CrashTestKind> crashTestKinds()
{
    return {CrashTestKind::trap, CrashTestKind::badAccess};
}

QString crashTestTitle(CrashTestKind kind)
{
    switch (kind) {
    case CrashTestKind::trap:
        return QStringLiteral("Runtime trap");
    case CrashTestKind::badAccess:
        return QStringLiteral("Bad access");
    }
    return {};
}

QString crashTestLogMessage(CrashTestKind kind)
{
    return kLogPrefix + crashTestTitle(kind).toLower();
}

int crashTestSignal(CrashTestKind kind)
{
    return kind == CrashTestKind::trap ? SIGILL : SIGSEGV;
}

void runCrashTest(CrashTestKind kind)
{
    DiagnosticsService::shared().log(crashTestLogMessage(kind), LogLevel::warning, LogCategory::lifecycle);
    endWith(kind);
}

} // namespace tolvane
