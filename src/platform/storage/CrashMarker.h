#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace tolvane {

// Crash reporting reduced to what is safe inside a fatal-signal handler: the handler only writes a
// small marker file (open, write, close) and lets the signal take its course. The marker is read
// back at a later start and reported from there.
namespace CrashMarker {

// What a marker says about the crash.
struct Report {
    int signal = 0;
    // When the crash happened; absent when the marker did not say.
    std::optional<QDateTime> crashedAt;
    // The release identifier of the program that crashed.
    QString release;

    friend bool operator==(const Report &, const Report &) = default;
};

// Where the marker is kept by default: "$XDG_CACHE_HOME/app.tolvane.Tolvane/crash-marker".
QString defaultPath();

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT (replacing an earlier
// installation). `path` and `release` are copied now, so the handler never allocates. False when the
// path is too long to keep.
bool install(const QString &path, const QString &release);
// Puts the handlers back that were in place before install(); does nothing when not installed.
void uninstall();
bool isInstalled();

// Reads the marker at `path` without removing it; none when there is no readable marker.
std::optional<Report> read(const QString &path);
// Removes the marker; true when none is left.
bool remove(const QString &path);

} // namespace CrashMarker
} // namespace tolvane
