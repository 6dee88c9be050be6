#pragma once

// The process's peak resident memory, as the kernel counts it ("VmHWM" in /proc/self/status), for
// tests that bound what a hostile answer may cost.

#include <QByteArray>
#include <QFile>

#include <optional>

namespace tolvane::test {

// The "VmHWM" (or another) line of /proc/self/status, in bytes.
inline std::optional<qint64> procStatusBytes(const QByteArray &field = QByteArrayLiteral("VmHWM"))
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.startsWith(field + ':'))
            continue;
        const QList<QByteArray> parts = line.mid(field.size() + 1).simplified().split(' ');
        bool ok = false;
        const qint64 kib = parts.value(0).toLongLong(&ok);
        if (ok)
            return kib * 1024;
    }
    return std::nullopt;
}

// Lowers the peak to what the process holds now, where the kernel allows it, so that a later peak
// measures what came after. Returns the peak to measure growth from: the resident size after a
// reset, or the old peak where it could not be reset.
inline std::optional<qint64> restartPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly) && clear.write("5") == 1) {
        clear.close();
        return procStatusBytes(QByteArrayLiteral("VmHWM"));
    }
    return procStatusBytes(QByteArrayLiteral("VmHWM"));
}

} // namespace tolvane::test
