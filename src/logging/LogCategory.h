#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace tolvane {

// The area a diagnostic line belongs to; its raw value names the system-log category.
enum class LogCategory { lifecycle, permission, network, polling, direction, update, settings, ui };

// Every category, in declaration order.
inline constexpr std::array<LogCategory, 8> allLogCategories{
    LogCategory::lifecycle, LogCategory::permission, LogCategory::network,  LogCategory::polling,
    LogCategory::direction, LogCategory::update,     LogCategory::settings, LogCategory::ui,
};

// "lifecycle", "permission", "network", "polling", "direction", "update", "settings", "ui".
QString rawValue(LogCategory category);

// The category with this raw value; none for any other text.
std::optional<LogCategory> logCategoryFromRawValue(QStringView raw);

} // namespace tolvane
