/*
 * Converts poll triggers to their log texts and back through one shared table, so both directions
 * agree as long as each trigger and each text appears once.
 */
#include "engine/PollTrigger.h"

#include <array>
#include <utility>

namespace tolvane {

namespace {

constexpr std::array<std::pair<PollTrigger, const char16_t *>, 7> kRawValues{{
    {PollTrigger::started, u"started"},
    {PollTrigger::scheduled, u"scheduled"},
    {PollTrigger::manual, u"manual"},
    {PollTrigger::wake, u"wake"},
    {PollTrigger::screensWake, u"screens_wake"},
    {PollTrigger::directionChanged, u"direction_changed"},
    {PollTrigger::settingsChanged, u"settings_changed"},
}};

} // namespace

QString rawValue(PollTrigger trigger)
{
    for (const auto &[value, text] : kRawValues) {
        if (value == trigger)
            return QString::fromUtf16(text);
    }
    return {};
}

// The match is exact and case-sensitive: "screens_wake" gives a trigger, while "Screens_Wake"
// gives none.
std::optional<PollTrigger> pollTriggerFromRawValue(QStringView text)
{
    for (const auto &[value, raw] : kRawValues) {
        if (text == QStringView(raw))
            return value;
    }
    return std::nullopt;
}

} // namespace tolvane
