#pragma once

#include "platform/async/CancelToken.h"
#include "platform/async/Error.h"
#include "platform/net/HttpExchange.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <utility>

namespace tolvane {

class BundleInfo;

// The largest answer body a request takes unless its caller knows a smaller bound: far above any
// answer of the services used, far below what would strain the machine.
inline constexpr qint64 kDefaultMaxBodySize = 16 * 1024 * 1024;

// One completed HTTP exchange, whatever its status.
struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    // The first value of the header `name`, matched without regard to case.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

// A URL-loading session: the program makes one at start-up and hands it on. A request either completes with a
// status, headers and body (any status, error statuses included) or fails with a URL `Error`. Error
// descriptions are fixed texts: the request address may carry an access key, so nothing is ever taken from
// a library's own error strings. A body longer than the request's maximum fails with
// `dataLengthExceedsMaximum` as soon as it is known to be (never a cut body); a compressed body that cannot
// be inflated whole fails with `cannotDecodeContentData`. Redirects are followed within the request's origin
// only.
//
// Each request is one HTTP/1.1 exchange on a connection of its own, read on the calling thread (see
// `HttpExchange`): an answer never holds more than its maximum and one read buffer, whatever the server
// sends and however late this thread reads. Qt's own HTTP stack reads on its own thread, and its read
// buffer limit reaches that thread only after the request started, is lost on a redirect, and is not
// applied to 401 and 407 answers.
class HttpClient : public QObject {
    Q_OBJECT
public:
    using Result = std::expected<HttpResponse, Error>;

    static constexpr std::chrono::milliseconds kDefaultTimeout{60'000};
    // The most of an answer that waits in its connection, undecoded, before it is taken and counted.
    static constexpr qint64 kReadBufferSize = HttpExchange::kReadBufferSize;
    // The most redirects one request follows.
    static constexpr int kMaxRedirects = 50;

    explicit HttpClient(QObject *parent = nullptr);
    // Aborts every request still running; their callers see `cancelled`.
    ~HttpClient() override;

    // How long a request may take from start to the end of its body before it fails with
    // `timedOut`.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

    // Whether the machine is known to be offline; by default asks QNetworkInformation when a
    // backend is available. Replaceable for tests.
    void setOfflineProbe(std::function<bool()> probe) { m_offlineProbe = std::move(probe); }

    // `timeout` replaces the session's time-out for this request only.
    QCoro::Task<Result> get(QUrl url, CancelToken token = {}, HttpHeaders headers = {},
                            qint64 maxBodySize = kDefaultMaxBodySize,
                            std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    QCoro::Task<Result> post(QUrl url, QByteArray body, QByteArray contentType, CancelToken token = {},
                             HttpHeaders headers = {}, qint64 maxBodySize = kDefaultMaxBodySize,
                             std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // The most bytes one answer of this session held at once while it arrived: its body so far
    // (inflated) and the piece just taken from the reply.
    qint64 peakHeldBytes() const { return m_peakHeldBytes; }

    // What this session sends as User-Agent; `userAgent()` unless set.
    void setUserAgent(QByteArray userAgent) { m_userAgent = std::move(userAgent); }

    // The running program's User-Agent, see `userAgentFor`.
    static QByteArray userAgent();
    // "Tolvane/<version>", followed by the build's contact address in parentheses when it has one,
    // so that servers with a usage policy know who to ask about this program's traffic.
    static QByteArray userAgentFor(const BundleInfo &bundle);

private:
    struct RequestLimits {
        qint64 maxBodySize;
        std::chrono::milliseconds timeout;
    };

    QCoro::Task<Result> send(QByteArray verb, QUrl url, QByteArray body, HttpHeaders headers,
                             CancelToken token, RequestLimits limits);
    // Why a request is not sent at all: cancelled already, no usable address, no web scheme.
    static std::optional<Error> refusedBeforeSending(const QUrl &url, const CancelToken &token);
    // What every request says of itself, followed by the caller's fields (which replace those of
    // the same name).
    HttpHeaders requestHeaders(const HttpHeaders &callerHeaders) const;
    Error transportError(int failure, const QUrl &url) const;
    bool isOffline() const;

    QSet<HttpExchange *> m_inFlight;
    std::chrono::milliseconds m_timeout = kDefaultTimeout;
    std::function<bool()> m_offlineProbe;
    QByteArray m_userAgent;
    qint64 m_peakHeldBytes = 0;
};

} // namespace tolvane
