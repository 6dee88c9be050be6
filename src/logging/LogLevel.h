#pragma once

#include "platform/system/LogStore.h"

#include <QString>

namespace tolvane {

// How important a diagnostic line is. The order is the declaration order only.
enum class LogLevel { debug, info, notice, warning, error };

// "debug", "info", "notice", "warning", "error": the level as breadcrumbs carry it.
QString logLevelName(LogLevel level);

// The system-log level a line of this level is written with: info and notice are both the log's
// default type, which the reader reports as notice.
SystemLogLevel systemLogLevel(LogLevel level);

} // namespace tolvane
