#pragma once

#include "platform/async/CancelToken.h"
#include "platform/async/Error.h"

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

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace tolvane {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// One completed HTTP exchange, whatever its status.
struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    // The first value of the header `name`, matched without regard to case.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

// The process's one URL-loading session. A request either completes with a status, headers and
// body (any status, error statuses included) or fails with a URL `Error`. Error descriptions are
// fixed texts: the request address may carry an access key, so nothing is ever taken from Qt's
// own error strings.
class HttpClient : public QObject {
    Q_OBJECT
public:
    using Result = std::expected<HttpResponse, Error>;

    static constexpr std::chrono::milliseconds kDefaultTimeout{60'000};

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

    QCoro::Task<Result> get(QUrl url, CancelToken token = {}, HttpHeaders headers = {});
    QCoro::Task<Result> post(QUrl url, QByteArray body, QByteArray contentType, CancelToken token = {},
                             HttpHeaders headers = {});

    // "Tolvane/<version>", sent with every request.
    static QByteArray userAgent();

private:
    QCoro::Task<Result> send(QByteArray verb, QUrl url, QByteArray body, HttpHeaders headers,
                             CancelToken token);
    Error transportError(const QNetworkReply *reply) const;
    bool isOffline() const;

    QNetworkAccessManager *m_manager = nullptr;
    QSet<QNetworkReply *> m_inFlight;
    std::chrono::milliseconds m_timeout = kDefaultTimeout;
    std::function<bool()> m_offlineProbe;
};

} // namespace tolvane
