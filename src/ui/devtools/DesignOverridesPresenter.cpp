/*
 * Converts the two design overrides between stored values and what their controls show: an
 * optional mood to a picker position, and a font scale to whole tenths for a slider and back.
 */
#include "ui/devtools/DesignOverridesPresenter.h"

#include <algorithm>
#include <cmath>

namespace tolvane {

QList<MoodOverrideOption> moodOverrideOptions()
{
    return {{QStringLiteral("Auto"), std::nullopt},
            {QStringLiteral("Clear"), TrafficMood::clear},
            {QStringLiteral("Moderate"), TrafficMood::moderate},
            {QStringLiteral("Heavy"), TrafficMood::heavy}};
}

int moodOverrideIndex(const std::optional<TrafficMood> &mood)
{
    const QList<MoodOverrideOption> options = moodOverrideOptions();
    for (qsizetype i = 0; i < options.size(); ++i) {
        if (options[i].mood == mood)
            return int(i);
    }
    // The `unknown` mood matches no option, unlike an empty override, which is "Auto" at index 0.
    return -1;
}

int fontScaleTenths(double scale)
{
    // Infinity and NaN become 10, normal size, since converting NaN to int is undefined.
    if (!std::isfinite(scale))
        return 10;
    return int(std::clamp(std::round(scale * 10), double(kFontScaleTenthsMin), double(kFontScaleTenthsMax)));
}

double fontScaleAtTenths(int tenths)
{
    // Divided rather than multiplied by 0.1, so 13 gives exactly the double nearest 1.3.
    return std::clamp(tenths, kFontScaleTenthsMin, kFontScaleTenthsMax) / 10.0;
}

double steppedFontScale(double scale)
{
    return fontScaleAtTenths(fontScaleTenths(scale));
}

QString fontScaleText(double scale)
{
    return QString::number(scale, 'f', 1) + QChar(0x00D7);
}

} // namespace tolvane
