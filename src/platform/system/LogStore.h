#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

namespace tolvane {

class Clock;

// The level a line is kept under in the system log, as the log reader reports it.
enum class SystemLogLevel { undefined, debug, info, notice, error, fault };

// "undef", "debug", "info", "notice", "error", "fault".
QString systemLogLevelName(SystemLogLevel level);

// The process's own system log, kept in memory so the diagnostics export can read recent lines back.
// The lines live in one ring of bytes (UTF-8 text behind a small fixed header) whose size is fixed,
// so what the log holds never grows past it however long the program runs; it is bounded in entry
// count and age as well, and the oldest entries go first. A line longer than a quarter of the ring is
// cut at a character boundary. Safe to use from any thread.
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
    // Room for the 2,000 lines of the last 15 minutes that the feedback form and the activity log
    // read, at up to 500 bytes a line, and for several hours of a program polling once a minute.
    static constexpr qsizetype kDefaultMaxBytes = 1024 * 1024;
    // What each kept line costs besides its UTF-8 text (rounded up to whole 8-byte words).
    static constexpr qsizetype kEntryOverheadBytes = 16;

    explicit LogStore(Clock &clock, qsizetype maxEntries = kDefaultMaxEntries,
                      std::chrono::seconds maxAge = kDefaultMaxAge, qsizetype maxBytes = kDefaultMaxBytes);
    ~LogStore();
    LogStore(const LogStore &) = delete;
    LogStore &operator=(const LogStore &) = delete;

    // The store every system logger of the process writes to.
    static LogStore &shared();

    void append(const QString &subsystem, const QString &category, SystemLogLevel level,
                const QString &message);

    // The kept entries dated at or after `since` (all when invalid), oldest first.
    QList<Entry> entries(const QDateTime &since = {}) const;

    // The ring's bytes taken by kept entries (never more than the byte cap).
    qsizetype heldBytes() const;

private:
    struct Header;
    Header headerAt(qsizetype offset) const;
    void dropOldest() const;
    void dropExpired(qint64 nowMs) const;
    quint16 nameIndex(const QString &subsystem, const QString &category);

    Clock &m_clock;
    const qsizetype m_maxEntries;
    const std::chrono::seconds m_maxAge;
    const qsizetype m_capacity;
    mutable std::mutex m_mutex;
    // Allocated on the first line; pages the kernel has not handed out yet cost nothing.
    std::unique_ptr<std::byte[]> m_ring;
    // Kept entries lie in [m_head, m_tail), or, once the writing has wrapped to the front, in
    // [m_head, m_wrapEnd) followed by [0, m_tail).
    mutable qsizetype m_head = 0;
    mutable qsizetype m_tail = 0;
    mutable qsizetype m_wrapEnd = 0;
    mutable bool m_wrapped = false;
    mutable qsizetype m_count = 0;
    mutable qsizetype m_used = 0;
    // The (subsystem, category) pairs the lines name, each kept once: a handful per program.
    QList<std::pair<QString, QString>> m_names;
};

} // namespace tolvane
