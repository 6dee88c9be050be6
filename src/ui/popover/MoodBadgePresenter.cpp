/*
 * Turns a traffic mood, a phrase and a delay in minutes into the texts, sizes and colours that the
 * badge and its dot are drawn from. presentMoodBadge fills the model, taking the delay text from
 * moodBadgeDelayText. moodBadgeLines later breaks those texts for a given width and relies on the
 * prefix that moodBadgeDelayText put in front of the delay.
 */
#include "ui/popover/MoodBadgePresenter.h"

#include "model/DurationFormat.h"
#include "ui/kit/Palette.h"

#include <QFontMetricsF>

#include <limits>

namespace tolvane {

namespace {
// Shared by the code that writes the delay and the code that breaks lines, so the latter can
// recognise the prefix and cut it off.
const QString kDelayPrefix = QStringLiteral("\u00b7 ");
const QString kAhead = QStringLiteral(" ahead");
const QString kMinuteUnit = QStringLiteral(" min");
const QString kHourGap = QStringLiteral(" ");
} // namespace

PulseDotStyle pulseDotStyle(TrafficMood mood)
{
    const QColor accent = Palette::moodAccent(mood);
    switch (mood) {
    case TrafficMood::clear:
        return {accent, 0.5, 4, 1};
    case TrafficMood::moderate:
        return {accent, 0.5, 5, 1};
    case TrafficMood::heavy:
        return {accent, 0.6, 6, 1};
    case TrafficMood::unknown:
        // Leaves the switch for the faintest style, which a value outside the enum would get too.
        break;
    }
    return {accent, 0.3, 3, 0.4};
}

std::optional<QString> moodBadgeDelayText(int delayMinutes)
{
    if (delayMinutes > 0)
        return kDelayPrefix + u'+' + DurationFormat::format(delayMinutes, kMinuteUnit, kHourGap);
    // Positive delays have returned by now, so 0, -1 and -2 end here, while -3 goes on as 3
    // minutes ahead.
    if (delayMinutes >= -2)
        return std::nullopt;
    // The clamped lowest delay has no positive counterpart in an int.
    const int ahead =
        delayMinutes == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -delayMinutes;
    return kDelayPrefix + DurationFormat::format(ahead, kMinuteUnit, kHourGap) + kAhead;
}

MoodBadgeModel presentMoodBadge(TrafficMood mood, const QString &phrase, int delayMinutes,
                                const std::optional<QString> &explanation, ColorScheme scheme,
                                double fontScale)
{
    const QColor accent = Palette::moodAccent(mood);
    MoodBadgeModel model;
    model.mood = mood;
    model.phrase = phrase;
    model.delayText = moodBadgeDelayText(delayMinutes);
    model.toolTip = explanation.value_or(QString());
    // At a font scale of 1.5 the 12 points become 18.
    model.textPoints = MoodBadgeMetrics::textPoints * fontScale;
    model.textColor = Palette::moodText(mood).resolved(scheme);
    // The capsule keeps the dark accent in both schemes; only the text changes.
    model.fillColor = AdaptiveColor::withAlpha(accent, 0.08);
    model.borderColor = AdaptiveColor::withAlpha(accent, 0.15);
    return model;
}

std::optional<QStringList> moodBadgeLines(const QString &phrase, const std::optional<QString> &delayText,
                                          const QFont &font, double textWidth)
{
    const QFontMetricsF metrics(font);
    double oneLine = metrics.horizontalAdvance(phrase);
    if (delayText)
        oneLine += MoodBadgeMetrics::spacing + metrics.horizontalAdvance(*delayText);
    // An exact fit still counts as one line: 60 for the phrase, 8 for the gap and 32 for the delay
    // fit a width of 100.
    if (oneLine <= textWidth)
        return std::nullopt;
    QStringList lines;
    QString line;
    for (const QString &word : phrase.split(u' ', Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + u' ' + word;
        // An empty line takes the next word whatever its width, so an overlong word never leaves
        // an empty line before it. At a width of 100, words 60 and 50 wide end up on two lines.
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > textWidth) {
            lines.append(line);
            line = word;
        } else {
            line = longer;
        }
    }
    // The loop stores a line only when the next word overflows it, so the last one is still
    // pending here.
    if (!line.isEmpty())
        lines.append(line);
    if (delayText)
        lines.append(delayText->startsWith(kDelayPrefix) ? delayText->mid(kDelayPrefix.size()) : *delayText);
    return lines;
}

} // namespace tolvane
