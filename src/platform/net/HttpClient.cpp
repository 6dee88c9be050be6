#include "platform/net/HttpClient.h"

#include "platform/system/BundleInfo.h"

#include <QHostAddress>
#include <QLocale>
#include <QNetworkInformation>
#include <QPointer>
#include <QTimer>

#include <zlib.h>

#include <algorithm>
#include <coroutine>
#include <cstring>
#include <memory>
#include <utility>

namespace tolvane {

namespace {

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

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

// A body kept as the pieces it came in, joined once whole: appending to one growing array would
// hold its old and new storage at once on every growth, up to twice the body and more.
class PieceBody {
public:
    qint64 size() const { return m_size; }
    void append(QByteArray piece)
    {
        m_size += piece.size();
        m_pieces.append(std::move(piece));
    }
    // The whole body; the pieces go as they are copied.
    QByteArray join()
    {
        if (m_pieces.size() == 1)
            return std::exchange(m_pieces, {}).first();
        QByteArray whole(m_size, Qt::Uninitialized);
        char *out = whole.data();
        for (QByteArray &piece : m_pieces) {
            std::memcpy(out, piece.constData(), size_t(piece.size()));
            out += piece.size();
            piece = QByteArray();
        }
        m_pieces.clear();
        m_size = 0;
        return whole;
    }

private:
    QList<QByteArray> m_pieces;
    qint64 m_size = 0;
};

// Inflates a gzip, zlib or raw deflate body piece by piece as it arrives. Qt's own inflation ends a
// damaged stream, or one it takes for a bomb, early and without an error, which would hand on a
// cut body as a whole one; here the body must be decoded to its very end. A gzip body may be a
// series of members, each read in turn; anything else after the end of a stream is an error.
class Inflater {
public:
    Inflater()
    {
        m_ready = inflateInit2(&m_stream, MAX_WBITS + 32) == Z_OK && // zlib or gzip, by header
                  inflateGetHeader(&m_stream, &m_gzipHeader) == Z_OK;
    }
    ~Inflater()
    {
        if (m_ready)
            inflateEnd(&m_stream);
    }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    // Appends what `input` inflates to onto `out`; an error code as soon as `out` would pass
    // `maxBytes`, the stream is damaged, or something other than a further gzip member follows
    // the end of the stream.
    int feed(QByteArrayView input, PieceBody &out, qint64 maxBytes)
    {
        if (!m_ready)
            return UrlError::cannotDecodeContentData;
        if (input.isEmpty())
            return 0;
        m_started = true;
        // "deflate" is meant to be a zlib stream, but some servers send it raw: until the stream
        // gave anything, what came is kept to be read again as raw deflate.
        if (m_keepsHead)
            m_head.append(input.data(), input.size());
        char chunk[64 * 1024];
        qsizetype offset = 0;
        while (offset < input.size() || m_stream.avail_in > 0 || m_outputPending) {
            if (m_stream.avail_in == 0) {
                const qsizetype take = std::min<qsizetype>(input.size() - offset, 1 << 20);
                m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data() + offset));
                m_stream.avail_in = uInt(take);
                offset += take;
            }
            if (m_ended && !startNextMember())
                return UrlError::cannotDecodeContentData;
            m_stream.next_out = reinterpret_cast<Bytef *>(chunk);
            m_stream.avail_out = sizeof chunk;
            const int status = inflate(&m_stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                return retryAsRaw(out, maxBytes);
            const qsizetype produced = qsizetype(sizeof chunk - m_stream.avail_out);
            if (out.size() + produced > maxBytes)
                return UrlError::dataLengthExceedsMaximum;
            if (produced > 0)
                out.append(QByteArray(chunk, produced));
            m_outputPending = m_stream.avail_out == 0;
            if (produced > 0 || status == Z_STREAM_END) {
                m_keepsHead = false;
                m_head = QByteArray();
            }
            if (status == Z_STREAM_END) {
                m_ended = true;
                m_outputPending = false;
                continue;
            }
            if (status == Z_BUF_ERROR && m_stream.avail_in == 0 && offset >= input.size())
                break;
        }
        if (m_keepsHead && m_head.size() > kHeadKept) {
            m_keepsHead = false;
            m_head = QByteArray();
        }
        return 0;
    }

    // Whether the body ended with the end of a stream (or nothing came at all).
    bool isComplete() const { return m_ended || !m_started; }

private:
    static constexpr qsizetype kHeadKept = 64 * 1024;

    // After the end of a gzip member only another member may follow; a zlib or raw deflate stream
    // is the whole body.
    bool startNextMember()
    {
        if (m_raw || m_gzipHeader.done != 1)
            return false;
        if (inflateReset2(&m_stream, MAX_WBITS + 16) != Z_OK) // gzip only
            return false;
        m_ended = false;
        return true;
    }

    int retryAsRaw(PieceBody &out, qint64 maxBytes)
    {
        if (!m_keepsHead || m_raw)
            return UrlError::cannotDecodeContentData;
        inflateEnd(&m_stream);
        m_stream = z_stream{};
        m_ready = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK;
        m_raw = true;
        m_keepsHead = false;
        m_outputPending = false;
        const QByteArray head = std::exchange(m_head, QByteArray());
        return feed(head, out, maxBytes);
    }

    z_stream m_stream{};
    // Only whether the stream is gzip is read from it (`done` is 1 once a gzip header was read);
    // names, comments and extra fields are not kept.
    gz_header m_gzipHeader{};
    bool m_ready = false;
    bool m_raw = false;
    bool m_started = false;
    bool m_ended = false;
    bool m_outputPending = false;
    bool m_keepsHead = true;
    QByteArray m_head;
};

// A body taken from the connection as it arrives: inflated when compressed, and refused as soon as
// it passes the request's maximum, whatever the server announced.
class BodyCollector {
public:
    explicit BodyCollector(qint64 maxBytes) : m_maxBytes(maxBytes) {}

    // The answer's header fields are in; false when they already refuse the body (see `failure`):
    // an announced length past the maximum, an encoding that was not asked for.
    bool begin(const HttpResponse &head)
    {
        const QByteArray encoding =
            head.header("Content-Encoding").value_or(QByteArray()).trimmed().toLower();
        if (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate")
            m_inflater = std::make_unique<Inflater>();
        else if (!encoding.isEmpty() && encoding != "identity")
            m_failure = UrlError::cannotDecodeContentData;
        // A 204 or 304 answer has no body, whatever length it names.
        bool known = false;
        const qint64 announced =
            head.header("Content-Length").value_or(QByteArray()).trimmed().toLongLong(&known);
        if (known && announced > m_maxBytes && head.status != 204 && head.status != 304)
            m_failure = UrlError::dataLengthExceedsMaximum;
        return !m_failure;
    }

    // Takes what arrived; false once the body is refused (see `failure`).
    bool take(QByteArrayView arrived)
    {
        if (m_failure)
            return false;
        const qint64 arrivedSize = arrived.size();
        m_wireBytes += arrivedSize;
        m_peakHeld = std::max(m_peakHeld, m_body.size() + arrivedSize);
        if (!m_inflater) {
            if (m_body.size() + arrivedSize > m_maxBytes)
                m_failure = UrlError::dataLengthExceedsMaximum;
            else
                m_body.append(arrived.toByteArray());
        } else {
            if (const int error = m_inflater->feed(arrived, m_body, m_maxBytes); error != 0)
                m_failure = error;
            // Compressed data is never much longer than what it holds: a series of gzip members
            // that hold next to nothing is not read on without end.
            else if (m_wireBytes > m_maxBytes + m_maxBytes / 16 + 64 * 1024)
                m_failure = UrlError::dataLengthExceedsMaximum;
            m_peakHeld = std::max(m_peakHeld, m_body.size() + arrivedSize);
        }
        if (m_failure)
            m_body = PieceBody(); // what came is of no use now
        return !m_failure;
    }

    // The body once the answer was read to its end, or why it cannot be had.
    std::expected<QByteArray, int> finish()
    {
        if (m_failure)
            return std::unexpected(m_failure);
        if (m_inflater && !m_inflater->isComplete())
            return std::unexpected(UrlError::cannotDecodeContentData);
        return m_body.join();
    }

    int failure() const { return m_failure; }
    qint64 peakHeld() const { return m_peakHeld; }

private:
    qint64 m_maxBytes;
    PieceBody m_body;
    std::unique_ptr<Inflater> m_inflater;
    int m_failure = 0;
    qint64 m_wireBytes = 0;
    qint64 m_peakHeld = 0;
};

// Awaits the end of an exchange and resumes the request inside `finished` itself: a session that
// stops its exchanges as it goes sees every request end before it is gone.
class ExchangeEnd {
public:
    explicit ExchangeEnd(HttpExchange &exchange) : m_exchange(exchange) {}

    bool await_ready() const noexcept { return m_exchange.isFinished(); }
    void await_suspend(std::coroutine_handle<> request)
    {
        m_connection = QObject::connect(&m_exchange, &HttpExchange::finished, &m_exchange, [this, request] {
            QObject::disconnect(m_connection);
            request.resume(); // may end the request, and this awaiter with it
        });
    }
    void await_resume() const noexcept {}

private:
    HttpExchange &m_exchange;
    QMetaObject::Connection m_connection;
};

// The time-out and the cancellation of one request, redirects included; they stop the exchange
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
            stopExchange();
        });
        m_cancelConnection = token.onCancel(m_timer, [this] { stopExchange(); });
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

    void follow(HttpExchange *exchange) { m_exchange = exchange; }
    bool timedOut() const { return m_timedOut; }

private:
    void stopExchange()
    {
        if (m_exchange)
            m_exchange->stop();
    }

    QTimer *m_timer;
    QMetaObject::Connection m_cancelConnection;
    QPointer<HttpExchange> m_exchange;
    bool m_timedOut = false;
};

bool isFollowedRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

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
    : QObject(parent), m_offlineProbe(platformReportsOffline), m_userAgent(userAgent())
{}

HttpClient::~HttpClient()
{
    // Stopping resumes each waiting request at once, so no suspended caller outlives the session.
    const auto exchanges = m_inFlight;
    for (HttpExchange *exchange : exchanges)
        exchange->stop();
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
        // Asked for here so the body comes as sent and is inflated below, strictly and to a bound.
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

    RequestWatch watch(token, limits.timeout);
    for (int redirects = 0;; ++redirects) {
        HttpResponse response;
        std::optional<QUrl> redirectTo;
        BodyCollector collector(limits.maxBodySize);
        const std::unique_ptr<HttpExchange, DeleteLater> exchange(
            new HttpExchange(verb, url, requestHeaders(headers), body));
        watch.follow(exchange.get());
        m_inFlight.insert(exchange.get());
        exchange->start(
            [&](int status, const HttpHeaders &fields) {
                response.status = status;
                response.headers = fields;
                // A redirect's own body is not read: the request goes on at its target.
                if (const std::optional<QByteArray> location = response.header("Location");
                    location && isFollowedRedirect(status)) {
                    const QUrl target = url.resolved(QUrl::fromEncoded(*location));
                    if (target.isValid() && !target.host().isEmpty()) {
                        redirectTo = target;
                        return false;
                    }
                }
                return collector.begin(response);
            },
            [&collector](QByteArrayView piece) { return collector.take(piece); });
        co_await ExchangeEnd(*exchange);
        m_inFlight.remove(exchange.get());
        m_peakHeldBytes = std::max(m_peakHeldBytes, collector.peakHeld());

        if (token.isCancelled())
            co_return std::unexpected(Error::url(UrlError::cancelled));
        if (watch.timedOut())
            co_return std::unexpected(Error::url(UrlError::timedOut));
        if (redirectTo) {
            // Another origin could receive the request, access key included.
            if (!isSameOrigin(url, *redirectTo))
                co_return std::unexpected(Error::url(UrlError::redirectToNonExistentLocation));
            if (redirects >= kMaxRedirects)
                co_return std::unexpected(Error::url(UrlError::httpTooManyRedirects));
            // As browsers do: "See other" is fetched, and a form sent on is fetched after 301 or 302.
            if ((response.status == 303 && verb != "HEAD") ||
                ((response.status == 301 || response.status == 302) && verb == "POST")) {
                verb = QByteArrayLiteral("GET");
                body.clear();
                headers.removeIf([](const auto &field) {
                    return field.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
                });
            }
            url = *redirectTo;
            continue;
        }
        if (collector.failure())
            co_return std::unexpected(Error::url(collector.failure()));
        if (exchange->failure() != HttpExchange::Failure::none)
            co_return std::unexpected(transportError(int(exchange->failure()), url));
        std::expected<QByteArray, int> received = collector.finish();
        if (!received)
            co_return std::unexpected(Error::url(received.error()));
        response.body = std::move(*received);
        co_return response;
    }
}

Error HttpClient::transportError(int failure, const QUrl &url) const
{
    int code = UrlError::unknown;
    switch (HttpExchange::Failure(failure)) {
    case HttpExchange::Failure::cannotFindHost:
        code = UrlError::cannotFindHost;
        break;
    case HttpExchange::Failure::cannotConnectToHost:
        code = UrlError::cannotConnectToHost;
        break;
    case HttpExchange::Failure::connectionLost:
        code = UrlError::networkConnectionLost;
        break;
    case HttpExchange::Failure::secureConnectionFailed:
        code = UrlError::secureConnectionFailed;
        break;
    case HttpExchange::Failure::badServerResponse:
        code = UrlError::badServerResponse;
        break;
    case HttpExchange::Failure::stopped:
        code = UrlError::cancelled;
        break;
    case HttpExchange::Failure::none:
    case HttpExchange::Failure::unknown:
        code = UrlError::unknown;
        break;
    }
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
