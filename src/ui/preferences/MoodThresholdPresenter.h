#pragma once

#include "model/TrafficMood.h"

#include <QString>

#include <optional>

namespace tolvane {

// The rules of the mood-threshold sheet: what its sliders store, what its rows read and what the
// preview predicts. Pure; the sheet only applies them.

namespace MoodThresholdText {
inline const QString title = QStringLiteral("When to call it traffic");
inline const QString explainer =
    QStringLiteral("Mood compares today's drive to your baseline \u2014 both relatively (the ratio) and "
                   "absolutely (the floor). Anything under the floor stays green.");
inline const QString yellowLabel = QStringLiteral("Sluggish at");
inline const QString redLabel = QStringLiteral("Heavy at");
inline const QString floorLabel = QStringLiteral("Never before");
inline const QString floorHint = QStringLiteral("Stay green until at least this much time is lost");
inline const QString resetButton = QStringLiteral("Reset to Defaults");
inline const QString cancelButton = QStringLiteral("Cancel");
inline const QString doneButton = QStringLiteral("Done");
inline const QString previewDrive = QStringLiteral("A drive of");
inline const QString previewBaseline = QStringLiteral("against a baseline of");
inline const QString minutesUnit = QStringLiteral("min");
inline const QString clearName = QStringLiteral("Clear");
inline const QString moderateName = QStringLiteral("Sluggish");
inline const QString heavyName = QStringLiteral("Heavy");
} // namespace MoodThresholdText

// Which ratio a ratio row edits.
enum class MoodThreshold { yellow, red };

// The three tuned settings, as stored or as captured for a later restore.
struct MoodTuning {
    double yellow = 0;
    double red = 0;
    double floorMinutes = 0;
    friend bool operator==(const MoodTuning &, const MoodTuning &) = default;
};

// The preview's two fields, in minutes.
struct MoodPreviewMinutes {
    double current = 0;
    double baseline = 0;
    friend bool operator==(const MoodPreviewMinutes &, const MoodPreviewMinutes &) = default;
};

// A slider's integer range: ratios move in steps of 0.05 (a position is the ratio times 20), the
// floor in whole minutes.
struct MoodSliderRange {
    int minimum = 0;
    int maximum = 0;
};
inline constexpr double kRatioStep = 0.05;
inline constexpr int kRatioPositionsPerUnit = 20;
MoodSliderRange ratioSliderRange(MoodThreshold threshold);
MoodSliderRange floorSliderRange();
int ratioSliderPosition(double ratio);
int floorSliderPosition(double minutes);
double ratioAtSliderPosition(int position);

// `value` on the 0.05 grid, halves away from zero.
double snappedRatio(double value);
// What an edit of `threshold` to `proposed` stores: snapped, then kept at least 0.05 below the
// stored red (yellow) or above the stored yellow (red). The other ratio never moves.
double ratioAfterEdit(MoodThreshold threshold, double proposed, const MoodTuning &stored);
// What an edit of the floor stores: whole minutes, halves away from zero.
double floorAfterEdit(double proposedMinutes);

// "1.20×" in any locale.
QString ratioValueText(double ratio);
// "+5 min": the whole minutes, fraction dropped.
QString floorValueText(double minutes);

// The baseline the hints talk about: the stored to-work time, else the to-home time (each only
// when positive), else half an hour.
double explainerBaselineSeconds(std::optional<double> toWork, std::optional<double> toHome);
// "+6 min on a 30-min commute", or "on a 8-min commute" while less than a minute is added.
QString ratioHint(double ratio, double baselineSeconds);

// The preview's starting fields: the fastest route's drive time (rounded) against the baseline
// in force (fraction dropped), given in seconds; 45 against 35 without a route or with times that
// are not finite numbers.
MoodPreviewMinutes seededPreview(std::optional<double> routeTravelSeconds, double baselineSeconds);

// The mood the engine would give the preview's drive, with its name and detail
// ("+10 min · 1.29×"). None unless the baseline field is positive and both fields, and their
// difference in whole minutes, are usable numbers.
struct MoodPreviewResult {
    TrafficMood mood = TrafficMood::unknown;
    QString name;
    QString detail;
    friend bool operator==(const MoodPreviewResult &, const MoodPreviewResult &) = default;
};
std::optional<MoodPreviewResult> previewResult(const MoodPreviewMinutes &preview, const MoodTuning &tuning);

// One slider row as shown.
struct MoodThresholdRowModel {
    int sliderPosition = 0;
    QString valueText;
    QString hint;
    friend bool operator==(const MoodThresholdRowModel &, const MoodThresholdRowModel &) = default;
};

struct MoodThresholdSheetModel {
    MoodThresholdRowModel yellow;
    MoodThresholdRowModel red;
    MoodThresholdRowModel floor;
    std::optional<MoodPreviewResult> result;
    friend bool operator==(const MoodThresholdSheetModel &, const MoodThresholdSheetModel &) = default;
};

MoodThresholdSheetModel presentMoodThresholdSheet(const MoodTuning &tuning, std::optional<double> toWork,
                                                  std::optional<double> toHome,
                                                  const MoodPreviewMinutes &preview);

} // namespace tolvane
