#pragma once

#include "platform/net/ContentInflater.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <expected>
#include <memory>
#include <optional>

namespace tolvane {

// An answer's body taken as it arrives: inflated when compressed, and refused as soon as it passes
// the request's maximum, whatever the server announced. It holds the body so far and nothing else.
class BodyCollector {
public:
    explicit BodyCollector(qint64 maxBytes);

    // The answer's header fields are in; false when they refuse the body (see `failure`): an
    // encoding that was not asked for. `announcedLength` is the body's length as the answer states
    // it: an uncompressed body within the maximum then grows in room made for it at once.
    bool begin(QByteArrayView contentEncoding, std::optional<qint64> announcedLength = std::nullopt);

    // Takes what arrived; false once the body is refused (see `failure`).
    bool take(QByteArrayView arrived);

    // The body once the answer was read to its end, or why it cannot be had.
    std::expected<QByteArray, int> finish();

    // A URL error code once the body is refused, else 0.
    int failure() const { return m_failure; }
    // The most bytes held at once: the body so far (inflated) and the piece just taken.
    qint64 peakHeld() const { return m_peakHeld; }

private:
    // A body kept as the pieces it came in, joined once whole: appending to one growing array would
    // hold its old and new storage at once on every growth, up to twice the body and more. A body
    // whose length is known goes straight into room made for all of it.
    class Pieces {
    public:
        qint64 size() const { return m_size; }
        void reserve(qint64 size);
        void append(QByteArrayView piece);
        void append(QByteArray piece);
        // The whole body; the pieces go as they are copied.
        QByteArray join();

    private:
        QList<QByteArray> m_pieces;
        // Used alone once room was made.
        QByteArray m_whole;
        bool m_reserved = false;
        qint64 m_size = 0;
    };

    qint64 m_maxBytes;
    Pieces m_body;
    std::unique_ptr<ContentInflater> m_inflater;
    int m_failure = 0;
    qint64 m_wireBytes = 0;
    qint64 m_peakHeld = 0;
};

} // namespace tolvane
