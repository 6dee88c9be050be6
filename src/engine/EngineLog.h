#pragma once

#include "logging/DiagnosticsService.h"

#include <QString>

#include <cmath>

namespace tolvane::engine_log {

// Small helpers the engine's log lines and signals share.

inline DiagnosticsService &diagnostics()
{
    return DiagnosticsService::shared();
}

inline LoggableValue pub(const QString &text)
{
    return LoggableValue::publicValue(text);
}

inline QString wholeText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    return QString::number(qint64(std::trunc(value)));
}

} // namespace tolvane::engine_log
