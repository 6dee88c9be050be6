#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace tolvane {

// File dates are strictly "YYYY-MM-DDTHH:MM:SSZ" in UTC: no fractions, no offsets.
QString formatIsoDate(const QDateTime &instant);

inline constexpr qsizetype kIsoDateLength = 20;

// Writes the form above into `out` (exactly kIsoDateLength characters) without going through
// QDateTime's text formatting. False, with nothing written, for an invalid instant or one outside
// the years 1-9999, which the form cannot hold.
bool writeIsoDate(const QDateTime &instant, char *out);

// Reads exactly the form above; anything else (fractions, offsets, lower-case letters, out of
// range fields, non-ASCII digits) gives no value.
std::optional<QDateTime> parseIsoDate(QStringView text);

} // namespace tolvane
