#include "ui/kit/CaptureScene.h"

#include "model/DevClock.h"
#include "model/LocalTime.h"

#include <QCoreApplication>
#include <QFile>

#include <mutex>

namespace tolvane::CaptureScene {

namespace {
const QTime kPinnedTime(8, 15, 0);
} // namespace

bool isCaptureFlagIn(const QStringList &arguments)
{
    return arguments.contains(kCaptureHeroFlag, Qt::CaseSensitive);
}

QStringList rawLaunchArguments()
{
    // The kernel's copy of argv: QApplication edits the process's own array in place.
    QFile file(QStringLiteral("/proc/self/cmdline"));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArrayList parts = file.readAll().split('\0');
        QStringList arguments;
        // The list ends with the terminator of the last argument: one empty entry too many.
        for (qsizetype i = 1; i + 1 < parts.size(); ++i)
            arguments.append(QString::fromLocal8Bit(parts[i]));
        return arguments;
    }
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    return arguments;
}

bool isActive()
{
    static std::once_flag once;
    static bool active = false;
    std::call_once(once, [] { active = isCaptureFlagIn(rawLaunchArguments()); });
    return active;
}

QDateTime pinnedInstant(const QDateTime &now, const QTimeZone &zone)
{
    return makeLocalDateTime(toZone(now, zone).date(), kPinnedTime, zone);
}

void pinClock()
{
    const QDateTime instant = pinnedInstant(QDateTime::currentDateTimeUtc(), systemTimeZone());
    DevClock::setOverride(instant.isValid() ? std::optional<QDateTime>(instant) : std::nullopt);
}

} // namespace tolvane::CaptureScene
