/*
 * Judges a drive against a baseline and puts a recorded judgement into words. evaluateMood() and
 * summary() do not call each other: the text repeats the mood, ratios and minimum delay stored in
 * the record, so these must already belong together when the record is filled. Both derive the
 * ratio as current time over baseline time, in seconds; rounding to minutes happens in summary()
 * alone and has no effect on the mood.
 */
#include "model/MoodExplanation.h"

#include "model/DecimalText.h"
#include "model/DurationFormat.h"

namespace tolvane {

namespace {

const QString kClearName = QStringLiteral("Clear");
const QString kModerateName = QStringLiteral("Moderate");
const QString kHeavyName = QStringLiteral("Heavy");
const QString kUnknownName = QStringLiteral("Unknown");

const QString kManualOrigin = QStringLiteral("manual");
const QString kAutoOrigin = QStringLiteral("auto-calibrated");
const QString kProviderFallbackOrigin = QStringLiteral("provider typical — no calibration stored");

const QString kMoodSeparator = QStringLiteral(" — ");
const QString kMinutesVersus = QStringLiteral(" min vs ");
const QString kBaselineOpen = QStringLiteral(" min baseline (");
const QString kBaselineClose = QStringLiteral(") ");
const QString kEquals = QStringLiteral("= ");
const QString kTimes = QStringLiteral("×");
const QString kListSeparator = QStringLiteral(", ");
const QString kSentenceEnd = QStringLiteral(". ");
const QString kYellowNeeds = QStringLiteral("Yellow needs ≥");
const QString kAndPlus = QStringLiteral(" and +");
const QString kMinutesSemicolon = QStringLiteral(" min; ");
const QString kRedNeeds = QStringLiteral("red needs ≥");
const QString kFullStop = QStringLiteral(".");
const QString kDelayPlus = QStringLiteral("+");
const QString kMinutesUnit = QStringLiteral(" min");
const QString kMinutesAhead = QStringLiteral(" min ahead");

QString moodName(TrafficMood mood)
{
    switch (mood) {
    case TrafficMood::clear:
        return kClearName;
    case TrafficMood::moderate:
        return kModerateName;
    case TrafficMood::heavy:
        return kHeavyName;
    case TrafficMood::unknown:
        return kUnknownName;
    }
    // Reached when the value matches no enumerator, such as one cast from an integer. Without a
    // default label, compilers that check switches can point out a newly added mood.
    return kUnknownName;
}

QString originText(BaselineOrigin origin)
{
    switch (origin) {
    case BaselineOrigin::manual:
        return kManualOrigin;
    case BaselineOrigin::auto_:
        return kAutoOrigin;
    case BaselineOrigin::providerFallback:
        return kProviderFallbackOrigin;
    }
    return kProviderFallbackOrigin;
}

// "%.2f" with a decimal point whatever the locale.
QString twoDecimals(double value)
{
    return fixedDecimalText(value, 2);
}

} // namespace

QString MoodExplanation::summary() const
{
    const int current = DurationFormat::roundedMinutes(currentTime);
    const int baseline = DurationFormat::roundedMinutes(baselineTime);
    const int minimum = DurationFormat::roundedMinutes(minimumDelay);
    // Rounded from the difference of the exact times, not from current - baseline.
    const int delay = DurationFormat::roundedMinutes(currentTime - baselineTime);
    // A delay of 7 reads "+7 min", 0 reads "+0 min" and -3 reads "3 min ahead". The value is
    // widened before its sign is flipped because the lowest int has no positive counterpart in
    // int.
    const QString delayText = delay >= 0 ? kDelayPlus + QString::number(delay) + kMinutesUnit
                                         : QString::number(-qint64(delay)) + kMinutesAhead;
    // A baseline of zero, below zero or not a number gives the ratio 0 instead of a division, so a
    // record with the unknown mood can still be printed.
    const double ratio = baselineTime > 0 ? currentTime / baselineTime : 0;

    // The minimum delay is printed once, beside the yellow ratio, but evaluateMood() tests it
    // ahead of both ratios, so it is a condition for red as well.
    return moodName(mood) + kMoodSeparator + QString::number(current) + kMinutesVersus +
           QString::number(baseline) + kBaselineOpen + originText(baselineOrigin) + kBaselineClose + kEquals +
           twoDecimals(ratio) + kTimes + kListSeparator + delayText + kSentenceEnd + kYellowNeeds +
           twoDecimals(yellowRatio) + kTimes + kAndPlus + QString::number(minimum) + kMinutesSemicolon +
           kRedNeeds + twoDecimals(redRatio) + kTimes + kFullStop;
}

TrafficMood evaluateMood(double currentTime, double baselineTime, double yellowRatio, double redRatio,
                         double minimumDelay)
{
    // Written as a negation so that a baseline that is not a number is turned away too;
    // `baselineTime <= 0` would let it through to the division.
    if (!(baselineTime > 0))
        return TrafficMood::unknown;
    const double ratio = currentTime / baselineTime;
    // Tested before the ratios so that a short drive does not change mood over a small loss. With
    // a minimum of 300 s, 480 s against 300 s is a ratio of 1.6 but loses 180 s, and stays clear.
    if (currentTime - baselineTime < minimumDelay)
        return TrafficMood::clear;
    if (ratio < yellowRatio)
        return TrafficMood::clear;
    // With ratios 1.2 and 1.5 and a minimum of 300 s, 1920 s against 1500 s loses 420 s at 1.28
    // and is moderate; 2250 s gives exactly 1.5 and is heavy. This relies on yellowRatio being
    // below redRatio: otherwise no drive comes out moderate.
    if (ratio < redRatio)
        return TrafficMood::moderate;
    return TrafficMood::heavy;
}

} // namespace tolvane
