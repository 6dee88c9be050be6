#pragma once

#include "model/TrafficMood.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane {

namespace DesignOverridesText {
inline const QString forceMood = QStringLiteral("Force mood");
inline const QString fontScale = QStringLiteral("Font scale");
} // namespace DesignOverridesText

// One choice of the "Force mood" picker: "Auto" forces nothing; `unknown` is never offered.
struct MoodOverrideOption {
    QString title;
    std::optional<TrafficMood> mood;
    friend bool operator==(const MoodOverrideOption &, const MoodOverrideOption &) = default;
};
QList<MoodOverrideOption> moodOverrideOptions();
// The picker's segment for an override; -1 for one it does not offer.
int moodOverrideIndex(const std::optional<TrafficMood> &mood);

// The font scale moves in tenths between half and double size.
inline constexpr int kFontScaleTenthsMin = 5;
inline constexpr int kFontScaleTenthsMax = 20;
// The nearest tenth within the range (halves away from zero): 1.26 becomes 1.3.
double steppedFontScale(double scale);
// The slider's position (in tenths) for a scale, and the scale a position stores.
int fontScaleTenths(double scale);
double fontScaleAtTenths(int tenths);
// One decimal and the multiplication sign: "1.3×".
QString fontScaleText(double scale);

} // namespace tolvane
