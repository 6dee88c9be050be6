#include "providers/TrafficProviderError.h"

#include "logging/DiagnosticsService.h"
#include "model/BoundedText.h"

namespace tolvane {

namespace {
const QString kRateLimitedText =
    QStringLiteral("Too many requests \u2014 the traffic service asked us to slow down.");
const QLatin1String kHttpStatusPrefix("The traffic service returned an error (HTTP ");
const QLatin1String kApiErrorPrefix("The traffic service returned an error (");
const QLatin1String kErrorSuffix(").");
const QLatin1String kNetworkPrefix("Network error: ");
const QLatin1String kDecodingText("Couldn't read the traffic service's response.");
const QLatin1String kNoRouteText("No route found between the two locations.");
const QLatin1String kGeocodingFailedText("Couldn't find a location for that address.");
const QLatin1String kInvalidApiKeyText("Invalid API key. Check your Mapbox key in Settings.");
} // namespace

TrafficProviderError TrafficProviderError::rateLimited(std::optional<double> retryAfter)
{
    TrafficProviderError error(Kind::rateLimited);
    error.m_retryAfter = retryAfter;
    return error;
}

TrafficProviderError TrafficProviderError::httpStatus(int statusCode)
{
    TrafficProviderError error(Kind::httpStatus);
    error.m_statusCode = statusCode;
    return error;
}

TrafficProviderError TrafficProviderError::apiError(QString code)
{
    TrafficProviderError error(Kind::apiError);
    // The service's text is shown, logged and reported: a service that echoes the request could
    // put the access key into it, and nothing bounds its length. Scrubbed whole, then cut.
    error.m_apiCode =
        boundedText(DiagnosticsService::scrubSensitiveData(code).value_or(QString()), kMaxApiCodeCharacters);
    return error;
}

TrafficProviderError TrafficProviderError::network(Error underlying)
{
    TrafficProviderError error(Kind::network);
    error.m_underlying = std::move(underlying);
    return error;
}

TrafficProviderError TrafficProviderError::decoding(Error underlying)
{
    TrafficProviderError error(Kind::decoding);
    error.m_underlying = std::move(underlying);
    return error;
}

TrafficProviderError TrafficProviderError::decoding(const DecodingError &underlying)
{
    return decoding(
        Error(QString::fromLatin1(kCocoaErrorDomain), kCoderReadCorruptError, underlying.message()));
}

TrafficProviderError TrafficProviderError::noRoute()
{
    return TrafficProviderError(Kind::noRoute);
}

TrafficProviderError TrafficProviderError::geocodingFailed(std::optional<Error> underlying)
{
    TrafficProviderError error(Kind::geocodingFailed);
    error.m_underlying = std::move(underlying);
    return error;
}

TrafficProviderError TrafficProviderError::invalidAPIKey()
{
    return TrafficProviderError(Kind::invalidAPIKey);
}

bool TrafficProviderError::isCancellation() const
{
    return m_kind == Kind::network && m_underlying && m_underlying->isUrlError(UrlError::cancelled);
}

QString TrafficProviderError::errorDescription() const
{
    switch (m_kind) {
    case Kind::rateLimited:
        return kRateLimitedText;
    case Kind::httpStatus:
        return kHttpStatusPrefix + QString::number(m_statusCode) + kErrorSuffix;
    case Kind::apiError:
        return kApiErrorPrefix + m_apiCode + kErrorSuffix;
    case Kind::network: {
        QString inner;
        if (m_underlying) {
            inner = m_underlying->description;
            if (inner.isEmpty() && m_underlying->isUrlError())
                inner = urlErrorDescription(m_underlying->code);
        }
        return kNetworkPrefix + inner;
    }
    case Kind::decoding:
        return kDecodingText;
    case Kind::noRoute:
        return kNoRouteText;
    case Kind::geocodingFailed:
        return kGeocodingFailedText;
    case Kind::invalidAPIKey:
        break;
    }
    return kInvalidApiKeyText;
}

} // namespace tolvane
