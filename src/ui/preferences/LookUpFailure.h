#pragma once

#include "providers/TrafficProviderError.h"

#include <QString>

namespace tolvane {

// Why an address look-up failed, as far as the user can act on it: nothing was found (retype the
// address), the address service could not be reached or failed, or it refused the request.
enum class LookUpFailureKind {
    notFound,
    unreachable,   // no connection, the host unknown, the connection refused or lost
    timedOut,      // no answer in time
    serverFailed,  // 5xx
    unreadable,    // an answer that could not be read
    rateLimited,   // 429
    refused,       // another 4xx
};

struct LookUpFailure {
    LookUpFailureKind kind = LookUpFailureKind::notFound;
    int httpStatus = 0; // serverFailed, rateLimited, refused

    friend bool operator==(const LookUpFailure &, const LookUpFailure &) = default;
};

// Reads the geocoder's error carried by a failed look-up.
LookUpFailure lookUpFailureOf(const TrafficProviderError &error);

namespace LookUpFailureText {
inline const QString notFound = QStringLiteral("Couldn't find this address");
inline const QString unreachable = QStringLiteral(
    "Can't reach the address service. Check your connection; Tolvane won't retry by itself \u2014 press "
    "Look Up to try again.");
inline const QString timedOut = QStringLiteral(
    "Can't reach the address service (no answer in time). Tolvane won't retry by itself \u2014 press "
    "Look Up to try again.");
// %1: the HTTP status.
inline const QString serverFailed = QStringLiteral(
    "Can't reach the address service (server error %1). Tolvane won't retry by itself \u2014 press "
    "Look Up to try again later.");
inline const QString unreadable = QStringLiteral(
    "Can't reach the address service (its answer could not be read). Tolvane won't retry by itself "
    "\u2014 press Look Up to try again later.");
inline const QString rateLimited = QStringLiteral(
    "The address service refused the request (too many look-ups). Tolvane won't retry by itself \u2014 "
    "wait a minute, then press Look Up.");
// %1: the HTTP status.
inline const QString refused =
    QStringLiteral("The address service refused the request (error %1). Tolvane won't retry by itself.");
} // namespace LookUpFailureText

QString lookUpFailureText(const LookUpFailure &failure);

// Why "Use Where I Am" got no position.
enum class LocationFailureKind {
    unavailable, // the desktop has no location service
    accessOff,   // the location service refused this program
    noFix,       // access allowed, no position in time
};

LocationFailureKind locationFailureOf(bool serviceAvailable, bool authorized);

namespace LocationFailureText {
inline const QString unavailable = QStringLiteral(
    "This desktop has no location service (GeoClue), so Tolvane can't tell where you are. Type the "
    "address instead.");
inline const QString accessOff = QStringLiteral(
    "Location access is off. Turn it on in Settings \u203a Privacy \u203a Location Services.");
inline const QString noFix = QStringLiteral("Couldn't get a location fix \u2014 try again");
} // namespace LocationFailureText

QString locationFailureText(LocationFailureKind kind);

} // namespace tolvane
