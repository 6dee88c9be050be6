#include "platform/net/HttpClient.h"

#include "platform/system/BundleInfo.h"

#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <zlib.h>

#include <algorithm>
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

// A body taken from the reply as it arrives, so that the network thread never holds more than
// the reply's read buffer: inflated when compressed, and refused as soon as it passes the
// request's maximum, whatever the server announced.
class BodyCollector {
public:
    explicit BodyCollector(qint64 maxBytes) : m_maxBytes(maxBytes) {}

    // Takes what arrived; false once the body is refused (see `failure`).
    bool take(const QNetworkReply &reply, QByteArray arrived)
    {
        if (m_failure)
            return false;
        if (!m_encodingKnown) {
            m_encodingKnown = true;
            const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
            if (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate")
                m_inflater = std::make_unique<Inflater>();
            else if (!encoding.isEmpty() && encoding != "identity")
                m_failure = UrlError::cannotDecodeContentData;
        }
        if (!m_failure) {
            const qint64 arrivedSize = arrived.size();
            m_wireBytes += arrivedSize;
            m_peakHeld = std::max(m_peakHeld, m_body.size() + arrivedSize);
            if (!m_inflater) {
                if (m_body.size() + arrived.size() > m_maxBytes)
                    m_failure = UrlError::dataLengthExceedsMaximum;
                else
                    m_body.append(std::move(arrived));
            } else {
                if (const int error = m_inflater->feed(arrived, m_body, m_maxBytes); error != 0)
                    m_failure = error;
                // Compressed data is never much longer than what it holds: a series of gzip members
                // that hold next to nothing is not read on without end.
                else if (m_wireBytes > m_maxBytes + m_maxBytes / 16 + 64 * 1024)
                    m_failure = UrlError::dataLengthExceedsMaximum;
                m_peakHeld = std::max(m_peakHeld, m_body.size() + arrivedSize);
            }
        }
        if (m_failure)
            m_body = PieceBody(); // what came is of no use now
        return !m_failure;
    }

    // The body once the reply ended, or why it cannot be had.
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
    bool m_encodingKnown = false;
    int m_failure = 0;
    qint64 m_wireBytes = 0;
    qint64 m_peakHeld = 0;
};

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
    : QObject(parent), m_manager(new QNetworkAccessManager(this)), m_offlineProbe(platformReportsOffline),
      m_userAgent(userAgent())
{}

HttpClient::~HttpClient()
{
    // Abort resumes each waiting request at once, so no suspended caller outlives the session.
    const auto replies = m_inFlight;
    for (QNetworkReply *reply : replies)
        reply->abort();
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

QNetworkRequest HttpClient::makeRequest(const QUrl &url, const HttpHeaders &headers) const
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    // Asked for here, so Qt hands the body over as it came and it is inflated below.
    request.setRawHeader("Accept-Encoding", "gzip, deflate");
    // A redirect elsewhere could carry the request, access key included, to another server.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    if (url.scheme() == QLatin1String("https") && QSslSocket::supportsSsl()) {
        QSslConfiguration tls = request.sslConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        request.setSslConfiguration(tls);
    }
    return request;
}

// What is followed on one running reply: its time-out, its cancellation and its body as it comes.
struct HttpClient::ReplyWatch {
    std::shared_ptr<bool> timedOut = std::make_shared<bool>(false);
    std::shared_ptr<bool> tooLong = std::make_shared<bool>(false);
    std::shared_ptr<BodyCollector> collector;
    QTimer *timer = nullptr;
    QMetaObject::Connection cancelConnection;
    std::function<void()> takeArrived;
};

HttpClient::ReplyWatch HttpClient::watchReply(QNetworkReply *raw, const CancelToken &token,
                                              const RequestLimits &limits)
{
    ReplyWatch watch;
    // Our own timer: Qt's transfer time-out ends a reply exactly like abort(), so a time-out could
    // not be told from a cancellation. The timer is a child of the reply and goes with it.
    watch.timer = new QTimer(raw);
    watch.timer->setSingleShot(true);
    watch.timer->setTimerType(Qt::PreciseTimer);
    connect(watch.timer, &QTimer::timeout, raw, [raw, timedOut = watch.timedOut] {
        *timedOut = true;
        raw->abort();
    });
    watch.timer->start(limits.timeout);
    watch.cancelConnection = token.onCancel(raw, [raw] { raw->abort(); });

    // The body is refused as soon as it is known to be too long: by its announced length, or by
    // what has arrived (inflated) so far. It is taken out of the reply as it comes, and the reply
    // buffers little: Qt's network thread reads on only as the buffer empties, so a server that
    // never ends its answer is never read far ahead of the check.
    raw->setReadBufferSize(kReadBufferSize);
    watch.collector = std::make_shared<BodyCollector>(limits.maxBodySize);
    const auto refuseAnnounced = [raw, tooLong = watch.tooLong, maxBodySize = limits.maxBodySize] {
        const QVariant announced = raw->header(QNetworkRequest::ContentLengthHeader);
        if (!*tooLong && announced.isValid() && announced.toLongLong() > maxBodySize) {
            *tooLong = true;
            raw->abort();
        }
    };
    watch.takeArrived = [raw, collector = watch.collector] {
        if (!collector->failure() && !collector->take(*raw, raw->readAll()))
            raw->abort();
    };
    connect(raw, &QNetworkReply::metaDataChanged, raw, refuseAnnounced);
    connect(raw, &QNetworkReply::readyRead, raw, watch.takeArrived);
    return watch;
}

HttpClient::Result HttpClient::outcome(QNetworkReply *raw, const ReplyWatch &watch,
                                       const CancelToken &token) const
{
    if (token.isCancelled())
        return std::unexpected(Error::url(UrlError::cancelled));
    if (*watch.timedOut)
        return std::unexpected(Error::url(UrlError::timedOut));
    if (*watch.tooLong || watch.collector->failure() == UrlError::dataLengthExceedsMaximum)
        return std::unexpected(Error::url(UrlError::dataLengthExceedsMaximum));

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = raw->error();
    // Once a status arrived, Qt's error codes from 100 upwards merely restate it (400 and 407
    // included); the lower ones are transport failures, such as a body cut short. A body that
    // could not be decoded was aborted here, and says so itself.
    const bool transportFailure = error != QNetworkReply::NoError &&
                                  error < QNetworkReply::ProxyConnectionRefusedError &&
                                  !watch.collector->failure();
    if (transportFailure || !status.isValid())
        return std::unexpected(transportError(raw));

    std::expected<QByteArray, int> received = watch.collector->finish();
    if (!received)
        return std::unexpected(Error::url(received.error()));
    HttpResponse response;
    response.status = status.toInt();
    response.headers = raw->rawHeaderPairs();
    response.body = std::move(*received);
    return response;
}

QCoro::Task<HttpClient::Result> HttpClient::send(QByteArray verb, QUrl url, QByteArray body,
                                                 HttpHeaders headers, CancelToken token, RequestLimits limits)
{
    if (const std::optional<Error> refused = refusedBeforeSending(url, token))
        co_return std::unexpected(*refused);

    const QNetworkRequest request = makeRequest(url, headers);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        verb == "GET" ? m_manager->get(request) : m_manager->sendCustomRequest(request, verb, body));
    QNetworkReply *raw = reply.get();
    m_inFlight.insert(raw);
    const ReplyWatch watch = watchReply(raw, token, limits);

    co_await raw;

    QObject::disconnect(watch.cancelConnection);
    watch.timer->stop();
    m_inFlight.remove(raw);
    if (!*watch.tooLong && !token.isCancelled() && !*watch.timedOut)
        watch.takeArrived();
    m_peakHeldBytes = std::max(m_peakHeldBytes, watch.collector->peakHeld());
    co_return outcome(raw, watch, token);
}

Error HttpClient::transportError(const QNetworkReply *reply) const
{
    int code = UrlError::unknown;
    switch (reply->error()) {
    case QNetworkReply::NoError:
        code = UrlError::badServerResponse;
        break;
    case QNetworkReply::ConnectionRefusedError:
        code = UrlError::cannotConnectToHost;
        break;
    case QNetworkReply::RemoteHostClosedError:
        code = UrlError::networkConnectionLost;
        break;
    case QNetworkReply::HostNotFoundError:
        code = UrlError::cannotFindHost;
        break;
    case QNetworkReply::TimeoutError:
        code = UrlError::timedOut;
        break;
    case QNetworkReply::OperationCanceledError:
        code = UrlError::cancelled;
        break;
    case QNetworkReply::SslHandshakeFailedError:
        code = UrlError::secureConnectionFailed;
        break;
    case QNetworkReply::TemporaryNetworkFailureError:
        code = UrlError::networkConnectionLost;
        break;
    case QNetworkReply::NetworkSessionFailedError:
        code = UrlError::notConnectedToInternet;
        break;
    case QNetworkReply::TooManyRedirectsError:
        code = UrlError::httpTooManyRedirects;
        break;
    case QNetworkReply::InsecureRedirectError:
        code = UrlError::redirectToNonExistentLocation;
        break;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        code = UrlError::cannotConnectToHost;
        break;
    case QNetworkReply::ProtocolUnknownError:
        code = UrlError::unsupportedURL;
        break;
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        code = UrlError::badServerResponse;
        break;
    default:
        code = UrlError::unknown;
        break;
    }
    // A failure to reach a remote host while the platform says there is no network is reported
    // as being offline; the loopback host is reachable without any network.
    const bool reachFailure = code == UrlError::cannotConnectToHost || code == UrlError::cannotFindHost ||
                              code == UrlError::networkConnectionLost || code == UrlError::unknown;
    if (reachFailure && !isLoopbackHost(reply->url()) && isOffline())
        code = UrlError::notConnectedToInternet;
    return Error::url(code);
}

bool HttpClient::isOffline() const
{
    return m_offlineProbe && m_offlineProbe();
}

} // namespace tolvane
