#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace tolvane {

// The one source of the wording about data freshness and failures, shared by the popover footer
// and the traffic-map window. Pure; safe on any thread.
namespace TrafficStatusFormat {

// "Updated just now", "Updated 5m ago", "Updated 2h 5m ago", "Updated 3d ago". A `since` later
// than `now` reads as just now.
QString updatedText(const QDateTime &since, const QDateTime &now);

// For the short error kind of the last failure: a symbol name, a short label and a help sentence.
// Unknown kinds and no kind at all get the "Offline" wording.
QString errorIcon(const std::optional<QString> &kind);
QString errorLabel(const std::optional<QString> &kind);
QString errorHelp(const std::optional<QString> &kind);

// The kind of a failed address look-up.
inline const QString geocodingFailedKind = QStringLiteral("geocoding_failed");

} // namespace TrafficStatusFormat
} // namespace tolvane
