// Installs the crash handler with the marker path given as the first argument, then crashes with
// SIGSEGV, as a program with a fault would.
#include "platform/storage/CrashMarker.h"

#include <QString>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("usage: crash_probe <marker path>\n", stderr);
        return 2;
    }
    if (!tolvane::CrashMarker::install(QString::fromLocal8Bit(argv[1]),
                                       QStringLiteral("app.tolvane.Tolvane@9.9.9+99")))
        return 3;
    // raise() rather than a null write: the sanitizer build would stop a null write by itself.
    std::raise(SIGSEGV);
    return 0;
}
