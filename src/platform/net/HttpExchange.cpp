/*
 * Sends one HTTP/1.1 request over a plain or TLS socket and takes the answer apart while it
 * arrives. Socket signals lead to `readAnswer`, which feeds each piece to a state machine; that
 * machine passes the head and then the body pieces to two sinks. After each piece the exchange
 * turns the reader's state into a `Failure`. Success and failure both end in `finish`, which acts
 * once, and `m_finished` turns later callbacks away. The reader must also be told when the
 * connection closes, because some bodies have no other end.
 */
#include "platform/net/HttpExchange.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <cstring>

namespace tolvane {

namespace {

// A chunk's size line: the size in hex and perhaps extensions, which are not read.
constexpr qsizetype kMaxChunkLine = 1024;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Returns -1 for anything that is no hex digit, which is how `readChunkSize` finds the end of the
// number.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// The values of every field `name`, each list split at its commas and trimmed.
QList<QByteArray> listValues(const HttpHeaders &headers, QByteArrayView name)
{
    // "gzip, chunked" gives two entries. A field that is present but empty gives one empty entry,
    // so a blank Content-Length is still seen and refused instead of passing for a missing one.
    QList<QByteArray> values;
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &part : value.split(','))
            values.append(part.trimmed());
    }
    return values;
}

// A header field can be written only when nothing in it ends the line or the field.
bool isWritable(const QByteArray &name, const QByteArray &value)
{
    return !name.isEmpty() && std::all_of(name.cbegin(), name.cend(), isTokenChar) &&
           std::none_of(value.cbegin(), value.cend(),
                        [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

} // namespace

HttpAnswerReader::HttpAnswerReader(bool bodyless, HeadSink onHead, BodySink onBody)
    : m_bodyless(bodyless), m_onHead(std::move(onHead)), m_onBody(std::move(onBody))
{}

// A line may be spread over several pieces: the part seen so far waits in `m_line` and `at` moves
// past it. Both "not whole yet" and "too long" return false; only the latter also sets the
// malformed state. The caller must pass `at` inside `bytes`, as the loop in `feed` does.
bool HttpAnswerReader::takeLine(QByteArrayView bytes, qsizetype &at, qsizetype limit, QByteArray &line)
{
    const void *found = std::memchr(bytes.data() + at, '\n', size_t(bytes.size() - at));
    const qsizetype end = found ? qsizetype(static_cast<const char *>(found) - bytes.data()) : bytes.size();
    if (m_line.size() + (end - at) > limit) {
        fail();
        return false;
    }
    m_line.append(bytes.data() + at, end - at);
    at = found ? end + 1 : end;
    if (!found)
        return false;
    // Tested on the joined line, so a "\r" that ended one piece and a "\n" that opens the next
    // still count as one line end. A bare "\n" is accepted too.
    if (m_line.endsWith('\r'))
        m_line.chop(1);
    line = std::exchange(m_line, QByteArray());
    return true;
}

// Each turn either uses up bytes or changes the state, so the loop ends. States may change many
// times within one piece: a small answer can go from status line to complete in a single call.
void HttpAnswerReader::feed(QByteArrayView bytes)
{
    qsizetype at = 0;
    while (at < bytes.size() && !m_stopped) {
        QByteArray line;
        switch (m_state) {
        case State::statusLine:
        case State::headerFields:
        case State::trailer: {
            // Status line, fields and trailer share one bound, interim answers included.
            const qsizetype before = at;
            const bool whole = takeLine(bytes, at, kMaxHeaderBytes - m_headerBytes, line);
            m_headerBytes += at - before;
            if (!whole)
                break;
            // Trailer fields are read and dropped; only the empty line after them matters, as it
            // completes the answer.
            if (m_state == State::statusLine)
                readStatusLine(line);
            else if (m_state == State::headerFields)
                readHeaderField(line);
            else if (line.isEmpty())
                m_state = State::complete;
            break;
        }
        case State::chunkSize:
            if (takeLine(bytes, at, kMaxChunkLine, line))
                readChunkSize(line);
            break;
        case State::chunkEnd:
            // The line end after a chunk's data is not part of the data. Anything else here means
            // that the announced size and the real data disagree, so no later size line could be
            // trusted.
            if (takeLine(bytes, at, kMaxChunkLine, line)) {
                if (line.isEmpty())
                    m_state = State::chunkSize;
                else
                    fail();
            }
            break;
        case State::body:
        case State::chunkData: {
            const bool untilClose = m_framing == Framing::untilClose;
            // With 10 bytes remaining and a piece of 4, all 4 are taken and 6 remain; if 20 then
            // arrive, only 6 are taken, and the rest is left to the next state. A body that runs
            // until the close takes the whole piece.
            const qsizetype take =
                untilClose ? bytes.size() - at : qsizetype(std::min<qint64>(m_remaining, bytes.size() - at));
            const QByteArrayView piece = bytes.sliced(at, take);
            at += take;
            if (!untilClose)
                m_remaining -= take;
            // The piece is a view into the bytes given to `feed`, so a sink that wants to keep it
            // must copy it.
            if (!m_onBody(piece)) {
                m_stopped = true;
                break;
            }
            if (!untilClose && m_remaining == 0)
                m_state = m_state == State::chunkData ? State::chunkEnd : State::complete;
            break;
        }
        case State::complete:
        case State::malformed:
            return;
        }
    }
}

// Only a body without announced length is completed by the close. In any other state the answer
// was cut short, and the state is left as it is so that the exchange can tell.
void HttpAnswerReader::close()
{
    if (m_state == State::body && m_framing == Framing::untilClose && !m_stopped)
        m_state = State::complete;
}

void HttpAnswerReader::readStatusLine(const QByteArray &line)
{
    // Empty lines before the status line are let through, as HTTP asks of a recipient.
    if (line.isEmpty())
        return;
    // "HTTP/1.x 200" and perhaps a reason.
    if (line.size() < 12 || !line.startsWith("HTTP/1.") || !isDigit(line[7]) || line[8] != ' ' ||
        !isDigit(line[9]) || !isDigit(line[10]) || !isDigit(line[11]) ||
        (line.size() > 12 && line[12] != ' ')) {
        fail();
        return;
    }
    m_status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    if (m_status < 100) {
        fail();
        return;
    }
    m_state = State::headerFields;
}

void HttpAnswerReader::readHeaderField(const QByteArray &line)
{
    if (line.isEmpty()) {
        headerSectionEnded();
        return;
    }
    // A line folded onto the one before it.
    if (line.front() == ' ' || line.front() == '\t') {
        // A continuation directly after the status line has no field to join.
        if (m_headers.isEmpty()) {
            fail();
            return;
        }
        m_headers.last().second += ' ' + line.trimmed();
        return;
    }
    // Without a colon the index is -1 and the name is empty. `all_of` holds for an empty name, so
    // `colon <= 0` has to refuse that case itself. A space before the colon fails the token test.
    const qsizetype colon = line.indexOf(':');
    const QByteArray name = line.left(std::max<qsizetype>(colon, 0));
    if (colon <= 0 || !std::all_of(name.cbegin(), name.cend(), isTokenChar)) {
        fail();
        return;
    }
    m_headers.append(std::pair<QByteArray, QByteArray>(name, line.mid(colon + 1).trimmed()));
}

// Settles how the end of the body will be found, then reports the head. The framing comes first,
// so an answer with an unusable length fails before the sink has heard of it.
void HttpAnswerReader::headerSectionEnded()
{
    if (m_status < 200) {
        // An interim answer: the real one follows. Nothing was asked to switch protocols.
        if (m_status == 101) {
            fail();
            return;
        }
        // Status and fields of the interim answer must not leak into the real one. `m_headerBytes`
        // is kept on purpose of the shared bound: a server cannot send interim answers without
        // end.
        m_status = 0;
        m_headers.clear();
        m_state = State::statusLine;
        return;
    }
    const QList<QByteArray> codings = listValues(m_headers, "Transfer-Encoding");
    const QList<QByteArray> lengths = listValues(m_headers, "Content-Length");
    // Tested before the length fields, since an answer to HEAD may announce the length a GET would
    // have had; waiting for those bytes would never end well. Transfer-Encoding comes next and so
    // wins over a Content-Length beside it.
    if (m_bodyless || m_status == 204 || m_status == 304) {
        m_framing = Framing::none;
    } else if (!codings.isEmpty()) {
        // Chunked only when it is the last coding; otherwise the body runs until the close.
        m_framing = codings.last().compare("chunked", Qt::CaseInsensitive) == 0 ? Framing::chunked
                                                                                : Framing::untilClose;
    } else if (!lengths.isEmpty()) {
        // Several lengths are one only when they are the same number.
        const QByteArray &length = lengths.first();
        // Eighteen digits stay below the largest qint64 (about 9.2e18), so the conversion cannot
        // overflow. "5, 5" passes as 5, while "5, 05" is refused because the texts are compared.
        const bool valid = !length.isEmpty() && length.size() <= 18 &&
                           std::all_of(length.cbegin(), length.cend(), isDigit) &&
                           std::all_of(lengths.cbegin(), lengths.cend(),
                                       [&length](const QByteArray &other) { return other == length; });
        if (!valid) {
            fail();
            return;
        }
        m_framing = Framing::length;
        m_remaining = length.toLongLong();
    } else {
        m_framing = Framing::untilClose;
    }

    if (!m_onHead(m_status, m_headers)) {
        m_stopped = true;
        return;
    }
    switch (m_framing) {
    case Framing::none:
        m_state = State::complete;
        break;
    case Framing::length:
        // An empty body completes here, because the body state is only left after taking bytes and
        // none would come.
        m_state = m_remaining == 0 ? State::complete : State::body;
        break;
    case Framing::chunked:
        m_state = State::chunkSize;
        break;
    case Framing::untilClose:
        m_state = State::body;
        break;
    }
}

// "1a;x=1" has two digits, 1 * 16 + 10 = 26, and the rest starts with ";", so 26 bytes of data
// follow. Fifteen digits give at most 2^60 - 1, which fits a qint64; leading zeros count as digits
// too. Size 0 marks the last chunk.
void HttpAnswerReader::readChunkSize(const QByteArray &line)
{
    qint64 size = 0;
    qsizetype digits = 0;
    for (; digits < line.size() && hexValue(line[digits]) >= 0; ++digits) {
        // Fifteen hex digits are more than any body this reader is given.
        if (digits == 15) {
            fail();
            return;
        }
        size = size * 16 + hexValue(line[digits]);
    }
    const QByteArray rest = line.mid(digits).trimmed();
    if (digits == 0 || (!rest.isEmpty() && !rest.startsWith(';'))) {
        fail();
        return;
    }
    m_remaining = size;
    m_state = size == 0 ? State::trailer : State::chunkData;
}

HttpExchange::HttpExchange(QByteArray verb, QUrl url, HttpHeaders headers, QByteArray body, QObject *parent)
    : QObject(parent), m_verb(std::move(verb)), m_url(std::move(url)), m_headers(std::move(headers)),
      m_body(std::move(body))
{}

HttpExchange::~HttpExchange()
{
    // `abort` can emit signals at once, so the connections are cut first; otherwise a slot would
    // run on an object being destroyed.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

QByteArray HttpExchange::requestBytes(const QByteArray &verb, const QUrl &url, const HttpHeaders &headers,
                                      const QByteArray &body)
{
    // The target as Qt's HTTP stack has always written it.
    QUrl path = url;
    QUrl::FormattingOptions form = QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment;
    if (path.path().isEmpty())
        path.setPath(QStringLiteral("/"));
    else
        form |= QUrl::NormalizePathSegments;
    const QByteArray target = path.toEncoded(form);
    QByteArray out = verb + ' ' + target + " HTTP/1.1\r\n";
    out += "Host: " + url.authority(QUrl::FullyEncoded | QUrl::RemoveUserInfo).toLatin1() + "\r\n";
    for (const auto &[name, value] : headers) {
        if (isWritable(name, value))
            out += name + ": " + value + "\r\n";
    }
    // An empty POST states "Content-Length: 0", so the server knows that no body follows.
    if (!body.isEmpty() || verb == "POST" || verb == "PUT" || verb == "PATCH")
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // One request per connection: nothing is left waiting in a socket between requests.
    out += "Connection: close\r\n\r\n";
    out += body;
    return out;
}

// To be called once, as nothing resets `m_finished`. Connect to `finished` beforehand, since a
// failure may be reported before this returns.
void HttpExchange::start(HttpAnswerReader::HeadSink onHead, HttpAnswerReader::BodySink onBody)
{
    m_reader = std::make_unique<HttpAnswerReader>(m_verb == "HEAD", std::move(onHead), std::move(onBody));
    const bool secure = m_url.scheme() == QLatin1String("https");
    if (secure && !QSslSocket::supportsSsl()) {
        finish(Failure::secureConnectionFailed);
        return;
    }
    QSslSocket *tls = secure ? new QSslSocket(this) : nullptr;
    m_socket = tls ? tls : new QTcpSocket(this);
    // The socket takes no more from the system than waits here unread: while this thread is busy,
    // the server waits.
    m_socket->setReadBufferSize(kReadBufferSize);
    connect(m_socket, &QIODevice::readyRead, this, &HttpExchange::readAnswer);
    connect(m_socket, &QAbstractSocket::disconnected, this, &HttpExchange::onClosed);
    connect(m_socket, &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) { onSocketError(int(error)); });
    const QString host = m_url.host(QUrl::FullyEncoded);
    if (tls) {
        QSslConfiguration configuration = tls->sslConfiguration();
        // Must be set before connecting, as the handshake uses it. No certificate error is ignored
        // here, so a failed check ends in `SslHandshakeFailedError`.
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        tls->setSslConfiguration(configuration);
        // Waits for `encrypted`, not `connected`: the request may carry keys and must not be
        // written before the handshake is done. `m_connected` therefore also means "handshake
        // done" for https.
        connect(tls, &QSslSocket::encrypted, this, &HttpExchange::sendRequest);
        tls->connectToHostEncrypted(host, quint16(m_url.port(443)));
    } else {
        connect(m_socket, &QAbstractSocket::connected, this, &HttpExchange::sendRequest);
        m_socket->connectToHost(host, quint16(m_url.port(80)));
    }
}

void HttpExchange::stop()
{
    finish(Failure::stopped);
}

void HttpExchange::sendRequest()
{
    if (m_finished)
        return;
    m_connected = true;
    m_socket->write(requestBytes(m_verb, m_url, m_headers, m_body));
}

void HttpExchange::readAnswer()
{
    // A sink may call `stop` while `feed` runs; the `finish` below then returns at its guard and
    // the loop ends.
    while (!m_finished && m_socket->bytesAvailable() > 0) {
        const QByteArray piece = m_socket->read(kReadBufferSize);
        if (piece.isEmpty())
            break;
        m_reader->feed(piece);
        if (m_reader->isStopped())
            finish(Failure::stopped);
        else if (m_reader->isMalformed())
            finish(Failure::badServerResponse);
        else if (m_reader->isComplete())
            finish(Failure::none);
    }
}

void HttpExchange::onClosed()
{
    if (m_finished)
        return;
    // What the socket still holds was sent before the close.
    readAnswer();
    if (m_finished)
        return;
    m_reader->close();
    finish(m_reader->isComplete() ? Failure::none : Failure::connectionLost);
}

void HttpExchange::onSocketError(int error)
{
    if (m_finished)
        return;
    switch (QAbstractSocket::SocketError(error)) {
    // Often the normal end of an answer, as the request asks for the connection to be closed;
    // `onClosed` decides whether the answer was whole.
    case QAbstractSocket::RemoteHostClosedError:
        onClosed();
        return;
    case QAbstractSocket::HostNotFoundError:
        finish(Failure::cannotFindHost);
        return;
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
        finish(Failure::cannotConnectToHost);
        return;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        finish(Failure::secureConnectionFailed);
        return;
    case QAbstractSocket::NetworkError:
        // The same error means different things before and after the request went out, which
        // `m_connected` tells apart.
        finish(m_connected ? Failure::connectionLost : Failure::cannotConnectToHost);
        return;
    default:
        finish(m_connected ? Failure::connectionLost : Failure::unknown);
        return;
    }
}

// Flag and failure are set before the signal, so a receiver reads the final result. The signal is
// emitted synchronously, and `readAnswer` looks at `m_finished` afterwards: a receiver must delete
// the exchange with `deleteLater`, not directly.
void HttpExchange::finish(Failure failure)
{
    if (m_finished)
        return;
    m_finished = true;
    m_failure = failure;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    emit finished();
}

} // namespace tolvane
