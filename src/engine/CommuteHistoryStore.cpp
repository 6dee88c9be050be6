#include "engine/CommuteHistoryStore.h"

#include "model/CommuteHistoryCodec.h"

#include <QDir>

namespace tolvane {

CommuteHistoryStore::CommuteHistoryStore(const QString &containerDir)
    : m_snapshotURL(
          QUrl::fromLocalFile(QDir(containerDir).filePath(QLatin1String(CommuteHistoryCodec::fileName))))
{}

std::optional<QByteArray> CommuteHistoryStore::encode(const CommuteHistorySnapshot &snapshot)
{
    return CommuteHistoryCodec::encode(snapshot);
}

Decoded<CommuteHistorySnapshot> CommuteHistoryStore::decode(const QByteArray &bytes)
{
    return CommuteHistoryCodec::decode(bytes);
}

} // namespace tolvane
