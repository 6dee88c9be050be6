#pragma once

#include "platform/net/BodyCollector.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <curl/curl.h>

#include <coroutine>
#include <expected>
#include <optional>
#include <utility>

namespace tolvane {

class CurlMulti;

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// One HTTP request and its answer as one libcurl transfer in the session's multi handle; curl
// carries the connection, TLS and the framing (HTTP/1.1 or HTTP/2). The answer's header section is
// read here: it must be whole, at most `kMaxHeaderBytes` (interim answers included), its only
// transfer coding "chunked", its lengths one number. Its body goes into a `BodyCollector` as curl
// reads it, at most one read buffer at a time, and the transfer ends as soon as the collector
// refuses it. A redirect ends the transfer once its header section is in. Main thread only.
//
// Only GET is sent again by curl when a kept connection turns out closed: any other method goes on
// a connection of its own, so that a server that read it and then dropped the connection never gets
// it twice. A stopped transfer never waits for its name lookup.
class HttpTransfer {
public:
    static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
    // The most curl reads from a connection at once (CURLOPT_BUFFERSIZE), and so the most of an
    // answer it hands on in one piece.
    static constexpr qint64 kReadBufferSize = 64 * 1024;

    struct Request {
        QByteArray verb;
        QUrl url;
        // A "User-Agent" field among them is sent to a proxy as well.
        HttpHeaders headers;
        QByteArray body;
        qint64 maxBodySize = 0;
        // A file of PEM certificates trusted instead of the system's; empty: the system's.
        QString certificateAuthoritiesFile;
    };

    HttpTransfer(CurlMulti &multi, Request request);
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer &) = delete;
    HttpTransfer &operator=(const HttpTransfer &) = delete;

    // Sends; the waiter is resumed once the answer was read, the transfer failed or was stopped,
    // or a redirect's header section is in (possibly within this call).
    void start();
    // Ends the transfer at once, dropping its connection, and resumes the waiter within.
    void stop();

    bool isFinished() const { return m_finished; }
    // Resumed when the transfer ends; the resumption may end this transfer's life.
    void setWaiter(std::coroutine_handle<> waiter) { m_waiter = waiter; }

    bool wasStopped() const { return m_stopped; }
    // The URL error the transfer ended with, or 0.
    int failure() const { return m_failure; }
    // Set when the answer is a redirect to follow: its target.
    const std::optional<QUrl> &redirectTarget() const { return m_redirectTarget; }
    int status() const { return m_status; }
    const HttpHeaders &headers() const { return m_fields; }
    // The whole body, once the transfer ended without a failure.
    std::expected<QByteArray, int> takeBody() { return m_collector.finish(); }
    qint64 peakHeldBytes() const { return m_collector.peakHeld(); }

private:
    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static size_t onBody(char *data, size_t size, size_t count, void *self);
    bool readHeaderLine(QByteArrayView line);
    bool acceptPiece(QByteArrayView piece);
    bool headerSectionEnded();
    bool refuse(int code);
    curl_slist *headerList() const;
    void finish(CURLcode result);
    int urlErrorFor(CURLcode result) const;
    // Marks the transfer ended and resumes the waiter, last: `this` may be gone after it.
    void end();

    CurlMulti &m_multi;
    Request m_request;
    CURL *m_easy = nullptr;
    curl_slist *m_headerList = nullptr;
    // curl's own description of a failure: read to tell failures apart that share a code, never
    // shown or logged (it may quote the address).
    char m_errorText[CURL_ERROR_SIZE] = {};
    BodyCollector m_collector;
    std::coroutine_handle<> m_waiter;

    qsizetype m_headerBytes = 0;
    bool m_expectingStatus = true;
    bool m_headEnded = false;
    int m_status = 0;
    HttpHeaders m_fields;
    std::optional<QByteArray> m_contentLength;
    // Of the answer's body as it came, before any inflating.
    qint64 m_bodyBytes = 0;
    std::optional<QUrl> m_redirectTarget;

    bool m_started = false;
    bool m_finished = false;
    bool m_stopped = false;
    int m_failure = 0;
};

} // namespace tolvane
