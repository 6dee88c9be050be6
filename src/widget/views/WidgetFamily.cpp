/*
 * Maps a widget family to its size and name, and finds a family again by comparing names.
 */
#include "widget/views/WidgetFamily.h"

namespace tolvane {

QSizeF widgetFamilySize(WidgetFamily family)
{
    switch (family) {
    case WidgetFamily::systemSmall:
        return {170, 170};
    case WidgetFamily::systemMedium:
        return {364, 170};
    case WidgetFamily::systemLarge:
        return {364, 382};
    }
    return {170, 170};
}

QString widgetFamilyName(WidgetFamily family)
{
    switch (family) {
    case WidgetFamily::systemSmall:
        return QStringLiteral("small");
    case WidgetFamily::systemMedium:
        return QStringLiteral("medium");
    case WidgetFamily::systemLarge:
        return QStringLiteral("large");
    }
    return QStringLiteral("medium");
}

// The match is exact and case-sensitive: "large" gives systemLarge, "Large" gives nullopt.
std::optional<WidgetFamily> widgetFamilyFromName(const QString &name)
{
    // A family missing from this list would have a name but could not be found by it.
    for (const WidgetFamily family :
         {WidgetFamily::systemSmall, WidgetFamily::systemMedium, WidgetFamily::systemLarge}) {
        if (widgetFamilyName(family) == name)
            return family;
    }
    return std::nullopt;
}

} // namespace tolvane
