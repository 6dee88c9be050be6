#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <utility>

class QTcpSocket;

namespace tolvane {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// Reads one HTTP/1.1 answer from the bytes of its connection as they come: the status line and
// header fields (interim 1xx answers skipped), then the body, de-chunked, handed on piece by
// piece. It keeps the header section (at most `kMaxHeaderBytes`) and a chunk's size line, never
// the body.
class HttpAnswerReader {
public:
    static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;

    enum class State {
        statusLine,
        headerFields,
        body,
        chunkSize,
        chunkData,
        chunkEnd,
        trailer,
        complete,
        malformed
    };

    // Called once the status and header fields are in; false stops reading.
    using HeadSink = std::function<bool(int status, const HttpHeaders &headers)>;
    // Called with each piece of the body; false stops reading.
    using BodySink = std::function<bool(QByteArrayView piece)>;

    // `bodyless`: the request was one whose answer has no body (HEAD).
    HttpAnswerReader(bool bodyless, HeadSink onHead, BodySink onBody);

    // Reads `bytes`; what follows a complete answer is ignored.
    void feed(QByteArrayView bytes);
    // The connection closed: an answer whose body runs until the close is complete now.
    void close();

    State state() const { return m_state; }
    bool isComplete() const { return m_state == State::complete; }
    bool isMalformed() const { return m_state == State::malformed; }
    // Whether a sink asked to stop.
    bool isStopped() const { return m_stopped; }
    bool hasStatus() const { return m_status != 0; }

private:
    enum class Framing { none, length, chunked, untilClose };

    // The next line (without its end) out of `bytes` from `at`, joined to what came before; false
    // while the line is not whole yet.
    bool takeLine(QByteArrayView bytes, qsizetype &at, qsizetype limit, QByteArray &line);
    void readStatusLine(const QByteArray &line);
    void readHeaderField(const QByteArray &line);
    void headerSectionEnded();
    void readChunkSize(const QByteArray &line);
    void fail() { m_state = State::malformed; }

    bool m_bodyless;
    HeadSink m_onHead;
    BodySink m_onBody;
    State m_state = State::statusLine;
    bool m_stopped = false;
    QByteArray m_line;
    qsizetype m_headerBytes = 0;
    int m_status = 0;
    HttpHeaders m_headers;
    Framing m_framing = Framing::none;
    qint64 m_remaining = 0;
};

// One HTTP/1.1 request and its answer over a connection of its own ("Connection: close"). The
// connection's socket is read on this thread, only as the answer is taken in, and holds at most
// `kReadBufferSize` unread: a server that sends faster than the program reads is held back by TCP
// itself, however long this thread is busy elsewhere. Main thread only.
class HttpExchange : public QObject {
    Q_OBJECT
public:
    // The most of an answer that waits in the socket before it is read.
    static constexpr qint64 kReadBufferSize = 64 * 1024;

    enum class Failure {
        none,    // the answer was read to its end
        stopped, // `stop()`, or a sink asked to stop
        cannotFindHost,
        cannotConnectToHost,
        connectionLost, // the connection ended before the answer was whole
        secureConnectionFailed,
        badServerResponse, // not an HTTP answer, or one whose framing cannot be read
        unknown,
    };

    HttpExchange(QByteArray verb, QUrl url, HttpHeaders headers, QByteArray body, QObject *parent = nullptr);
    ~HttpExchange() override;

    // Connects and sends; `finished` follows once the answer was read, the exchange failed, or a
    // sink asked to stop (possibly within this call).
    void start(HttpAnswerReader::HeadSink onHead, HttpAnswerReader::BodySink onBody);
    // Ends the exchange at once, dropping its connection; `finished` is emitted within.
    void stop();

    bool isFinished() const { return m_finished; }
    Failure failure() const { return m_failure; }

    // The request as written on the wire: header fields whose name or value could end the line
    // are left out.
    static QByteArray requestBytes(const QByteArray &verb, const QUrl &url, const HttpHeaders &headers,
                                   const QByteArray &body);

signals:
    void finished();

private:
    void sendRequest();
    void readAnswer();
    void onClosed();
    void onSocketError(int error);
    void finish(Failure failure);

    QByteArray m_verb;
    QUrl m_url;
    HttpHeaders m_headers;
    QByteArray m_body;
    QTcpSocket *m_socket = nullptr;
    std::unique_ptr<HttpAnswerReader> m_reader;
    bool m_connected = false;
    bool m_finished = false;
    Failure m_failure = Failure::none;
};

} // namespace tolvane
