/*
 * Maps a diagnostic level to its breadcrumb name and to the system log's level; values outside the
 * enumeration fall back to "info" and notice.
 */
#include "logging/LogLevel.h"

namespace tolvane {

QString logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::debug:
        return QStringLiteral("debug");
    case LogLevel::info:
        return QStringLiteral("info");
    case LogLevel::notice:
        return QStringLiteral("notice");
    case LogLevel::warning:
        return QStringLiteral("warning");
    case LogLevel::error:
        return QStringLiteral("error");
    }
    return QStringLiteral("info");
}

SystemLogLevel systemLogLevel(LogLevel level)
{
    switch (level) {
    case LogLevel::debug:
        return SystemLogLevel::debug;
    case LogLevel::info:
    case LogLevel::notice:
        return SystemLogLevel::notice;
    // Warning and error each move one step up, to error and fault, so they stay distinct in the
    // system log.
    case LogLevel::warning:
        return SystemLogLevel::error;
    case LogLevel::error:
        return SystemLogLevel::fault;
    }
    return SystemLogLevel::notice;
}

} // namespace tolvane
