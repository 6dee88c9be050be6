#pragma once

#include "model/RawValue.h"
#include "model/RgbColor.h"

#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace tolvane {

// The one-word verdict on the current drive; `unknown` until there is a route and a baseline.
enum class TrafficMood { clear, moderate, heavy, unknown };

template <>
struct EnumCases<TrafficMood> {
    static constexpr std::array values{TrafficMood::clear, TrafficMood::moderate, TrafficMood::heavy,
                                       TrafficMood::unknown};
};

QString rawValue(TrafficMood mood);
size_t qHash(TrafficMood mood, size_t seed = 0) noexcept;

// The brighter accent for dark surfaces.
RgbColor darkAccentColor(TrafficMood mood);
// The deeper tone that reads on light surfaces.
RgbColor lightTextColor(TrafficMood mood);

// The mood's symbol in the menu-bar label: "●" clear, "▲" moderate, "‼" heavy, "◦" unknown.
// Beside a drive time the unknown mood shows no glyph at all; "◦" stands for it only where the
// glyph is shown alone.
QString moodGlyph(TrafficMood mood);

// The mood's fixed, ordered, never empty list of short phrases.
const QStringList &moodPhrases(TrafficMood mood);

// A process-wide index that, while set, makes every phrase draw take that index (modulo the list
// length) instead of a random one; capture and screenshot modes pin it to 0. Never negative:
// setting a negative index clears it.
std::optional<int> pinnedPhraseIndex();
void setPinnedPhraseIndex(std::optional<int> index);

// One phrase of the mood's list: the pinned one, else a uniform draw from the system's secure
// random source. Draws are independent; the same phrase may come twice in a row.
QString randomPhrase(TrafficMood mood);

} // namespace tolvane
