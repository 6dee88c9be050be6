#include "ui/popover/QuickSettingsPresenter.h"

#include "ui/kit/Palette.h"

namespace tolvane {

QList<QuickSettingsEntry> presentQuickSettings(CommuteDirection direction,
                                               std::optional<CommuteDirection> directionOverride,
                                               bool feedbackAvailable)
{
    const AdaptiveColor secondary = Palette::secondaryLabel();
    QList<QuickSettingsEntry> entries;
    entries.append({QuickSettingsItem::direction, QStringLiteral("arrow.triangle.swap"),
                    direction == CommuteDirection::toHome ? QStringLiteral("Switch to Work")
                                                          : QStringLiteral("Switch to Home"),
                    Palette::blue(), false, true, true});
    if (directionOverride) {
        entries.append({QuickSettingsItem::automaticDirection, QStringLiteral("location"),
                        QStringLiteral("Auto-detect direction"), Palette::green(), true, false, true});
    }
    entries.append({QuickSettingsItem::refresh, QStringLiteral("arrow.clockwise"),
                    QStringLiteral("Refresh Now"), Palette::blue(), false, true, true});
    entries.append({QuickSettingsItem::preferences, QStringLiteral("gearshape.2"),
                    QStringLiteral("Settings\u2026"), secondary, false, true, true});
    // No command that could only fail.
    if (feedbackAvailable) {
        entries.append({QuickSettingsItem::feedback, QStringLiteral("exclamationmark.bubble"),
                        QStringLiteral("Send Feedback\u2026"), secondary, false, false, true});
    }
    entries.append({QuickSettingsItem::quit, QStringLiteral("xmark.circle"), QStringLiteral("Quit Tolvane"),
                    secondary, true, true, false});
    return entries;
}

} // namespace tolvane
