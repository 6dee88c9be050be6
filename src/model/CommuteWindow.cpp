#include "model/CommuteWindow.h"

#include "model/IsoDate.h"

namespace tolvane {

namespace {
const QLatin1String kSlotKey("slot");
const QLatin1String kStartKey("start");
const QLatin1String kEndKey("end");

Decoded<QDateTime> readDate(const QJsonObject &object, QLatin1String key)
{
    const Decoded<QString> text = json::readString(object, key);
    if (!text)
        return std::unexpected(text.error());
    if (const std::optional<QDateTime> instant = parseIsoDate(*text))
        return *instant;
    return std::unexpected(DecodingError{key, QStringLiteral("expected a date of the form YYYY-MM-DDTHH:MM:SSZ")});
}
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
    const Decoded<QDateTime> start = readDate(object, kStartKey);
    if (!start)
        return std::unexpected(start.error());
    const Decoded<QDateTime> end = readDate(object, kEndKey);
    if (!end)
        return std::unexpected(end.error());
    return CommuteWindow{*slot, *start, *end};
}

} // namespace tolvane
