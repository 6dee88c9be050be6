#pragma once

#include "model/CommuteDirection.h"
#include "ui/kit/ColorScheme.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane {

// The commands of the quick-settings menu, in menu order.
enum class QuickSettingsItem { direction, automaticDirection, refresh, preferences, feedback, quit };

// One command as drawn.
struct QuickSettingsEntry {
    QuickSettingsItem item = QuickSettingsItem::refresh;
    QString symbol;
    QString label;
    AdaptiveColor tint;
    // Quieter label: regular weight in the secondary colour.
    bool subtle = false;
    // A separator stands above it.
    bool separatorBefore = false;
    // Choosing it closes the menu (all but quitting).
    bool dismisses = true;

    friend bool operator==(const QuickSettingsEntry &, const QuickSettingsEntry &) = default;
};

// The commands present for the engine's current direction and override, in order. The direction
// command names the direction other than the shown one; "Auto-detect direction" is there only
// while an override is set; "Send Feedback…" only where the build can send feedback.
QList<QuickSettingsEntry> presentQuickSettings(CommuteDirection direction,
                                               std::optional<CommuteDirection> directionOverride,
                                               bool feedbackAvailable = true);

namespace QuickSettingsMetrics {
inline const QString title = QStringLiteral("Quick Settings");
inline constexpr double titlePoints = 13;
inline constexpr double titleBottomPadding = 4;
inline constexpr double padding = 14;
inline constexpr double spacing = 4;
inline constexpr double width = 220;
inline constexpr double symbolPoints = 12;
inline constexpr double symbolFrame = 16;
inline constexpr double labelPoints = 13;
inline constexpr double labelSpacing = 8;
inline constexpr double rowVerticalPadding = 5;
inline constexpr double rowHorizontalPadding = 6;
inline constexpr double cornerRadius = 4;
inline constexpr double separatorOpacity = 0.5;
} // namespace QuickSettingsMetrics

} // namespace tolvane
