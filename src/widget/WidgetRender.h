#pragma once

#include "ui/kit/ColorScheme.h"
#include "widget/CommuteEntry.h"
#include "widget/views/WidgetFamily.h"

#include <QImage>

#include <optional>

namespace tolvane {

// Scripts and tests draw the widget offscreen at this device pixel ratio.
inline constexpr double kWidgetRenderScale = 2.0;

// One entry drawn as the placed widget of `family` would show it, corners transparent, at
// `devicePixelRatio` (the image is the family's size times it). `scheme` none follows the desktop.
QImage renderCommuteWidget(WidgetFamily family, const CommuteEntry &entry,
                           std::optional<ColorScheme> scheme = std::nullopt,
                           double devicePixelRatio = kWidgetRenderScale);

} // namespace tolvane
