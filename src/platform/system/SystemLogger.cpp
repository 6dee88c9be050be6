#include "platform/system/SystemLogger.h"

#include <QMessageLogger>

namespace tolvane {

SystemLogger::SystemLogger(const QString &subsystem, const QString &category, LogStore &store)
    : m_subsystem(subsystem), m_category(category), m_name((subsystem + u'.' + category).toUtf8()),
      m_loggingCategory(m_name.constData(), QtInfoMsg), m_store(store)
{}

bool SystemLogger::isEnabled(SystemLogLevel level) const
{
    switch (level) {
    case SystemLogLevel::undefined:
    case SystemLogLevel::debug:
        return m_loggingCategory.isDebugEnabled();
    case SystemLogLevel::info:
    case SystemLogLevel::notice:
        return m_loggingCategory.isInfoEnabled();
    case SystemLogLevel::error:
        return m_loggingCategory.isWarningEnabled();
    case SystemLogLevel::fault:
        return m_loggingCategory.isCriticalEnabled();
    }
    return false;
}

void SystemLogger::write(SystemLogLevel level, const QString &line) const
{
    if (!isEnabled(level))
        return;
    m_store.append(m_subsystem, m_category, level, line);
    const QMessageLogger logger;
    switch (level) {
    case SystemLogLevel::undefined:
    case SystemLogLevel::debug:
        logger.debug(m_loggingCategory).noquote() << line;
        break;
    case SystemLogLevel::info:
    case SystemLogLevel::notice:
        logger.info(m_loggingCategory).noquote() << line;
        break;
    case SystemLogLevel::error:
        logger.warning(m_loggingCategory).noquote() << line;
        break;
    case SystemLogLevel::fault:
        // Not qFatal: a fault is a line like any other and must never end the program.
        logger.critical(m_loggingCategory).noquote() << line;
        break;
    }
}

} // namespace tolvane
