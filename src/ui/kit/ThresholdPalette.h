#pragma once

// The colours of the mood-threshold controls in the preferences (the dots of the threshold rows,
// the sliders and the preview of the threshold sheet). Header-only and QtGui-only, like Palette.h.

#include "model/TrafficMood.h"
#include "ui/kit/ColorScheme.h"
#include "ui/kit/Design.h"
#include "ui/kit/Palette.h"

namespace tolvane::Palette {

// A mood's threshold colour, the same in both schemes.
inline QColor thresholdColor(TrafficMood mood)
{
    switch (mood) {
    case TrafficMood::clear:
        return Design::opaqueSrgb(0.3, 0.85, 0.55);
    case TrafficMood::moderate:
        return Design::opaqueSrgb(1.0, 0.76, 0.28);
    case TrafficMood::heavy:
        return Design::opaqueSrgb(1.0, 0.42, 0.42);
    case TrafficMood::unknown:
        break;
    }
    return white(0.5);
}

// Text in a threshold colour: the colour itself on dark surfaces; on light ones the mood's text
// tone, since the bright yellow and green do not read on white.
inline AdaptiveColor thresholdText(TrafficMood mood)
{
    return {thresholdColor(mood), moodText(mood).light};
}

} // namespace tolvane::Palette
