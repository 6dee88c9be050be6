/*
 * Gives each mood its stored text, colours, glyph and phrases, and draws the phrase to show. The
 * lookups switch over the enumerators and fall back to the unknown look, except rawValue(), which
 * falls back to an empty text. randomPhrase() joins the parts: moodPhrases() supplies the list,
 * and the pinned index, when set, takes the place of a draw from secureRandomBelow(). The phrase
 * lists are built once and then shared unchanged; the pinned index is the one piece of state that
 * can change later.
 */
#include "model/TrafficMood.h"

#include "model/SecureRandom.h"

#include <atomic>

namespace tolvane {

namespace {

// Keep these lists to plain ASCII: toList() reads them as Latin-1, so a typographic quote or dash
// saved as UTF-8 would come out as several wrong characters. Order matters too, since a pinned
// index picks by position and a phrase inserted at the front changes what index 0 shows.
const char *const kClearPhrases[] = {
    "Smooth sailing",
    "Open road vibes",
    "Not a car in sight",
    "Cruising along",
    "Highway's all yours",
    "Ghost town out there",
    "Breezing through",
    "Like a Sunday drive",
    "Green lights all day",
    "Wind in your hair",
    "The road is your oyster",
    "Zero drama today",
    "Practically teleporting",
    "Speed demon mode",
    "Fast lane energy",
    "Born to cruise",
    "All clear, captain",
    "Zoom zoom zoom",
    "The highway gods smile",
    "Rolling like butter",
    "Not a brake light in sight",
    "Main character energy",
    "Coast is clear",
    "Nothing but green",
    "Full send",
    "Traffic took the day off",
    "You picked the right minute",
    "Nobody else got the memo",
    "Straight shot",
    "Pedal, meet metal",
    "A clean run",
    "Barely touching the brakes",
    "Glide mode",
    "This is the good timeline",
    "Autobahn energy",
    "Look at you, early",
    "Daylight all the way",
    "Certified smooth",
    "Sailing past everyone",
    "The lights are on your side",
    "Empty and yours",
    "No notes, perfect drive",
    "Somebody cancelled rush hour",
    "Clear skies, clear roads",
    "You're basically flying",
    "Pure momentum",
};

const char *const kModeratePhrases[] = {
    "A bit sluggish",
    "Dragging a little",
    "Could be worse",
    "Patience, grasshopper",
    "Slow and steady",
    "Taking its sweet time",
    "Not great, not terrible",
    "Hitting some molasses",
    "Rush hour vibes",
    "The scenic pace",
    "Everyone had the same idea",
    "Bumper to bumper-ish",
    "Mildly inconvenient",
    "Sipping coffee pace",
    "The universe says chill",
    "Easy on the gas",
    "A gentle crawl",
    "Turtle mode engaged",
    "Somebody hit the brakes",
    "Coasting along",
    "Just vibing in traffic",
    "Zen and the art of commuting",
    "Thickening up",
    "Half a podcast's worth",
    "Snug out there",
    "Bit of a shuffle",
    "Stop, go, repeat",
    "Nothing dramatic",
    "You'll live",
    "A few extra songs",
    "Congealing nicely",
    "Perfectly middling",
    "Some company on the road",
    "The slow lane won",
    "Padding the estimate",
    "Traffic's warming up",
    "Moderately annoying",
    "Room to think",
    "Brake lights, occasionally",
    "It's got a pulse",
    "Busier than you'd like",
    "Slightly chunky",
    "Give it a few minutes",
    "The usual shuffle",
    "Enough time for one album",
    "A polite amount of traffic",
};

const char *const kHeavyPhrases[] = {
    "Buckle up, buttercup",
    "Gonna be a minute",
    "Pour another coffee",
    "Yikes on bikes",
    "It's a parking lot",
    "Send snacks",
    "Abandon all hope",
    "Netflix in the car time",
    "Bring a podcast",
    "Might wanna leave early",
    "RIP your ETA",
    "Chaos on wheels",
    "This is fine (it's not)",
    "Pray for green lights",
    "Time to learn patience",
    "Call in late",
    "The highway is a lie",
    "Park it, we're walking",
    "Snail mail is faster",
    "Plot twist: we're stuck",
    "Cancel everything",
    "Goodbye, punctuality",
    "Bring a book",
    "Fully cooked out there",
    "Hope you love your playlist",
    "The road has given up",
    "Nobody's going anywhere",
    "Text them you're late",
    "This one's a saga",
    "Gridlock, the sequel",
    "Absolute soup",
    "Settle in",
    "Your seat is now a sofa",
    "Consider a hobby",
    "Time has stopped",
    "Peak misery achieved",
    "Learn a language",
    "Standstill city",
    "Start the audiobook",
    "Comically bad",
    "You could walk faster",
    "Brake lights forever",
    "Reschedule something",
    "A truly cursed commute",
    "No good options today",
    "Deep breaths",
};

// This list is shorter than the other three, which is fine because the length is taken from the
// array wherever it is needed.
const char *const kUnknownPhrases[] = {
    "Scouting the roads...",
    "Checking the vibes...",
    "Asking the traffic gods...",
    "Hold tight...",
    "Poking around out there...",
    "Consulting the oracle...",
    "Summoning traffic data...",
    "Warming up the satellites...",
    "One sec, peeking outside...",
    "Phoning a friend...",
    "Dusting off the crystal ball...",
    "Interrogating the GPS...",
    "Bribing the traffic lights...",
    "Reading the tea leaves...",
    "Sending out a scout...",
    "Pinging the mothership...",
    "Shaking the magic 8-ball...",
    "Eavesdropping on Waze...",
    "Decoding traffic runes...",
    "Asking the pigeons...",
    "Counting the cars...",
    "Squinting at the horizon...",
    "Consulting the almanac...",
    "Waking up the sensors...",
    "Listening to the asphalt...",
    "Asking around...",
    "Tuning the antenna...",
    "Peeking at the freeway...",
    "Rolling the dice...",
    "Checking with dispatch...",
    "Sniffing the breeze...",
    "Unfolding the map...",
    "Polling the pavement...",
    "Bribing a seagull...",
    "Doing the math...",
    "Triangulating...",
    "Chasing down a signal...",
    "Knocking on the server...",
    "Waiting on the wires...",
    "Scanning the on-ramps...",
    "Getting the lay of the land...",
};

// N is deduced from the array, so phrases can be added or removed without a count to keep in step.
// Passing a plain pointer instead of an array would not compile.
template <qsizetype N>
QStringList toList(const char *const (&phrases)[N])
{
    QStringList list;
    list.reserve(N);
    for (const char *phrase : phrases)
        list.append(QString::fromLatin1(phrase));
    return list;
}

// -1 stands for "not pinned"; atomic so a capture-mode write is seen by any later reader.
std::atomic<int> g_pinnedPhraseIndex{-1};

} // namespace

// fromRawValue() finds a mood by comparing with these texts, so changing one means that values
// stored under the old text no longer match.
QString rawValue(TrafficMood mood)
{
    switch (mood) {
    case TrafficMood::clear: return QStringLiteral("clear");
    case TrafficMood::moderate: return QStringLiteral("moderate");
    case TrafficMood::heavy: return QStringLiteral("heavy");
    case TrafficMood::unknown: return QStringLiteral("unknown");
    }
    // No enumerator gets here; a value cast from outside the enumeration yields a null string.
    return {};
}

size_t qHash(TrafficMood mood, size_t seed) noexcept
{
    // Hashes the text rather than the number, so reordering the enumerators leaves the hash for a
    // given seed alone. The leading :: names Qt's overload for strings instead of the one being
    // defined. An exception here would end the program because of noexcept; the QStringLiteral
    // texts need no allocation.
    return ::qHash(rawValue(mood), seed);
}

RgbColor darkAccentColor(TrafficMood mood)
{
    switch (mood) {
    case TrafficMood::clear: return {0.29, 0.68, 0.50};
    case TrafficMood::moderate: return {0.98, 0.75, 0.14};
    case TrafficMood::heavy: return {0.97, 0.44, 0.44};
    // Leaves the switch so that unknown and any value outside the enumeration share the neutral
    // colour below.
    case TrafficMood::unknown: break;
    }
    return {0.58, 0.64, 0.72};
}

// For each mood, all three components are lower than in darkAccentColor(), which gives the darker
// tone. The two tables are separate, so a change of hue has to be made in both.
RgbColor lightTextColor(TrafficMood mood)
{
    switch (mood) {
    case TrafficMood::clear: return {0.09, 0.64, 0.29};
    case TrafficMood::moderate: return {0.85, 0.47, 0.02};
    case TrafficMood::heavy: return {0.86, 0.15, 0.15};
    case TrafficMood::unknown: break;
    }
    return {0.39, 0.45, 0.55};
}

// The shapes differ as well as the colours, so the moods can be told apart without colour. The
// escapes keep the characters independent of the encoding of the source.
QString moodGlyph(TrafficMood mood)
{
    switch (mood) {
    case TrafficMood::clear: return QStringLiteral("\u25CF");
    case TrafficMood::moderate: return QStringLiteral("\u25B2");
    case TrafficMood::heavy: return QStringLiteral("\u203C");
    case TrafficMood::unknown: break;
    }
    return QStringLiteral("\u25E6");
}

// The first call builds all four lists, whichever mood is asked for, and C++ guarantees that
// concurrent first calls build them once. The returned reference points at static storage, so it
// stays usable after the call and later calls cost no copying.
const QStringList &moodPhrases(TrafficMood mood)
{
    static const QStringList clear = toList(kClearPhrases);
    static const QStringList moderate = toList(kModeratePhrases);
    static const QStringList heavy = toList(kHeavyPhrases);
    static const QStringList unknown = toList(kUnknownPhrases);
    switch (mood) {
    case TrafficMood::clear: return clear;
    case TrafficMood::moderate: return moderate;
    case TrafficMood::heavy: return heavy;
    case TrafficMood::unknown: break;
    }
    return unknown;
}

std::optional<int> pinnedPhraseIndex()
{
    const int index = g_pinnedPhraseIndex.load();
    if (index < 0)
        return std::nullopt;
    return index;
}

void setPinnedPhraseIndex(std::optional<int> index)
{
    // Negative input is folded into the "not pinned" value: -5 is stored as -1 and reads back as
    // no value, while 0 is a real pin on the first phrase. This keeps the remainder in
    // randomPhrase() from going negative.
    g_pinnedPhraseIndex.store(index && *index >= 0 ? *index : -1);
}

QString randomPhrase(TrafficMood mood)
{
    const QStringList &phrases = moodPhrases(mood);
    // Guards both ways of picking below: a remainder by zero is undefined, and
    // secureRandomBelow(0) returns 0, which is no valid position in an empty list.
    if (phrases.isEmpty())
        return {};
    // The index is loaded once into a local, so the value tested is the value used even if another
    // thread changes the pin meanwhile. The remainder fits it to the list: 45 picks the last of
    // the 46 clear phrases, but position 4 (45 mod 41) of the 41 unknown ones.
    if (const std::optional<int> pinned = pinnedPhraseIndex())
        return phrases.at(*pinned % phrases.size());
    // The draw is below the list size, so at() stays in range. For 46 phrases, secureRandomBelow()
    // draws again on the lowest 12 of the 2^32 possible values (2^32 mod 46), which leaves the
    // phrases equally likely.
    return phrases.at(secureRandomBelow(static_cast<quint32>(phrases.size())));
}

} // namespace tolvane
