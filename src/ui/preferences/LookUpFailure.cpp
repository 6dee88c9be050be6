#include "ui/preferences/LookUpFailure.h"

#include "platform/net/Geocoder.h"

namespace tolvane {

LookUpFailure lookUpFailureOf(const TrafficProviderError &error)
{
    using Kind = LookUpFailureKind;
    const std::optional<Error> &underlying = error.underlying();
    // No geocoder error: blank text or no place in the answer.
    if (!underlying)
        return {Kind::notFound};
    if (underlying->domain == QLatin1String(kGeocoderErrorDomain) && underlying->code == GeocoderError::noResult)
        return {Kind::notFound};
    // The deepest cause tells most: an HTTP status, else the transport's error.
    std::optional<int> status;
    std::optional<int> urlCode;
    for (const Error *cause = &*underlying; cause; cause = cause->underlying.get()) {
        if (cause->domain == QLatin1String(kHttpStatusErrorDomain))
            status = cause->code;
        else if (cause->isUrlError())
            urlCode = cause->code;
    }
    if (status) {
        if (*status == 429)
            return {Kind::rateLimited, *status};
        if (*status >= 400 && *status < 500)
            return {Kind::refused, *status};
        return {Kind::serverFailed, *status};
    }
    if (urlCode == UrlError::timedOut)
        return {Kind::timedOut};
    if (urlCode == UrlError::cannotParseResponse || urlCode == UrlError::badServerResponse)
        return {Kind::unreadable};
    return {Kind::unreachable};
}

QString lookUpFailureText(const LookUpFailure &failure)
{
    using Kind = LookUpFailureKind;
    const QString status = QString::number(failure.httpStatus);
    switch (failure.kind) {
    case Kind::notFound: return LookUpFailureText::notFound;
    case Kind::unreachable: return LookUpFailureText::unreachable;
    case Kind::timedOut: return LookUpFailureText::timedOut;
    case Kind::serverFailed: return LookUpFailureText::serverFailed.arg(status);
    case Kind::unreadable: return LookUpFailureText::unreadable;
    case Kind::rateLimited: return LookUpFailureText::rateLimited;
    case Kind::refused: return LookUpFailureText::refused.arg(status);
    }
    return LookUpFailureText::notFound;
}

LocationFailureKind locationFailureOf(bool serviceAvailable, bool authorized)
{
    if (!serviceAvailable)
        return LocationFailureKind::unavailable;
    return authorized ? LocationFailureKind::noFix : LocationFailureKind::accessOff;
}

QString locationFailureText(LocationFailureKind kind)
{
    switch (kind) {
    case LocationFailureKind::unavailable: return LocationFailureText::unavailable;
    case LocationFailureKind::accessOff: return LocationFailureText::accessOff;
    case LocationFailureKind::noFix: return LocationFailureText::noFix;
    }
    return LocationFailureText::noFix;
}

} // namespace tolvane
