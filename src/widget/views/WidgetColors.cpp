/*
 * Pairs dark and light values for the widget's colour roles by fading white, black or a label tone
 * from the kit. The quiet texts go through Palette::readableText last, so their opacities are only
 * starting points, while fills, rules and the notice's icon keep theirs as given. Where a colour
 * follows a record, the mood of its last sample is read first and the kit maps that mood to a
 * tone.
 */
#include "widget/views/WidgetColors.h"

#include "ui/kit/Design.h"
#include "ui/kit/Palette.h"

namespace tolvane::WidgetColors {

namespace {

// White at `dark` opacity on dark surfaces, the secondary label at `light` opacity on light ones.
AdaptiveColor whiteOrSecondary(double dark, double light = 1)
{
    return {Palette::white(dark), AdaptiveColor::withAlpha(Palette::secondaryLabel().light, light)};
}

// Dims the label's own tone in both schemes, whereas whiteOrSecondary starts from white on dark.
AdaptiveColor secondary(double dark, double light)
{
    const AdaptiveColor base = Palette::secondaryLabel();
    return {AdaptiveColor::withAlpha(base.dark, dark), AdaptiveColor::withAlpha(base.light, light)};
}

} // namespace

// The quiet texts keep their place in the hierarchy but come no fainter than the kit's faintest
// readable tone: the footer, delays and captions are read, not decoration.
AdaptiveColor caption()
{
    // The light opacity stays at its default of 1, so only the dark side starts dimmed, at 0.45.
    return Palette::readableText(whiteOrSecondary(0.45));
}

AdaptiveColor faint()
{
    return Palette::readableText(whiteOrSecondary(0.3, 0.7));
}

AdaptiveColor emphasised()
{
    return {Palette::white(0.8), Palette::primaryLabel().light};
}

AdaptiveColor heroValue()
{
    return {Palette::white(), Design::darkText()};
}

AdaptiveColor heroUnit()
{
    return Palette::readableText(whiteOrSecondary(0.5));
}

AdaptiveColor placeholder()
{
    return Palette::tertiaryLabel();
}

AdaptiveColor rowText()
{
    return {Palette::white(0.9), Palette::black(0.7)};
}

AdaptiveColor cardFill()
{
    return {Palette::white(0.02), Palette::black(0.02)};
}

AdaptiveColor cardBorder()
{
    return {Palette::white(0.06), Palette::black(0.05)};
}

AdaptiveColor divider()
{
    return {Palette::white(0.06), Palette::black(0.08)};
}

AdaptiveColor messageIcon()
{
    return whiteOrSecondary(0.4);
}

AdaptiveColor messageTitle()
{
    return {Palette::white(), Palette::primaryLabel().light};
}

AdaptiveColor messageBody()
{
    return Palette::readableText(whiteOrSecondary(0.3, 0.6));
}

TrafficMood currentMood(const CommuteWindowRecord &record)
{
    // The emptiness test has to come first, since last() on an empty QList is invalid.
    return record.samples.isEmpty() ? TrafficMood::unknown : record.samples.last().mood;
}

QColor moodAccent(const CommuteWindowRecord &record)
{
    return Palette::moodAccent(currentMood(record));
}

AdaptiveColor moodText(const CommuteWindowRecord &record)
{
    return Palette::moodText(currentMood(record));
}

QColor incident(IncidentSeverity severity)
{
    // There is no default label, so compilers that check enum switches can flag a new severity; a
    // value outside these three ends up with the minor colour.
    switch (severity) {
    case IncidentSeverity::minor:
        return Design::incidentColor();
    case IncidentSeverity::major:
        return Palette::majorIncidentColor();
    case IncidentSeverity::severe:
        return Design::severeIncidentColor();
    }
    return Design::incidentColor();
}

AdaptiveColor chartAccent(const CommuteWindowRecord &record, bool isHistorical)
{
    // An earlier window takes its grey before the mood is looked at, so its samples have no effect
    // on the colour.
    if (isHistorical)
        return secondary(0.75, 0.65);
    return Palette::moodMark(currentMood(record));
}

AdaptiveColor chartGap()
{
    return secondary(0.16, 0.11);
}

AdaptiveColor chartUsualRule()
{
    return secondary(0.5, 0.5);
}

AdaptiveColor chartHairline()
{
    return secondary(0.55, 0.4);
}

AdaptiveColor chartGrid()
{
    return secondary(0.35, 0.22);
}

AdaptiveColor chartLabel()
{
    return Palette::secondaryLabel();
}

AdaptiveColor skeletonLine()
{
    return secondary(0.1, 0.1);
}

} // namespace tolvane::WidgetColors
