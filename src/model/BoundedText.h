#pragma once

#include <QString>

namespace tolvane {

// Texts that come from a server (route names, incident descriptions, error codes) are kept to a
// length a person could read: a server, broken or hostile, could send megabytes in one of them.

// A route name is a few road names; one is kept with every sample, so it is kept short.
inline constexpr qsizetype kMaxRouteNameCharacters = 128;
// An incident text may be a long paragraph; only a handful are kept.
inline constexpr qsizetype kMaxIncidentTextCharacters = 8192;

// `text` cut after `maxCharacters` characters (grapheme clusters, never inside one), with "…"
// in place of the rest; unchanged when it is not longer.
QString boundedText(const QString &text, qsizetype maxCharacters);

} // namespace tolvane
