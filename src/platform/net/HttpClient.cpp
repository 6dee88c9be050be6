#include "platform/net/HttpClient.h"

#include "platform/net/CurlMulti.h"
#include "platform/system/BundleInfo.h"

#include <QHostAddress>
#include <QLocale>
#include <QNetworkInformation>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <memory>
#include <utility>

namespace tolvane {

namespace {

bool isLoopbackHost(const QUrl &url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool platformReportsOffline()
{
    // Loaded on first need only: the backend talks to the system bus.
    static const bool loaded = QNetworkInformation::loadDefaultBackend();
    const QNetworkInformation *information = loaded ? QNetworkInformation::instance() : nullptr;
    return information && information->reachability() == QNetworkInformation::Reachability::Disconnected;
}

// Awaits the end of a transfer; the request resumes inside the transfer's own end, so a session
// that stops its transfers as it goes sees every request end before it is gone.
class TransferEnd {
public:
    explicit TransferEnd(HttpTransfer &transfer) : m_transfer(transfer) {}

    bool await_ready() const noexcept { return m_transfer.isFinished(); }
    void await_suspend(std::coroutine_handle<> request) { m_transfer.setWaiter(request); }
    void await_resume() const noexcept {}

private:
    HttpTransfer &m_transfer;
};

// The time-out and the cancellation of one request, redirects included; they stop the transfer
// running. The time-out is our own, so that it is never taken for a cancellation. The timer goes
// later, not with the request: a request can end inside the timer's own signal.
class RequestWatch {
public:
    RequestWatch(const CancelToken &token, std::chrono::milliseconds timeout) : m_timer(new QTimer)
    {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] {
            m_timedOut = true;
            stopTransfer();
        });
        m_cancelConnection = token.onCancel(m_timer, [this] { stopTransfer(); });
        m_timer->start(timeout);
    }
    ~RequestWatch()
    {
        QObject::disconnect(m_cancelConnection);
        m_timer->disconnect();
        m_timer->stop();
        m_timer->deleteLater();
    }
    RequestWatch(const RequestWatch &) = delete;
    RequestWatch &operator=(const RequestWatch &) = delete;

    // The transfer running now, or none between two.
    void follow(HttpTransfer *transfer) { m_transfer = transfer; }
    bool timedOut() const { return m_timedOut; }

private:
    void stopTransfer()
    {
        if (HttpTransfer *transfer = std::exchange(m_transfer, nullptr))
            transfer->stop();
    }

    QTimer *m_timer;
    QMetaObject::Connection m_cancelConnection;
    HttpTransfer *m_transfer = nullptr;
    bool m_timedOut = false;
};

bool isSameOrigin(const QUrl &a, const QUrl &b)
{
    const auto defaultPort = [](const QUrl &url) {
        return url.scheme() == QLatin1String("https") ? 443 : 80;
    };
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}

// The languages answers are wanted in, as Qt's HTTP stack has always sent them: the system's,
// then English, then any.
QByteArray acceptLanguage()
{
    QString name = QLocale::system().name();
    if (name == QLatin1String("C"))
        name = QStringLiteral("en");
    name.replace(u'_', u'-');
    return name.toLatin1() + (name.startsWith(QLatin1String("en")) ? ",*" : ",en,*");
}

} // namespace

std::optional<QByteArray> HttpResponse::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

HttpClient::HttpClient(QObject *parent)
    : QObject(parent), m_multi(std::make_unique<CurlMulti>()), m_offlineProbe(platformReportsOffline),
      m_userAgent(userAgent())
{}

HttpClient::~HttpClient()
{
    // Stopping resumes each waiting request at once, so no suspended caller outlives the session;
    // what they do next may end others, so each is taken out before it is stopped.
    m_closing = true;
    while (!m_inFlight.isEmpty()) {
        HttpTransfer *transfer = *m_inFlight.cbegin();
        m_inFlight.remove(transfer);
        transfer->stop();
    }
}

QByteArray HttpClient::userAgent()
{
    static const QByteArray agent = userAgentFor(BundleInfo::main());
    return agent;
}

QByteArray HttpClient::userAgentFor(const BundleInfo &bundle)
{
    QByteArray agent =
        "Tolvane/" + bundle.string(BundleInfo::kShortVersionKey).value_or(QString()).toLatin1();
    // Printable ASCII without the parentheses, so the value can neither break the header nor its
    // comment.
    QByteArray contact;
    for (const QChar c : bundle.string(BundleInfo::kContactAddressKey).value_or(QString()).trimmed()) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'(' && c != u')')
            contact.append(char(c.unicode()));
    }
    contact = contact.trimmed();
    if (!contact.isEmpty())
        agent += " (" + contact + ')';
    return agent;
}

QCoro::Task<HttpClient::Result> HttpClient::get(QUrl url, CancelToken token, HttpHeaders headers,
                                                qint64 maxBodySize,
                                                std::optional<std::chrono::milliseconds> timeout)
{
    co_return co_await send(QByteArrayLiteral("GET"), std::move(url), {}, std::move(headers),
                            std::move(token), RequestLimits{maxBodySize, timeout.value_or(m_timeout)});
}

QCoro::Task<HttpClient::Result> HttpClient::post(QUrl url, QByteArray body, QByteArray contentType,
                                                 CancelToken token, HttpHeaders headers, qint64 maxBodySize,
                                                 std::optional<std::chrono::milliseconds> timeout)
{
    if (!contentType.isEmpty())
        headers.append({QByteArrayLiteral("Content-Type"), contentType});
    co_return co_await send(QByteArrayLiteral("POST"), std::move(url), std::move(body), std::move(headers),
                            std::move(token), RequestLimits{maxBodySize, timeout.value_or(m_timeout)});
}

std::optional<Error> HttpClient::refusedBeforeSending(const QUrl &url, const CancelToken &token)
{
    if (token.isCancelled())
        return Error::url(UrlError::cancelled);
    if (!url.isValid() || url.host().isEmpty())
        return Error::url(UrlError::badURL);
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return Error::url(UrlError::unsupportedURL);
    return std::nullopt;
}

HttpHeaders HttpClient::requestHeaders(const HttpHeaders &callerHeaders) const
{
    HttpHeaders headers = {
        {QByteArrayLiteral("User-Agent"), m_userAgent},
        // Asked for here so the body comes as sent and is inflated by the collector, strictly and to a
        // bound.
        {QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("gzip, deflate")},
        {QByteArrayLiteral("Accept-Language"), acceptLanguage()},
    };
    for (const auto &field : callerHeaders) {
        headers.removeIf(
            [&field](const auto &own) { return own.first.compare(field.first, Qt::CaseInsensitive) == 0; });
    }
    headers.append(callerHeaders);
    return headers;
}

QCoro::Task<HttpClient::Result> HttpClient::send(QByteArray verb, QUrl url, QByteArray body,
                                                 HttpHeaders headers, CancelToken token, RequestLimits limits)
{
    if (const std::optional<Error> refused = refusedBeforeSending(url, token))
        co_return std::unexpected(*refused);
    if (m_closing)
        co_return std::unexpected(Error::url(UrlError::cancelled));

    RequestWatch watch(token, limits.timeout);
    for (int redirects = 0;; ++redirects) {
        HttpTransfer transfer(*m_multi, HttpTransfer::Request{verb, url, requestHeaders(headers), body,
                                                              limits.maxBodySize, m_certificateAuthoritiesFile});
        watch.follow(&transfer);
        m_inFlight.insert(&transfer);
        transfer.start();
        co_await TransferEnd(transfer);
        watch.follow(nullptr);
        m_inFlight.remove(&transfer);
        m_peakHeldBytes = std::max(m_peakHeldBytes, transfer.peakHeldBytes());

        if (token.isCancelled())
            co_return std::unexpected(Error::url(UrlError::cancelled));
        if (watch.timedOut())
            co_return std::unexpected(Error::url(UrlError::timedOut));
        // The session went.
        if (transfer.wasStopped())
            co_return std::unexpected(Error::url(UrlError::cancelled));
        if (const std::optional<QUrl> &target = transfer.redirectTarget()) {
            // Another origin could receive the request, access key included.
            if (!isSameOrigin(url, *target))
                co_return std::unexpected(Error::url(UrlError::redirectToNonExistentLocation));
            if (redirects >= kMaxRedirects)
                co_return std::unexpected(Error::url(UrlError::httpTooManyRedirects));
            const int status = transfer.status();
            // As browsers do: "See other" is fetched, and a form sent on is fetched after 301 or 302.
            if ((status == 303 && verb != "HEAD") || ((status == 301 || status == 302) && verb == "POST")) {
                verb = QByteArrayLiteral("GET");
                body.clear();
                headers.removeIf([](const auto &field) {
                    return field.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
                });
            }
            url = *target;
            continue;
        }
        if (transfer.failure() != 0)
            co_return std::unexpected(transportError(transfer.failure(), url));
        std::expected<QByteArray, int> received = transfer.takeBody();
        if (!received)
            co_return std::unexpected(Error::url(received.error()));
        co_return HttpResponse{transfer.status(), transfer.headers(), std::move(*received)};
    }
}

Error HttpClient::transportError(int code, const QUrl &url) const
{
    // A failure to reach a remote host while the platform says there is no network is reported
    // as being offline; the loopback host is reachable without any network.
    const bool reachFailure = code == UrlError::cannotConnectToHost || code == UrlError::cannotFindHost ||
                              code == UrlError::networkConnectionLost || code == UrlError::unknown;
    if (reachFailure && !isLoopbackHost(url) && isOffline())
        code = UrlError::notConnectedToInternet;
    return Error::url(code);
}

bool HttpClient::isOffline() const
{
    return m_offlineProbe && m_offlineProbe();
}

} // namespace tolvane
