/*
 * Converts log categories to their fixed texts and back. The reverse lookup compares against the
 * forward mapping, so the two cannot disagree, but a new category must also be added to
 * allLogCategories to be found.
 */
#include "logging/LogCategory.h"

namespace tolvane {

QString rawValue(LogCategory category)
{
    switch (category) {
    case LogCategory::lifecycle:
        return QStringLiteral("lifecycle");
    case LogCategory::permission:
        return QStringLiteral("permission");
    case LogCategory::network:
        return QStringLiteral("network");
    case LogCategory::polling:
        return QStringLiteral("polling");
    case LogCategory::direction:
        return QStringLiteral("direction");
    case LogCategory::update:
        return QStringLiteral("update");
    case LogCategory::settings:
        return QStringLiteral("settings");
    case LogCategory::ui:
        return QStringLiteral("ui");
    }
    return {};
}

std::optional<LogCategory> logCategoryFromRawValue(QStringView raw)
{
    // The comparison is exact, so "UI" finds nothing while "ui" does.
    for (LogCategory category : allLogCategories) {
        if (raw == rawValue(category))
            return category;
    }
    return std::nullopt;
}

} // namespace tolvane
