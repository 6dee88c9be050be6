#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <deque>
#include <mutex>

namespace tolvane {

class Clock;

// The level a line is kept under in the system log, as the log reader reports it.
enum class SystemLogLevel { undefined, debug, info, notice, error, fault };

// "undef", "debug", "info", "notice", "error", "fault".
QString systemLogLevelName(SystemLogLevel level);

// The process's own system log, kept in memory so the diagnostics export can read recent lines back.
// Bounded in both entry count and age; the oldest entries go first. Safe to use from any thread.
class LogStore {
public:
    struct Entry {
        QDateTime date; // UTC, millisecond precision
        QString subsystem;
        QString category;
        SystemLogLevel level = SystemLogLevel::undefined;
        QString message;
    };

    static constexpr qsizetype kDefaultMaxEntries = 20'000;
    static constexpr std::chrono::seconds kDefaultMaxAge{24 * 60 * 60};

    explicit LogStore(Clock &clock, qsizetype maxEntries = kDefaultMaxEntries,
                      std::chrono::seconds maxAge = kDefaultMaxAge);

    // The store every system logger of the process writes to.
    static LogStore &shared();

    void append(const QString &subsystem, const QString &category, SystemLogLevel level,
                const QString &message);

    // The kept entries dated at or after `since` (all when invalid), oldest first.
    QList<Entry> entries(const QDateTime &since = {}) const;

private:
    void dropExpired(const QDateTime &now) const;

    Clock &m_clock;
    const qsizetype m_maxEntries;
    const std::chrono::seconds m_maxAge;
    mutable std::mutex m_mutex;
    mutable std::deque<Entry> m_entries;
};

} // namespace tolvane
