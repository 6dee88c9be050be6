#pragma once

#include "model/JsonFields.h"
#include "platform/async/Error.h"

#include <QString>

#include <optional>
#include <variant>

namespace tolvane {

// The closed set of failures a traffic provider reports, each with its user-facing text.
class TrafficProviderError {
public:
    static constexpr qsizetype kMaxApiCodeCharacters = 100;

    enum class Kind {
        rateLimited, // payload: retryAfter (seconds), when the service named a wait
        httpStatus,  // payload: statusCode
        apiError,    // payload: apiCode, the service's own error code
        network,     // payload: underlying transport error
        decoding,    // payload: underlying reading error
        noRoute,
        geocodingFailed, // payload: underlying geocoder error, when the service failed
        invalidAPIKey,
    };

    static TrafficProviderError rateLimited(std::optional<double> retryAfter = std::nullopt);
    static TrafficProviderError httpStatus(int statusCode);
    // The code as kept: scrubbed of access keys and other private data, at most
    // kMaxApiCodeCharacters long.
    static TrafficProviderError apiError(QString code);
    static TrafficProviderError network(Error underlying);
    static TrafficProviderError decoding(Error underlying);
    // A response that did not have the expected shape.
    static TrafficProviderError decoding(const DecodingError &underlying);
    static TrafficProviderError noRoute();
    // `underlying`: the geocoder's error, when the service failed rather than found nothing.
    static TrafficProviderError geocodingFailed(std::optional<Error> underlying = std::nullopt);
    static TrafficProviderError invalidAPIKey();

    Kind kind() const { return m_kind; }

    // Payloads: empty / 0 for the kinds that do not carry them.
    std::optional<double> retryAfter() const { return m_retryAfter; }
    int statusCode() const { return m_statusCode; }
    QString apiCode() const { return m_apiCode; }
    // The wrapped error of `network`, `decoding` and a failed service's `geocodingFailed`, else none.
    const std::optional<Error> &underlying() const { return m_underlying; }

    // A `network` error wrapping a cancelled URL request: the caller gave up, nothing failed.
    bool isCancellation() const;

    // The text shown to the user (and the error's localized description).
    QString errorDescription() const;

private:
    explicit TrafficProviderError(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    std::optional<double> m_retryAfter;
    int m_statusCode = 0;
    QString m_apiCode;
    std::optional<Error> m_underlying;
};

// Error domain and code of a response that could not be read, as the platform names them.
inline constexpr const char *kCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr int kCoderReadCorruptError = 4864;

} // namespace tolvane
