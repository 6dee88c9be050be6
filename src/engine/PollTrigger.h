#pragma once

#include <QString>

#include <optional>

namespace tolvane {

// Why a poll runs; the raw text is what logs and breadcrumbs carry as "trigger".
enum class PollTrigger { started, scheduled, manual, wake, screensWake, directionChanged, settingsChanged };

QString rawValue(PollTrigger trigger);
std::optional<PollTrigger> pollTriggerFromRawValue(QStringView text);

} // namespace tolvane
