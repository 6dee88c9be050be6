/*
 * Keeps recent log lines in a byte ring of fixed size, each as a header followed by its UTF-8
 * text, padded to whole words. Appending evicts records from the oldest end until age, count and
 * space allow the new one; reading walks the same records from oldest to newest. Subsystem and
 * category pairs sit in a side table, and a header carries only an index into it. The helpers that
 * touch the ring take no lock, so their callers must hold the mutex.
 */
#include "platform/system/LogStore.h"

#include "platform/system/Clock.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tolvane {

namespace {

constexpr qsizetype kWord = 8;
constexpr quint16 kNoName = 0xffff;

constexpr qsizetype roundedUp(qsizetype bytes)
{
    return (bytes + kWord - 1) / kWord * kWord;
}

} // namespace

// What precedes each line's text in the ring.
struct LogStore::Header {
    qint64 dateMs;
    quint32 textBytes;
    quint16 name;
    quint8 level;
    quint8 unused;

    // The distance to the next record: a 13-byte text takes 16 bytes of header and 16 of padded
    // text, 32 in all.
    qsizetype recordBytes() const { return kEntryOverheadBytes + roundedUp(qsizetype(textBytes)); }
};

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

LogStore::LogStore(Clock &clock, qsizetype maxEntries, std::chrono::seconds maxAge, qsizetype maxBytes)
    : m_clock(clock), m_maxEntries(std::max<qsizetype>(maxEntries, 0)), m_maxAge(maxAge),
      // Whole words, and room for at least a few short lines.
      m_capacity(std::max<qsizetype>(maxBytes, 4 * kWord * kWord) / kWord * kWord)
{}

LogStore::~LogStore() = default;

LogStore &LogStore::shared()
{
    // Never destroyed: loggers may still write while other statics are torn down at exit.
    static LogStore *const store = new LogStore(Clock::system());
    return *store;
}

LogStore::Header LogStore::headerAt(qsizetype offset) const
{
    static_assert(sizeof(Header) == kEntryOverheadBytes);
    Header header;
    std::memcpy(&header, m_ring.get() + offset, sizeof header);
    return header;
}

void LogStore::dropOldest() const
{
    const qsizetype size = headerAt(m_head).recordBytes();
    m_head += size;
    m_used -= size;
    --m_count;
    // The last record before the unused end is gone, so the oldest one left is at the front.
    if (m_wrapped && m_head == m_wrapEnd) {
        m_head = 0;
        m_wrapped = false;
    }
    if (m_count == 0) {
        m_head = m_tail = m_wrapEnd = 0;
        m_wrapped = false;
    }
}

void LogStore::dropExpired(qint64 nowMs) const
{
    const qint64 oldestKept = nowMs - qint64(m_maxAge.count()) * 1000;
    // Stops at the first record young enough. If the clock was set back, older-dated records
    // behind a later-dated one stay until that one goes.
    while (m_count > 0 && headerAt(m_head).dateMs < oldestKept)
        dropOldest();
}

quint16 LogStore::nameIndex(const QString &subsystem, const QString &category)
{
    for (qsizetype i = m_names.size() - 1; i >= 0; --i) {
        if (m_names.at(i).second == category && m_names.at(i).first == subsystem)
            return quint16(i);
    }
    // Index 0xffff is kept to mean "no name", so once the table is full, lines with a new pair are
    // stored without names.
    if (m_names.size() >= kNoName)
        return kNoName;
    m_names.append({subsystem, category});
    return quint16(m_names.size() - 1);
}

void LogStore::append(const QString &subsystem, const QString &category, SystemLogLevel level,
                      const QString &message)
{
    // Keep whole milliseconds only, as the reader shows them.
    const qint64 nowMs = m_clock.now().toMSecsSinceEpoch();
    QByteArray text = message.toUtf8();
    // Limits one line to about a quarter of the ring, so it fits once enough old records are
    // dropped.
    const qsizetype maxText = m_capacity / 4 - kEntryOverheadBytes;
    if (text.size() > maxText) {
        // With a limit of 48 and a three-byte character at bytes 47 to 49, the cut moves back to
        // 47.
        qsizetype cut = maxText;
        // Back to the start of the character that would be split.
        while (cut > 0 && (quint8(text.at(cut)) & 0xc0) == 0x80)
            --cut;
        text.truncate(cut);
    }

    std::lock_guard lock(m_mutex);
    dropExpired(nowMs);
    // Must come before the loop below, which would otherwise drop from an empty ring.
    if (m_maxEntries == 0)
        return;
    while (m_count >= m_maxEntries)
        dropOldest();
    if (!m_ring)
        m_ring.reset(new std::byte[size_t(m_capacity)]);

    const Header header{nowMs, quint32(text.size()), nameIndex(subsystem, category), quint8(level), 0};
    const qsizetype size = header.recordBytes();
    // With capacity 256, tail 240, head 64 and a 32-byte record, 272 is too far: the end is marked
    // at 240, the tail returns to 0, and the record fits below the head.
    for (;;) {
        if (!m_wrapped) {
            if (m_tail + size <= m_capacity)
                break;
            // No room before the end: the rest of the ring is left unused and writing goes on at
            // the front, over the oldest entries.
            m_wrapEnd = m_tail;
            m_wrapped = true;
            m_tail = 0;
            continue;
        }
        if (m_tail + size <= m_head)
            break;
        dropOldest();
        // An emptied ring starts over at the front, unwrapped.
    }
    std::memcpy(m_ring.get() + m_tail, &header, sizeof header);
    std::memcpy(m_ring.get() + m_tail + kEntryOverheadBytes, text.constData(), size_t(text.size()));
    m_tail += size;
    m_used += size;
    ++m_count;
}

QList<LogStore::Entry> LogStore::entries(const QDateTime &since) const
{
    const qint64 nowMs = m_clock.now().toMSecsSinceEpoch();
    const qint64 sinceMs = since.isValid() ? since.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    std::lock_guard lock(m_mutex);
    dropExpired(nowMs);
    QList<Entry> result;
    qsizetype offset = m_head;
    for (qsizetype i = 0; i < m_count; ++i) {
        // Bytes from here to the end of the ring hold no record.
        if (m_wrapped && offset == m_wrapEnd)
            offset = 0;
        const Header header = headerAt(offset);
        if (header.dateMs >= sinceMs) {
            // False for the "no name" index too, since the table never grows past it.
            const bool named = header.name < m_names.size();
            result.append(Entry{
                QDateTime::fromMSecsSinceEpoch(header.dateMs, Qt::UTC),
                named ? m_names.at(header.name).first : QString(),
                named ? m_names.at(header.name).second : QString(),
                SystemLogLevel(header.level),
                QString::fromUtf8(reinterpret_cast<const char *>(m_ring.get() + offset + kEntryOverheadBytes),
                                  qsizetype(header.textBytes)),
            });
        }
        offset += header.recordBytes();
    }
    return result;
}

// Counts headers and padding but not the gap left by wrapping, and includes expired records not
// yet dropped.
qsizetype LogStore::heldBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_used;
}

} // namespace tolvane
