#include "platform/net/HttpTransfer.h"

#include "platform/async/Error.h"
#include "platform/net/CurlMulti.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace tolvane {

// A transfer pauses for a pass once it took what one read of its connection gives.
static_assert(CurlMulti::kBytesPerPass == HttpTransfer::kReadBufferSize);

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isNamed(QByteArrayView name, QByteArrayView expected)
{
    return name.compare(expected, Qt::CaseInsensitive) == 0;
}

// A header field can be written only when nothing in it ends the line or the field.
bool isWritable(const QByteArray &name, const QByteArray &value)
{
    return !name.isEmpty() && std::all_of(name.cbegin(), name.cend(), isTokenChar) &&
           std::none_of(value.cbegin(), value.cend(),
                        [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

bool isFollowedRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The status of a status line curl let through ("HTTP/1.1 200 OK", "HTTP/2 200"); 0 when none.
int statusOf(QByteArrayView line)
{
    if (!line.startsWith("HTTP/"))
        return 0;
    qsizetype at = line.indexOf(' ');
    if (at < 0)
        return 0;
    while (at < line.size() && line[at] == ' ')
        ++at;
    if (at + 3 > line.size() || !isDigit(line[at]) || !isDigit(line[at + 1]) || !isDigit(line[at + 2]) ||
        (at + 3 < line.size() && line[at + 3] != ' '))
        return 0;
    return (line[at] - '0') * 100 + (line[at + 1] - '0') * 10 + (line[at + 2] - '0');
}

// Whether curl's own file of trusted certificates is there, so that its folder can be left out.
bool hasDefaultCertificateFile()
{
    static const bool present = [] {
        CURL *easy = curl_easy_init();
        char *file = nullptr;
        const bool known = easy && curl_easy_getinfo(easy, CURLINFO_CAINFO, &file) == CURLE_OK && file;
        const bool readable = known && QFileInfo(QFile::decodeName(file)).isReadable();
        curl_easy_cleanup(easy);
        return readable;
    }();
    return present;
}

} // namespace

HttpTransfer::HttpTransfer(CurlMulti &multi, Request request)
    : m_multi(multi), m_request(std::move(request)), m_collector(m_request.maxBodySize)
{}

HttpTransfer::~HttpTransfer()
{
    if (m_easy) {
        m_multi.stop(m_easy);
        curl_easy_cleanup(m_easy);
    }
    curl_slist_free_all(m_headerList);
}

curl_slist *HttpTransfer::headerList() const
{
    curl_slist *list = nullptr;
    bool hasAccept = false;
    bool hasContentType = false;
    for (const auto &[name, value] : m_request.headers) {
        if (isNamed(name, "User-Agent") || !isWritable(name, value))
            continue;
        hasAccept = hasAccept || isNamed(name, "Accept");
        hasContentType = hasContentType || isNamed(name, "Content-Type");
        // "Name;" is curl's way to send a field with an empty value ("Name:" would drop it).
        const QByteArray field = value.isEmpty() ? name + ';' : name + ": " + value;
        list = curl_slist_append(list, field.constData());
    }
    // Fields curl would add by itself that the program never sent.
    if (!hasAccept)
        list = curl_slist_append(list, "Accept:");
    if (!hasContentType && m_request.verb == "POST")
        list = curl_slist_append(list, "Content-Type:");
    // A large form is sent at once, not after a wait for "100 Continue".
    list = curl_slist_append(list, "Expect:");
    return list;
}

void HttpTransfer::start()
{
    m_started = true;
    m_easy = curl_easy_init();
    m_headerList = headerList();
    if (!m_easy || !m_headerList) {
        m_failure = UrlError::unknown;
        end();
        return;
    }
    // User information in an address is never sent as credentials.
    const QByteArray address = m_request.url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    QByteArray userAgent;
    for (const auto &[name, value] : m_request.headers) {
        if (isNamed(name, "User-Agent") && isWritable(name, value))
            userAgent = value;
    }
    CURL *easy = m_easy;
    curl_easy_setopt(easy, CURLOPT_URL, address.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SHARE, m_multi.share());
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    // A stopped transfer leaves a name lookup under way to finish on its own thread; by default
    // curl would wait for it, holding this thread as long as the name server takes.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    // curl sends a request again by itself when a kept connection it went on was closed before any
    // answer. The server may have read it all the same, so only GET takes that risk.
    if (m_request.verb != "GET")
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray authorities = m_request.certificateAuthoritiesFile.isEmpty()
                                       ? QByteArray()
                                       : QFile::encodeName(m_request.certificateAuthoritiesFile);
    if (!authorities.isEmpty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, authorities.constData());
    // Trusted certificates from one file alone are parsed once for the session and kept; with a
    // folder beside the file (as curl is built here) they would be parsed again for every new
    // connection.
    if (!authorities.isEmpty() || hasDefaultCertificateFile())
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    // Sent to a proxy in its CONNECT too; the other fields go to the server only.
    if (!userAgent.isEmpty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.constData());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headerList);
    curl_easy_setopt(easy, CURLOPT_HEADEROPT, long(CURLHEADER_SEPARATE));
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Bodies come as sent (curl decodes no Content-Encoding): the collector inflates them, strictly
    // and to a bound.
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, long(kReadBufferSize));
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_request.maxBodySize));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpTransfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpTransfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorText);
    if (m_request.verb == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        if (m_request.verb != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, m_request.verb.constData());
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, m_request.body.constData());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_request.body.size()));
    }
    if (!m_multi.start(easy, [this](CURLcode result) { finish(result); })) {
        m_failure = UrlError::unknown;
        end();
    }
}

void HttpTransfer::stop()
{
    if (m_finished)
        return;
    if (m_easy)
        m_multi.stop(m_easy);
    m_stopped = true;
    end();
}

size_t HttpTransfer::onHeader(char *data, size_t size, size_t count, void *self)
{
    const size_t length = size * count;
    return static_cast<HttpTransfer *>(self)->readHeaderLine(QByteArrayView(data, qsizetype(length))) ? length
                                                                                                      : 0;
}

size_t HttpTransfer::onBody(char *data, size_t size, size_t count, void *self)
{
    const size_t length = size * count;
    return static_cast<HttpTransfer *>(self)->acceptPiece(QByteArrayView(data, qsizetype(length))) ? length : 0;
}

bool HttpTransfer::acceptPiece(QByteArrayView piece)
{
    if (!m_collector.take(piece))
        return refuse(m_collector.failure());
    m_bodyBytes += piece.size();
    // A body known to be whole ends now, not after a pause.
    const bool whole = m_contentLength && m_bodyBytes >= m_contentLength->toLongLong();
    if (!whole)
        m_multi.tookFromTransfer(m_easy, piece.size());
    return true;
}

bool HttpTransfer::readHeaderLine(QByteArrayView line)
{
    // Status lines, fields and trailers share one bound, interim answers included.
    m_headerBytes += line.size();
    if (m_headerBytes > kMaxHeaderBytes)
        return refuse(UrlError::badServerResponse);
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    if (m_headEnded)
        return true; // a trailer
    if (m_expectingStatus) {
        if (line.isEmpty())
            return true;
        m_status = statusOf(line);
        // Nothing was asked to switch protocols.
        if (m_status < 100 || m_status == 101)
            return refuse(UrlError::badServerResponse);
        m_expectingStatus = false;
        m_fields.clear();
        m_contentLength.reset();
        m_bodyBytes = 0;
        return true;
    }
    if (line.isEmpty()) {
        // An interim answer: the real one follows.
        if (m_status < 200) {
            m_expectingStatus = true;
            return true;
        }
        m_headEnded = true;
        return headerSectionEnded();
    }
    // A line folded onto the one before it.
    if (line.front() == ' ' || line.front() == '\t') {
        if (m_fields.isEmpty())
            return refuse(UrlError::badServerResponse);
        m_fields.last().second += ' ' + line.trimmed().toByteArray();
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    const QByteArrayView name = line.first(std::max<qsizetype>(colon, 0));
    if (colon <= 0 || !std::all_of(name.cbegin(), name.cend(), isTokenChar))
        return refuse(UrlError::badServerResponse);
    const QByteArray value = line.sliced(colon + 1).trimmed().toByteArray();
    m_fields.append({name.toByteArray(), value});
    if (isNamed(name, "Transfer-Encoding")) {
        // No other transfer coding is decoded here, so none can be handed on as a body.
        for (const QByteArray &coding : value.split(',')) {
            const QByteArray trimmed = coding.trimmed();
            if (!trimmed.isEmpty() && !isNamed(trimmed, "chunked"))
                return refuse(UrlError::badServerResponse);
        }
    } else if (isNamed(name, "Content-Length")) {
        // Several lengths are one only when they are the same number.
        const bool valid = !value.isEmpty() && value.size() <= 18 &&
                           std::all_of(value.cbegin(), value.cend(), isDigit) &&
                           (!m_contentLength || *m_contentLength == value);
        if (!valid)
            return refuse(UrlError::badServerResponse);
        m_contentLength = value;
    }
    return true;
}

bool HttpTransfer::headerSectionEnded()
{
    QByteArray contentEncoding;
    std::optional<QByteArray> location;
    for (const auto &[name, value] : std::as_const(m_fields)) {
        if (isNamed(name, "Content-Encoding") && contentEncoding.isEmpty())
            contentEncoding = value;
        else if (isNamed(name, "Location") && !location)
            location = value;
    }
    // A redirect's own body is not read: the request goes on at its target.
    if (location && isFollowedRedirect(m_status)) {
        const QUrl target = m_request.url.resolved(QUrl::fromEncoded(*location));
        if (target.isValid() && !target.host().isEmpty()) {
            m_redirectTarget = target;
            return false;
        }
    }
    // A 204 or 304 answer has no body to decode.
    if (m_status == 204 || m_status == 304)
        return true;
    const std::optional<qint64> announced =
        m_contentLength ? std::optional<qint64>(m_contentLength->toLongLong()) : std::nullopt;
    return m_collector.begin(contentEncoding, announced) || refuse(m_collector.failure());
}

bool HttpTransfer::refuse(int code)
{
    if (!m_failure)
        m_failure = code;
    return false;
}

void HttpTransfer::finish(CURLcode result)
{
    if (!m_redirectTarget && !m_failure) {
        if (result != CURLE_OK)
            m_failure = urlErrorFor(result);
        // The connection ended inside the header section.
        else if (!m_headEnded)
            m_failure = UrlError::networkConnectionLost;
    }
    end();
}

int HttpTransfer::urlErrorFor(CURLcode result) const
{
    // A proxy that refused the tunnel: the server was not reached.
    long connectStatus = 0;
    if (curl_easy_getinfo(m_easy, CURLINFO_HTTP_CONNECTCODE, &connectStatus) == CURLE_OK &&
        connectStatus >= 300)
        return UrlError::cannotConnectToHost;
    switch (result) {
    case CURLE_URL_MALFORMAT:
        return UrlError::badURL;
    case CURLE_COULDNT_RESOLVE_HOST:
        return UrlError::cannotFindHost;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_PROXY:
        return UrlError::cannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT:
        return UrlError::timedOut;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_HTTP2_STREAM:
        return UrlError::networkConnectionLost;
    case CURLE_RECV_ERROR:
        // A chunk that cannot be read and a connection that failed share the code.
        return std::strstr(m_errorText, "chunked-encoding") ? UrlError::badServerResponse
                                                            : UrlError::networkConnectionLost;
    // Not HTTP at all, a status line or field curl cannot read, a transfer coding it refused, a
    // broken HTTP/2 session.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
        return UrlError::badServerResponse;
    case CURLE_FILESIZE_EXCEEDED:
        return UrlError::dataLengthExceedsMaximum;
    case CURLE_TOO_MANY_REDIRECTS:
        return UrlError::httpTooManyRedirects;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
        return UrlError::secureConnectionFailed;
    default:
        return UrlError::unknown;
    }
}

void HttpTransfer::end()
{
    m_finished = true;
    if (const std::coroutine_handle<> waiter = std::exchange(m_waiter, {}))
        waiter.resume();
}

} // namespace tolvane
