/*
 * Converts a commute window to and from its JSON object. Reading stops at the first field that
 * fails, in the order slot, start, end, and returns that field's error.
 */
#include "model/CommuteWindow.h"

#include "model/IsoDate.h"

namespace tolvane {

namespace {
// The history codec writes windows with its own copies of these keys, so a change here has to be
// made there too.
const QLatin1String kSlotKey("slot");
const QLatin1String kStartKey("start");
const QLatin1String kEndKey("end");
} // namespace

QJsonObject CommuteWindow::toJson() const
{
    return QJsonObject{
        {kSlotKey, rawValue(slot)},
        {kStartKey, formatIsoDate(start)},
        {kEndKey, formatIsoDate(end)},
    };
}

Decoded<CommuteWindow> CommuteWindow::fromJson(const QJsonObject &object)
{
    const Decoded<CommuteWindowSlot> slot = json::readEnum<CommuteWindowSlot>(object, kSlotKey);
    if (!slot)
        return std::unexpected(slot.error());
    const Decoded<QDateTime> start = json::readDate(object, kStartKey);
    if (!start)
        return std::unexpected(start.error());
    const Decoded<QDateTime> end = json::readDate(object, kEndKey);
    if (!end)
        return std::unexpected(end.error());
    return CommuteWindow{*slot, *start, *end};
}

} // namespace tolvane
