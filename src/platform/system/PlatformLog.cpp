#include "platform/system/PlatformLog.h"

#include <QMutex>

namespace tolvane {

namespace {

constexpr qsizetype kMaxPendingLines = 64;

struct SinkState {
    QMutex mutex;
    PlatformLogSink sink;
    QList<PlatformLogLine> pending;
};

SinkState &state()
{
    static SinkState s;
    return s;
}

} // namespace

void setPlatformLogSink(PlatformLogSink sink)
{
    SinkState &s = state();
    QList<PlatformLogLine> pending;
    {
        QMutexLocker lock(&s.mutex);
        s.sink = sink;
        if (sink)
            pending.swap(s.pending);
    }
    for (const PlatformLogLine &line : std::as_const(pending))
        sink(line);
}

void platformLog(PlatformLogLine line)
{
    SinkState &s = state();
    PlatformLogSink sink;
    {
        QMutexLocker lock(&s.mutex);
        if (!s.sink) {
            if (s.pending.size() < kMaxPendingLines)
                s.pending.append(std::move(line));
            return;
        }
        sink = s.sink;
    }
    // Called outside the lock, so a sink may log again without deadlocking.
    sink(line);
}

} // namespace tolvane
