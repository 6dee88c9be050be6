#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace tolvane {

// File dates are strictly "YYYY-MM-DDTHH:MM:SSZ" in UTC: no fractions, no offsets.
QString formatIsoDate(const QDateTime &instant);

// Reads exactly the form above; anything else (fractions, offsets, lower-case letters, out of
// range fields, non-ASCII digits) gives no value.
std::optional<QDateTime> parseIsoDate(QStringView text);

} // namespace tolvane
