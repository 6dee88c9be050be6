#pragma once

#include "model/CommuteHistorySnapshot.h"

#include <QByteArray>
#include <QUrl>

#include <optional>

namespace tolvane {

// Where the commute-history snapshot lives: "current.json" in the container shared with the
// widget program, written and read through the one codec of the snapshot.
class CommuteHistoryStore {
public:
    explicit CommuteHistoryStore(const QString &containerDir);

    QUrl snapshotURL() const { return m_snapshotURL; }

    static std::optional<QByteArray> encode(const CommuteHistorySnapshot &snapshot);
    static Decoded<CommuteHistorySnapshot> decode(const QByteArray &bytes);

private:
    QUrl m_snapshotURL;
};

} // namespace tolvane
