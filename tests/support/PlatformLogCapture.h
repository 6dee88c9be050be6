#pragma once

#include "platform/system/PlatformLog.h"

#include <QList>

#include <algorithm>

namespace tolvane::test {

// Collects the platform log lines written during its lifetime.
struct PlatformLogCapture {
    QList<PlatformLogLine> lines;
    PlatformLogCapture()
    {
        setPlatformLogSink([this](const PlatformLogLine &line) { lines.append(line); });
    }
    ~PlatformLogCapture() { setPlatformLogSink({}); }
    PlatformLogCapture(const PlatformLogCapture &) = delete;
    PlatformLogCapture &operator=(const PlatformLogCapture &) = delete;

    qsizetype count(const QString &message) const
    {
        return std::count_if(lines.cbegin(), lines.cend(),
                             [&](const PlatformLogLine &l) { return l.message == message; });
    }
    // The value of `key` in the first line with `message`; empty when there is none.
    QString value(const QString &message, const QString &key) const
    {
        for (const PlatformLogLine &line : lines) {
            if (line.message != message)
                continue;
            for (const auto &[k, v] : line.metadata) {
                if (k == key)
                    return v;
            }
        }
        return {};
    }
};

} // namespace tolvane::test
