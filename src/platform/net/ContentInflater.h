#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <zlib.h>

#include <functional>

namespace tolvane {

// Inflates a gzip, zlib or raw deflate body piece by piece as it arrives. Qt's and curl's own
// inflation end a damaged stream, or one they take for a bomb, early and without an error, or stop
// after the first gzip member, either of which would hand on a cut body as a whole one; here the
// body must be decoded to its very end. A gzip body may be a series of members, each read in turn;
// anything else after the end of a stream is an error. Errors are URL error codes.
class ContentInflater {
public:
    // Takes each inflated piece as it is made.
    using Sink = std::function<void(QByteArray piece)>;

    ContentInflater();
    ~ContentInflater();
    ContentInflater(const ContentInflater &) = delete;
    ContentInflater &operator=(const ContentInflater &) = delete;

    // Inflates `input` into `sink`; an error code as soon as the whole output would pass `maxBytes`,
    // the stream is damaged, or something other than a further gzip member follows the end of the
    // stream. Nothing more is taken after an error.
    int feed(QByteArrayView input, qint64 maxBytes, const Sink &sink);

    // Whether the body ended with the end of a stream (or nothing came at all).
    bool isComplete() const { return m_ended || !m_started; }
    // Bytes inflated so far.
    qint64 inflatedBytes() const { return m_inflated; }

private:
    bool startNextMember();
    int retryAsRaw(qint64 maxBytes, const Sink &sink);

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
    int m_failure = 0;
    qint64 m_inflated = 0;
    QByteArray m_head;
};

} // namespace tolvane
