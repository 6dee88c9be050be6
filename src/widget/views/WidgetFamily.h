#pragma once

#include <QSizeF>
#include <QString>

#include <optional>

namespace tolvane {

// The three sizes a widget can be placed in.
enum class WidgetFamily { systemSmall, systemMedium, systemLarge };

// The outer size of a widget of `family`, in points (device-independent pixels): 170 x 170,
// 364 x 170 and 364 x 382, so two small widgets and their gap line up with a medium one.
QSizeF widgetFamilySize(WidgetFamily family);

// The inset between a widget's edge and its content on every side, in points.
inline constexpr double kWidgetContentMargin = 16;

// "small", "medium", "large": the names used on command lines and in the placement registry.
QString widgetFamilyName(WidgetFamily family);
std::optional<WidgetFamily> widgetFamilyFromName(const QString &name);

} // namespace tolvane
