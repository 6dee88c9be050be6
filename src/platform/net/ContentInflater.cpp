#include "platform/net/ContentInflater.h"

#include "platform/async/Error.h"

#include <algorithm>
#include <utility>

namespace tolvane {

namespace {

// What is kept of the start of a "deflate" body to read it again as raw deflate.
constexpr qsizetype kHeadKept = 64 * 1024;

} // namespace

ContentInflater::ContentInflater()
{
    m_ready = inflateInit2(&m_stream, MAX_WBITS + 32) == Z_OK && // zlib or gzip, by header
              inflateGetHeader(&m_stream, &m_gzipHeader) == Z_OK;
}

ContentInflater::~ContentInflater()
{
    if (m_ready)
        inflateEnd(&m_stream);
}

int ContentInflater::feed(QByteArrayView input, qint64 maxBytes, const Sink &sink)
{
    if (m_failure)
        return m_failure;
    if (!m_ready)
        return m_failure = UrlError::cannotDecodeContentData;
    if (input.isEmpty())
        return 0;
    m_started = true;
    // "deflate" is meant to be a zlib stream, but some servers send it raw: until the stream gave
    // anything, what came is kept to be read again as raw deflate.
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
            return m_failure = UrlError::cannotDecodeContentData;
        m_stream.next_out = reinterpret_cast<Bytef *>(chunk);
        m_stream.avail_out = sizeof chunk;
        const int status = inflate(&m_stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            return m_failure = retryAsRaw(maxBytes, sink);
        const qsizetype produced = qsizetype(sizeof chunk - m_stream.avail_out);
        if (m_inflated + produced > maxBytes)
            return m_failure = UrlError::dataLengthExceedsMaximum;
        if (produced > 0) {
            m_inflated += produced;
            sink(QByteArray(chunk, produced));
        }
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
    // The input is the caller's: nothing of it may be read after this call.
    m_stream.next_in = nullptr;
    m_stream.avail_in = 0;
    if (m_keepsHead && m_head.size() > kHeadKept) {
        m_keepsHead = false;
        m_head = QByteArray();
    }
    return 0;
}

// After the end of a gzip member only another member may follow; a zlib or raw deflate stream is
// the whole body.
bool ContentInflater::startNextMember()
{
    if (m_raw || m_gzipHeader.done != 1)
        return false;
    if (inflateReset2(&m_stream, MAX_WBITS + 16) != Z_OK) // gzip only
        return false;
    m_ended = false;
    return true;
}

int ContentInflater::retryAsRaw(qint64 maxBytes, const Sink &sink)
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
    return feed(head, maxBytes, sink);
}

} // namespace tolvane
