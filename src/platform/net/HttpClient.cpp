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

#include <memory>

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

// Inflates a gzip, zlib or raw deflate body to at most `maxBytes`. Qt's own inflation ends a
// damaged stream, or one it takes for a bomb, early and without an error, which would hand on a
// cut body as a whole one; here the stream must end properly.
std::expected<QByteArray, int> inflateBody(const QByteArray &compressed, qint64 maxBytes)
{
    const auto attempt = [&](int windowBits) -> std::expected<QByteArray, int> {
        z_stream stream{};
        if (inflateInit2(&stream, windowBits) != Z_OK)
            return std::unexpected(UrlError::cannotDecodeContentData);
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
        stream.avail_in = uInt(compressed.size());
        QByteArray out;
        char chunk[64 * 1024];
        int status = Z_OK;
        while (status == Z_OK) {
            stream.next_out = reinterpret_cast<Bytef *>(chunk);
            stream.avail_out = sizeof chunk;
            status = inflate(&stream, Z_NO_FLUSH);
            const qsizetype produced = qsizetype(sizeof chunk - stream.avail_out);
            if (out.size() + produced > maxBytes) {
                inflateEnd(&stream);
                return std::unexpected(UrlError::dataLengthExceedsMaximum);
            }
            out.append(chunk, produced);
        }
        inflateEnd(&stream);
        if (status != Z_STREAM_END)
            return std::unexpected(UrlError::cannotDecodeContentData);
        return out;
    };
    // "deflate" is meant to be a zlib stream, but some servers send it raw.
    auto wrapped = attempt(MAX_WBITS + 32); // zlib or gzip, told apart by the header
    if (!wrapped && wrapped.error() == UrlError::cannotDecodeContentData)
        return attempt(-MAX_WBITS);
    return wrapped;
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
                                                qint64 maxBodySize)
{
    co_return co_await send(QByteArrayLiteral("GET"), std::move(url), {}, std::move(headers),
                            std::move(token), maxBodySize);
}

QCoro::Task<HttpClient::Result> HttpClient::post(QUrl url, QByteArray body, QByteArray contentType,
                                                 CancelToken token, HttpHeaders headers, qint64 maxBodySize)
{
    if (!contentType.isEmpty())
        headers.append({QByteArrayLiteral("Content-Type"), contentType});
    co_return co_await send(QByteArrayLiteral("POST"), std::move(url), std::move(body), std::move(headers),
                            std::move(token), maxBodySize);
}

QCoro::Task<HttpClient::Result> HttpClient::send(QByteArray verb, QUrl url, QByteArray body,
                                                 HttpHeaders headers, CancelToken token, qint64 maxBodySize)
{
    if (token.isCancelled())
        co_return std::unexpected(Error::url(UrlError::cancelled));
    if (!url.isValid() || url.host().isEmpty())
        co_return std::unexpected(Error::url(UrlError::badURL));
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        co_return std::unexpected(Error::url(UrlError::unsupportedURL));

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    // Asked for here, so Qt hands the body over as it came and it is inflated below.
    request.setRawHeader("Accept-Encoding", "gzip, deflate");
    // A redirect elsewhere could carry the request, access key included, to another server.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    if (scheme == QLatin1String("https") && QSslSocket::supportsSsl()) {
        QSslConfiguration tls = request.sslConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        request.setSslConfiguration(tls);
    }

    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        verb == "GET" ? m_manager->get(request) : m_manager->sendCustomRequest(request, verb, body));
    QNetworkReply *raw = reply.get();
    m_inFlight.insert(raw);

    // Our own timer: Qt's transfer time-out ends a reply exactly like abort(), so a time-out could
    // not be told from a cancellation. The timer is a child of the reply and goes with it.
    auto timedOut = std::make_shared<bool>(false);
    auto *timer = new QTimer(raw);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, raw, [raw, timedOut] {
        *timedOut = true;
        raw->abort();
    });
    timer->start(m_timeout);
    const QMetaObject::Connection cancelConnection = token.onCancel(raw, [raw] { raw->abort(); });

    // The body is refused as soon as it is known to be too long: by its announced length, or by
    // what has arrived (inflated) so far when the length is not announced or not true.
    auto tooLong = std::make_shared<bool>(false);
    const auto refuseWhenTooLong = [raw, tooLong, maxBodySize] {
        const QVariant announced = raw->header(QNetworkRequest::ContentLengthHeader);
        const bool overLength = announced.isValid() && announced.toLongLong() > maxBodySize;
        if (!*tooLong && (overLength || raw->bytesAvailable() > maxBodySize)) {
            *tooLong = true;
            raw->abort();
        }
    };
    connect(raw, &QNetworkReply::metaDataChanged, raw, refuseWhenTooLong);
    connect(raw, &QNetworkReply::readyRead, raw, refuseWhenTooLong);

    co_await raw;

    QObject::disconnect(cancelConnection);
    timer->stop();
    m_inFlight.remove(raw);

    if (token.isCancelled())
        co_return std::unexpected(Error::url(UrlError::cancelled));
    if (*timedOut)
        co_return std::unexpected(Error::url(UrlError::timedOut));
    if (*tooLong || raw->bytesAvailable() > maxBodySize)
        co_return std::unexpected(Error::url(UrlError::dataLengthExceedsMaximum));

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = raw->error();
    // Once a status arrived, Qt's error codes from 100 upwards merely restate it (400 and 407
    // included); the lower ones are transport failures, such as a body cut short.
    const bool transportFailure =
        error != QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError;
    if (transportFailure || !status.isValid())
        co_return std::unexpected(transportError(raw));

    HttpResponse response;
    response.status = status.toInt();
    response.headers = raw->rawHeaderPairs();
    response.body = raw->readAll();
    const QByteArray encoding =
        response.header("Content-Encoding").value_or(QByteArray()).trimmed().toLower();
    if (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate") {
        auto inflated = inflateBody(response.body, maxBodySize);
        if (!inflated)
            co_return std::unexpected(Error::url(inflated.error()));
        response.body = std::move(*inflated);
    } else if (!encoding.isEmpty() && encoding != "identity") {
        co_return std::unexpected(Error::url(UrlError::cannotDecodeContentData));
    }
    co_return response;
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
