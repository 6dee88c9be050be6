#pragma once

#include "model/TrafficMood.h"
#include "ui/kit/ColorScheme.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

// How the pulse dot of a mood looks: the dot in the mood's accent, a glow around it, and the
// whole dot's opacity.
struct PulseDotStyle {
    QColor color;
    double glowOpacity = 0;
    double glowRadius = 0;
    double dotOpacity = 1;

    friend bool operator==(const PulseDotStyle &, const PulseDotStyle &) = default;
};

PulseDotStyle pulseDotStyle(TrafficMood mood);

// "· +7 min", "· +1h 15m", "· 5 min ahead"; none for a delay from -2 to 0 minutes.
std::optional<QString> moodBadgeDelayText(int delayMinutes);

// Everything the mood badge draws.
struct MoodBadgeModel {
    TrafficMood mood = TrafficMood::unknown;
    QString phrase;
    std::optional<QString> delayText;
    // Empty when there is no explanation: no tooltip.
    QString toolTip;
    double textPoints = 0;
    QColor textColor;
    QColor fillColor;
    QColor borderColor;

    friend bool operator==(const MoodBadgeModel &, const MoodBadgeModel &) = default;
};

MoodBadgeModel presentMoodBadge(TrafficMood mood, const QString &phrase, int delayMinutes,
                                const std::optional<QString> &explanation, ColorScheme scheme,
                                double fontScale);

// The badge's text lines when its text must fit `textWidth` in `font`: none while the phrase and the
// delay fit on one line (drawn side by side); otherwise the phrase broken at its spaces, then the
// delay on a line of its own without its leading dot. A word longer than the width stands alone.
std::optional<QStringList> moodBadgeLines(const QString &phrase, const std::optional<QString> &delayText,
                                          const QFont &font, double textWidth);

namespace MoodBadgeMetrics {
inline constexpr double dotSize = 10;
inline constexpr double spacing = 8;
inline constexpr double horizontalPadding = 14;
inline constexpr double verticalPadding = 6;
inline constexpr double textPoints = 12;
inline constexpr double borderWidth = 1;
} // namespace MoodBadgeMetrics

} // namespace tolvane
