#include "platform/net/BodyCollector.h"

#include "platform/async/Error.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tolvane {

void BodyCollector::Pieces::reserve(qint64 size)
{
    m_whole.reserve(size);
    m_reserved = true;
}

void BodyCollector::Pieces::append(QByteArrayView piece)
{
    if (!m_reserved)
        return append(piece.toByteArray());
    m_size += piece.size();
    m_whole.append(piece);
}

void BodyCollector::Pieces::append(QByteArray piece)
{
    if (m_reserved)
        return append(QByteArrayView(piece));
    m_size += piece.size();
    m_pieces.append(std::move(piece));
}

QByteArray BodyCollector::Pieces::join()
{
    if (m_reserved) {
        m_size = 0;
        return std::exchange(m_whole, {});
    }
    if (m_pieces.size() == 1) {
        m_size = 0;
        return std::exchange(m_pieces, {}).first();
    }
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

BodyCollector::BodyCollector(qint64 maxBytes) : m_maxBytes(maxBytes)
{}

bool BodyCollector::begin(QByteArrayView contentEncoding, std::optional<qint64> announcedLength)
{
    const QByteArray encoding = contentEncoding.toByteArray().trimmed().toLower();
    if (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate")
        m_inflater = std::make_unique<ContentInflater>();
    else if (!encoding.isEmpty() && encoding != "identity")
        m_failure = UrlError::cannotDecodeContentData;
    // A length past the maximum is refused as its body arrives.
    else if (announcedLength && *announcedLength > 0 && *announcedLength <= m_maxBytes)
        m_body.reserve(*announcedLength);
    return !m_failure;
}

bool BodyCollector::take(QByteArrayView arrived)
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
            m_body.append(arrived);
    } else {
        if (const int error = m_inflater->feed(arrived, m_maxBytes,
                                               [this](QByteArray piece) { m_body.append(std::move(piece)); });
            error != 0)
            m_failure = error;
        // Compressed data is never much longer than what it holds: a series of gzip members that
        // hold next to nothing is not read on without end.
        else if (m_wireBytes > m_maxBytes + m_maxBytes / 16 + 64 * 1024)
            m_failure = UrlError::dataLengthExceedsMaximum;
        m_peakHeld = std::max(m_peakHeld, m_body.size() + arrivedSize);
    }
    if (m_failure)
        m_body = Pieces(); // what came is of no use now
    return !m_failure;
}

std::expected<QByteArray, int> BodyCollector::finish()
{
    if (m_failure)
        return std::unexpected(m_failure);
    if (m_inflater && !m_inflater->isComplete())
        return std::unexpected(UrlError::cannotDecodeContentData);
    return m_body.join();
}

} // namespace tolvane
