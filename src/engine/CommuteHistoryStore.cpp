/*
 * Maps the container's directory to the snapshot's file URL and hands encoding and decoding to the
 * codec; nothing here reads or writes the file.
 */
#include "engine/CommuteHistoryStore.h"

#include "model/CommuteHistoryCodec.h"
#include "platform/storage/AppGroupContainer.h"
#include "platform/storage/SecretStore.h"
#include "platform/system/RunEnvironment.h"

#include <QDir>

namespace tolvane {

CommuteHistoryStore::CommuteHistoryStore(const QString &containerDir)
    : m_snapshotURL(
          QUrl::fromLocalFile(QDir(containerDir).filePath(QLatin1String(CommuteHistoryCodec::fileName))))
{}

const std::optional<CommuteHistoryStore> &CommuteHistoryStore::shared()
{
    // The first outcome is kept for the life of the process, nullopt included, so a container
    // missing on the first call is not looked up again. Concurrent first callers wait for this one
    // initialisation.
    static const std::optional<CommuteHistoryStore> store = []() -> std::optional<CommuteHistoryStore> {
        if (RunEnvironment::isTestRun())
            return std::nullopt;
        const std::optional<QString> container = AppGroupContainer::path();
        if (!container)
            return std::nullopt;
        return CommuteHistoryStore(*container);
    }();
    return store;
}

std::optional<QByteArray> CommuteHistoryStore::encode(const CommuteHistorySnapshot &snapshot)
{
    return CommuteHistoryCodec::encode(snapshot);
}

Decoded<CommuteHistorySnapshot> CommuteHistoryStore::decode(const QByteArray &bytes)
{
    return CommuteHistoryCodec::decode(bytes);
}

} // namespace tolvane
