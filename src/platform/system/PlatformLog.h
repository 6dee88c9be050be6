#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <utility>

namespace tolvane {

// One diagnostic line from a platform stand-in. The stand-ins sit below the diagnostics service, so
// they hand their few lines to a sink that the diagnostics service installs; every metadata value is
// public (never a secret, a path or a user value).
struct PlatformLogLine {
    enum class Level { info, notice, error };
    Level level = Level::info;
    QString category;
    QString message;
    QList<std::pair<QString, QString>> metadata;

    friend bool operator==(const PlatformLogLine &, const PlatformLogLine &) = default;
};

using PlatformLogSink = std::function<void(const PlatformLogLine &)>;

// Installs the sink (an empty function removes it). Lines written while no sink was installed are
// kept (a few dozen at most) and handed to the new sink at once, in order.
void setPlatformLogSink(PlatformLogSink sink);

// Hands `line` to the sink; safe from any thread.
void platformLog(PlatformLogLine line);

} // namespace tolvane
