/*
 * Turns the stored mood thresholds and a trial drive into the numbers and text of a settings
 * sheet, and turns slider movements back into values fit to store. Nothing here keeps mutable
 * state: each function works from its arguments. Ratios travel as integer positions, twenty to the
 * unit, and return through ratioAtSliderPosition and ratioAfterEdit, which snaps them and keeps
 * yellow and red apart. presentMoodThresholdSheet makes the opposite trip, combining positions,
 * value texts, hints and the preview verdict into one model.
 */
#include "ui/preferences/MoodThresholdPresenter.h"

#include "model/DecimalText.h"
#include "model/DurationFormat.h"
#include "model/MoodExplanation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvane {

namespace {

const QString kTimesSign = QStringLiteral("\u00d7");
const QString kPlus = QStringLiteral("+");
const QString kMinutesSuffix = QStringLiteral(" min");
const QString kHintOn = QStringLiteral(" min on a ");
const QString kHintOnBare = QStringLiteral("on a ");
const QString kHintCommute = QStringLiteral("-min commute");
const QString kDetailSeparator = QStringLiteral(" \u00b7 ");

constexpr double kDefaultBaselineSeconds = 1800;
constexpr double kFallbackPreviewCurrent = 45;
constexpr double kFallbackPreviewBaseline = 35;

// A whole number that fits an int, or none (not a number, infinite or too large).
std::optional<int> wholeInt(double value)
{
    // Converting a double outside int's range is undefined behaviour, so the limits are tested
    // before the cast.
    if (!std::isfinite(value) || value > double(std::numeric_limits<int>::max()) ||
        value < double(std::numeric_limits<int>::min()))
        return std::nullopt;
    return int(value);
}

// Halves away from zero, as every rounding of these rows does; 0 for what is not a usable number.
qint64 roundedWhole(double value)
{
    const double rounded = std::round(value);
    // The cap of 9e15 lies just under 2^53, up to which a double holds each whole number exactly,
    // and far inside qint64.
    if (!std::isfinite(rounded) || std::fabs(rounded) > 9e15)
        return 0;
    return qint64(rounded);
}

int clampedInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

MoodSliderRange ratioSliderRange(MoodThreshold threshold)
{
    // 1.05 to 1.5 and 1.2 to 2.0 in steps of 0.05.
    return threshold == MoodThreshold::yellow ? MoodSliderRange{21, 30} : MoodSliderRange{24, 40};
}

MoodSliderRange floorSliderRange()
{
    return {0, 15};
}

int ratioSliderPosition(double ratio)
{
    // Rounding, not truncation, absorbs binary error: for 1.15, a product a hair below 23 must
    // still give position 23.
    return clampedInt(roundedWhole(ratio * kRatioPositionsPerUnit));
}

int floorSliderPosition(double minutes)
{
    return clampedInt(roundedWhole(minutes));
}

double ratioAtSliderPosition(int position)
{
    return double(position) / kRatioPositionsPerUnit;
}

double snappedRatio(double value)
{
    return std::round(value * kRatioPositionsPerUnit) / kRatioPositionsPerUnit;
}

double ratioAfterEdit(MoodThreshold threshold, double proposed, const MoodTuning &stored)
{
    // Snapping comes first and the gap second: with red stored at 1.40, a yellow proposal of 1.47
    // snaps to 1.45 and is then held at 1.35. The limit is not snapped again, so it can differ
    // from the grid in its last bits.
    const double snapped = snappedRatio(proposed);
    if (threshold == MoodThreshold::yellow)
        return std::min(snapped, stored.red - kRatioStep);
    return std::max(snapped, stored.yellow + kRatioStep);
}

double floorAfterEdit(double proposedMinutes)
{
    return std::round(proposedMinutes);
}

QString ratioValueText(double ratio)
{
    return fixedDecimalText(ratio, 2) + kTimesSign;
}

QString floorValueText(double minutes)
{
    return kPlus + QString::number(wholeInt(std::trunc(minutes)).value_or(0)) + kMinutesSuffix;
}

double explainerBaselineSeconds(std::optional<double> toWork, std::optional<double> toHome)
{
    if (toWork && *toWork > 0)
        return *toWork;
    if (toHome && *toHome > 0)
        return *toHome;
    return kDefaultBaselineSeconds;
}

QString ratioHint(double ratio, double baselineSeconds)
{
    const qint64 base = roundedWhole(baselineSeconds / 60);
    // For 1800 seconds and a ratio of 1.2 this is 1800 * 0.2 / 60 = 6 minutes. For 480 seconds and
    // 1.05 it is 0.4, which rounds to 0 and selects the text without a plus; half a minute already
    // rounds up to 1.
    const qint64 extra = roundedWhole(baselineSeconds * (ratio - 1) / 60);
    const QString commute = QString::number(base) + kHintCommute;
    if (extra >= 1)
        return kPlus + QString::number(extra) + kHintOn + commute;
    return kHintOnBare + commute;
}

MoodPreviewMinutes seededPreview(std::optional<double> routeTravelSeconds, double baselineSeconds)
{
    if (!routeTravelSeconds || !std::isfinite(*routeTravelSeconds) || !std::isfinite(baselineSeconds))
        return {kFallbackPreviewCurrent, kFallbackPreviewBaseline};
    // A drive of 2700 seconds against a baseline of 2130 gives 45 against 35, since 35.5 loses its
    // fraction.
    return {std::round(*routeTravelSeconds / 60), std::trunc(baselineSeconds / 60)};
}

std::optional<MoodPreviewResult> previewResult(const MoodPreviewMinutes &preview, const MoodTuning &tuning)
{
    // Written as a negated comparison so that a baseline that is not a number fails too; zero must
    // fail because the ratio below divides by it.
    if (!(preview.baseline > 0) || !std::isfinite(preview.baseline) || !std::isfinite(preview.current))
        return std::nullopt;
    const std::optional<int> wholeDelay = wholeInt(std::trunc(preview.current - preview.baseline));
    if (!wholeDelay)
        return std::nullopt;

    MoodPreviewResult result;
    result.mood = evaluateMood(preview.current * 60, preview.baseline * 60, tuning.yellow, tuning.red,
                               tuning.floorMinutes * 60);
    switch (result.mood) {
    case TrafficMood::clear:
        result.name = MoodThresholdText::clearName;
        break;
    case TrafficMood::moderate:
        result.name = MoodThresholdText::moderateName;
        break;
    case TrafficMood::heavy:
        result.name = MoodThresholdText::heavyName;
        break;
    case TrafficMood::unknown:
        return std::nullopt;
    }
    // A drive faster than the baseline shows a delay of 0: 30 against 35 arrives here as -5.
    const int delay = *wholeDelay < 1 ? 0 : *wholeDelay;
    result.detail = kPlus + DurationFormat::readable(delay) + kDetailSeparator +
                    ratioValueText(preview.current / preview.baseline);
    return result;
}

MoodThresholdSheetModel presentMoodThresholdSheet(const MoodTuning &tuning, std::optional<double> toWork,
                                                  std::optional<double> toHome,
                                                  const MoodPreviewMinutes &preview)
{
    const double baseline = explainerBaselineSeconds(toWork, toHome);
    MoodThresholdSheetModel model;
    model.yellow = {ratioSliderPosition(tuning.yellow), ratioValueText(tuning.yellow),
                    ratioHint(tuning.yellow, baseline)};
    model.red = {ratioSliderPosition(tuning.red), ratioValueText(tuning.red),
                 ratioHint(tuning.red, baseline)};
    model.floor = {floorSliderPosition(tuning.floorMinutes), floorValueText(tuning.floorMinutes),
                   MoodThresholdText::floorHint};
    model.result = previewResult(preview, tuning);
    return model;
}

} // namespace tolvane
