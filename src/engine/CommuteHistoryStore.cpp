#include "engine/CommuteHistoryStore.h"

#include "model/CommuteHistoryCodec.h"
#include "platform/AppGroupContainer.h"
#include "platform/SecretStore.h"

#include <QDir>

namespace tolvane {

CommuteHistoryStore::CommuteHistoryStore(const QString &containerDir)
    : m_snapshotURL(
          QUrl::fromLocalFile(QDir(containerDir).filePath(QLatin1String(CommuteHistoryCodec::fileName))))
{}

const std::optional<CommuteHistoryStore> &CommuteHistoryStore::shared()
{
    static const std::optional<CommuteHistoryStore> store = []() -> std::optional<CommuteHistoryStore> {
        if (SecretStore::isTestRun())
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
