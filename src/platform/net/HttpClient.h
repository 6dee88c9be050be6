#pragma once

#include "platform/async/CancelToken.h"
#include "platform/async/Error.h"
#include "platform/net/HttpTransfer.h"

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
#include <memory>
#include <optional>
#include <utility>

namespace tolvane {

class BundleInfo;
class CurlMulti;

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
// Requests go through libcurl's multi interface on this thread's event loop (`CurlMulti`): connections
// and TLS sessions are kept and reused per server, HTTP/2 where a server offers it, and proxies are taken
// from `http_proxy`, `https_proxy`, `all_proxy` and `no_proxy` as curl reads them. curl reads a
// connection only when this thread's event loop lets it, one read buffer at a time, and hands each piece
// to the request's body collector at once: an answer never holds more than its maximum and one read
// buffer, whatever the server sends and however late this thread reads. Each request reads about one
// buffer per pass of the event loop, so fast answers leave painting and input their turn; a stopped
// request never waits for its name lookup; only GET is ever sent twice (once more, when a kept
// connection turns out closed).
class HttpClient : public QObject {
    Q_OBJECT
public:
    using Result = std::expected<HttpResponse, Error>;

    static constexpr std::chrono::milliseconds kDefaultTimeout{60'000};
    // The most of an answer read from its connection at once, before it is taken and counted.
    static constexpr qint64 kReadBufferSize = HttpTransfer::kReadBufferSize;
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

    // A file of PEM certificates trusted instead of the system's, for a local server with a
    // certificate of its own (tests, the benchmark); empty: the system's. Peer and name are verified
    // either way, and the file is read once for the session, as the system's is.
    void setCertificateAuthoritiesFile(QString path) { m_certificateAuthoritiesFile = std::move(path); }

    // `timeout` replaces the session's time-out for this request only.
    QCoro::Task<Result> get(QUrl url, CancelToken token = {}, HttpHeaders headers = {},
                            qint64 maxBodySize = kDefaultMaxBodySize,
                            std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    QCoro::Task<Result> post(QUrl url, QByteArray body, QByteArray contentType, CancelToken token = {},
                             HttpHeaders headers = {}, qint64 maxBodySize = kDefaultMaxBodySize,
                             std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // The most bytes one answer of this session held at once while it arrived: its body so far
    // (inflated) and the piece just read from its connection.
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
    Error transportError(int code, const QUrl &url) const;
    bool isOffline() const;

    std::unique_ptr<CurlMulti> m_multi;
    QSet<HttpTransfer *> m_inFlight;
    bool m_closing = false;
    std::chrono::milliseconds m_timeout = kDefaultTimeout;
    std::function<bool()> m_offlineProbe;
    QByteArray m_userAgent;
    QString m_certificateAuthoritiesFile;
    qint64 m_peakHeldBytes = 0;
};

} // namespace tolvane
