#include "platform/system/LogStore.h"

#include "platform/system/Clock.h"

#include <algorithm>

namespace tolvane {

QString systemLogLevelName(SystemLogLevel level)
{
    switch (level) {
    case SystemLogLevel::undefined:
        return QStringLiteral("undef");
    case SystemLogLevel::debug:
        return QStringLiteral("debug");
    case SystemLogLevel::info:
        return QStringLiteral("info");
    case SystemLogLevel::notice:
        return QStringLiteral("notice");
    case SystemLogLevel::error:
        return QStringLiteral("error");
    case SystemLogLevel::fault:
        return QStringLiteral("fault");
    }
    return QStringLiteral("unknown");
}

LogStore::LogStore(Clock &clock, qsizetype maxEntries, std::chrono::seconds maxAge)
    : m_clock(clock), m_maxEntries(std::max<qsizetype>(maxEntries, 0)), m_maxAge(maxAge)
{}

LogStore &LogStore::shared()
{
    // Never destroyed: loggers may still write while other statics are torn down at exit.
    static LogStore *const store = new LogStore(Clock::system());
    return *store;
}

void LogStore::append(const QString &subsystem, const QString &category, SystemLogLevel level,
                      const QString &message)
{
    QDateTime now = m_clock.now().toUTC();
    // Keep whole milliseconds only, as the reader shows them.
    now = QDateTime::fromMSecsSinceEpoch(now.toMSecsSinceEpoch(), Qt::UTC);
    std::lock_guard lock(m_mutex);
    dropExpired(now);
    if (m_maxEntries == 0)
        return;
    while (qsizetype(m_entries.size()) >= m_maxEntries)
        m_entries.pop_front();
    m_entries.push_back(Entry{now, subsystem, category, level, message});
}

QList<LogStore::Entry> LogStore::entries(const QDateTime &since) const
{
    const QDateTime now = m_clock.now().toUTC();
    std::lock_guard lock(m_mutex);
    dropExpired(now);
    QList<Entry> result;
    for (const Entry &entry : m_entries) {
        if (!since.isValid() || entry.date >= since)
            result.append(entry);
    }
    return result;
}

void LogStore::dropExpired(const QDateTime &now) const
{
    const QDateTime oldestKept = now.addSecs(-m_maxAge.count());
    while (!m_entries.empty() && m_entries.front().date < oldestKept)
        m_entries.pop_front();
}

} // namespace tolvane
