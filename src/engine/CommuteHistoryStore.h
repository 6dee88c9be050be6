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

    // Built once on first use. Absent in a test run and when there is no container, so tests never
    // touch the file a real widget shows.
    static const std::optional<CommuteHistoryStore> &shared();

    static std::optional<QByteArray> encode(const CommuteHistorySnapshot &snapshot);
    static Decoded<CommuteHistorySnapshot> decode(const QByteArray &bytes);

private:
    QUrl m_snapshotURL;
};

} // namespace tolvane
