#pragma once

#include "platform/async/Error.h"

#include <QString>
#include <QStringList>

#include <expected>

namespace tolvane {

class BundleInfo;
class Clock;
class LogStore;
class SettingsStore;

// Turns the program's own recent diagnostic lines and a redacted view of its settings into text a
// user can hand over with a problem report: a recent-log text (clipboard, feedback form) and a
// diagnostics bundle folder. Every line is scrubbed again on the way out. Stateless.
namespace DiagnosticsExporter {

inline constexpr const char *kErrorDomain = "DiagnosticsExportErrorDomain";
enum ErrorCode {
    // Something other than an earlier diagnostics bundle is at the chosen place.
    targetInUse = 1,
    // The folder or one of its files could not be written, or the bundle not moved into place.
    writeFailed = 2,
};

inline const QString kLogFileName = QStringLiteral("diagnostics.log");
inline const QString kEnvironmentFileName = QStringLiteral("environment.txt");
inline const QString kSettingsFileName = QStringLiteral("settings.json");
inline const QString kReadmeFileName = QStringLiteral("README.txt");

// What the bundle's "diagnostics.log" covers.
inline constexpr double kBundleLogSeconds = 86'400;
inline constexpr int kBundleLogMaxLines = 20'000;

// The eight-line header: program, version, identifier, system, architecture, locale, time zone and
// the session's uptime.
QString environmentHeader(const BundleInfo &bundle);
QString environmentHeader();

// The program's own lines of the last `duration` seconds, oldest first, at most `maxLines` of them:
// "[<UTC date with milliseconds>] [<category>] [<level>] <scrubbed message>".
QStringList fetchEntries(double duration, int maxLines, const LogStore &store, Clock &clock);

// The header, a blank line and the recent lines; cut to `maxBytes` user-perceived characters with
// "\n… [truncated]" when its UTF-8 form is longer than `maxBytes` bytes.
QString fetchRecentLog(double duration, int maxLines, qint64 maxBytes, const LogStore &store, Clock &clock);
QString fetchRecentLog(double duration, int maxLines, qint64 maxBytes);

// The settings without addresses, coordinates, keys or free text: pretty-printed JSON, sorted keys.
QString redactedSettingsJSON(const SettingsStore &settings);

// The fixed "README.txt" of the bundle.
QString readmeText();

// Writes the four files into a new folder at `folder`. The bundle is assembled beside the target and
// moved into place, so a failure leaves whatever was there untouched. An existing item at `folder` is
// replaced only when it is an earlier diagnostics bundle; symbolic links are never followed.
std::expected<void, Error> writeBundle(const QString &folder, const SettingsStore &settings,
                                       const LogStore &store, Clock &clock);
std::expected<void, Error> writeBundle(const QString &folder, const SettingsStore &settings);

} // namespace DiagnosticsExporter

} // namespace tolvane
