#include "platform/async/Error.h"

namespace tolvane {

Error::Error(QString domain_, int code_, QString description_, std::optional<Error> underlying_)
    : domain(std::move(domain_)), code(code_), description(std::move(description_))
{
    if (underlying_)
        underlying = std::make_shared<const Error>(std::move(*underlying_));
}

Error Error::url(int code, QString description)
{
    if (description.isEmpty())
        description = urlErrorDescription(code);
    return Error(QString::fromLatin1(kUrlErrorDomain), code, std::move(description));
}

bool operator==(const Error &a, const Error &b)
{
    if (a.domain != b.domain || a.code != b.code || a.description != b.description)
        return false;
    if (!a.underlying || !b.underlying)
        return !a.underlying && !b.underlying;
    return *a.underlying == *b.underlying;
}

QString urlErrorDescription(int code)
{
    switch (code) {
    case UrlError::cancelled:
        return QStringLiteral("cancelled");
    case UrlError::badURL:
        return QStringLiteral("unsupported URL");
    case UrlError::timedOut:
        return QStringLiteral("The request timed out.");
    case UrlError::unsupportedURL:
        return QStringLiteral("unsupported URL");
    case UrlError::cannotFindHost:
        return QStringLiteral("A server with the specified hostname could not be found.");
    case UrlError::cannotConnectToHost:
        return QStringLiteral("Could not connect to the server.");
    case UrlError::networkConnectionLost:
        return QStringLiteral("The network connection was lost.");
    case UrlError::dnsLookupFailed:
        return QStringLiteral("The DNS lookup failed.");
    case UrlError::httpTooManyRedirects:
        return QStringLiteral("too many HTTP redirects");
    case UrlError::notConnectedToInternet:
        return QStringLiteral("The Internet connection appears to be offline.");
    case UrlError::badServerResponse:
        return QStringLiteral("The server returned a bad response.");
    case UrlError::cannotParseResponse:
        return QStringLiteral("cannot parse response");
    case UrlError::cannotDecodeContentData:
        return QStringLiteral("cannot decode content data");
    case UrlError::dataLengthExceedsMaximum:
        return QStringLiteral("resource exceeds maximum size");
    case UrlError::secureConnectionFailed:
        return QStringLiteral(
            "An SSL error has occurred and a secure connection to the server cannot be made.");
    case UrlError::serverCertificateHasBadDate:
    case UrlError::serverCertificateUntrusted:
    case UrlError::serverCertificateHasUnknownRoot:
    case UrlError::serverCertificateNotYetValid:
        return QStringLiteral("The certificate for this server is invalid.");
    default:
        return QStringLiteral("An unknown error occurred.");
    }
}

} // namespace tolvane
