#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace tolvane {

// The URL-loading error codes, with the platform's standard numeric values.
namespace UrlError {
inline constexpr int unknown = -1;
inline constexpr int cancelled = -999;
inline constexpr int badURL = -1000;
inline constexpr int timedOut = -1001;
inline constexpr int unsupportedURL = -1002;
inline constexpr int cannotFindHost = -1003;
inline constexpr int cannotConnectToHost = -1004;
inline constexpr int networkConnectionLost = -1005;
inline constexpr int dnsLookupFailed = -1006;
inline constexpr int httpTooManyRedirects = -1007;
inline constexpr int resourceUnavailable = -1008;
inline constexpr int notConnectedToInternet = -1009;
inline constexpr int redirectToNonExistentLocation = -1010;
inline constexpr int badServerResponse = -1011;
inline constexpr int userCancelledAuthentication = -1012;
inline constexpr int userAuthenticationRequired = -1013;
inline constexpr int zeroByteResource = -1014;
inline constexpr int cannotDecodeRawData = -1015;
inline constexpr int cannotDecodeContentData = -1016;
inline constexpr int cannotParseResponse = -1017;
inline constexpr int internationalRoamingOff = -1018;
inline constexpr int callIsActive = -1019;
inline constexpr int dataNotAllowed = -1020;
inline constexpr int dataLengthExceedsMaximum = -1103;
inline constexpr int secureConnectionFailed = -1200;
inline constexpr int serverCertificateHasBadDate = -1201;
inline constexpr int serverCertificateUntrusted = -1202;
inline constexpr int serverCertificateHasUnknownRoot = -1203;
inline constexpr int serverCertificateNotYetValid = -1204;
inline constexpr int clientCertificateRejected = -1205;
inline constexpr int clientCertificateRequired = -1206;
} // namespace UrlError

// Error domains, named as the platform names them so that logs and analytics read the same.
inline constexpr const char *kUrlErrorDomain = "NSURLErrorDomain";

// A transport or service failure: a small value with an optional underlying cause.
struct Error {
    QString domain;
    int code = 0;
    QString description;
    std::shared_ptr<const Error> underlying;

    Error() = default;
    Error(QString domain, int code, QString description = {}, std::optional<Error> underlying = std::nullopt);

    static Error url(int code, QString description = {});

    bool isUrlError() const { return domain == QLatin1String(kUrlErrorDomain); }
    bool isUrlError(int urlCode) const { return isUrlError() && code == urlCode; }

    friend bool operator==(const Error &a, const Error &b);
};

// The fixed English description of a URL error code; never built from a reply's own text,
// which can hold the full request address.
QString urlErrorDescription(int code);

} // namespace tolvane
