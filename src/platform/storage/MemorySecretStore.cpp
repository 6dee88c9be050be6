/*
 * Answers reads, writes and removals from an in-memory hash, each under the one mutex, so nothing
 * outlives the object.
 */
#include "platform/storage/MemorySecretStore.h"

#include "platform/system/ApplicationIdentifier.h"

namespace tolvane {

MemorySecretStore::MemorySecretStore()
    : SecretStore(QLatin1String(kApplicationIdentifier) + QStringLiteral(".keychain-writes"))
{}

void MemorySecretStore::clear()
{
    QMutexLocker lock(&m_mutex);
    m_items.clear();
}

SecretRead MemorySecretStore::readItem(const QString &account)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_items.constFind(account);
    if (it == m_items.cend())
        return {SecretStatus::itemNotFound, {}};
    // The result is built before the lock is released, so a concurrent write or clear cannot
    // invalidate the iterator.
    return {SecretStatus::success, *it};
}

int MemorySecretStore::writeItem(const QString &account, const QByteArray &data)
{
    QMutexLocker lock(&m_mutex);
    // Writing an account twice keeps one item, with the later data.
    m_items.insert(account, data);
    return SecretStatus::success;
}

int MemorySecretStore::removeItem(const QString &account)
{
    QMutexLocker lock(&m_mutex);
    // Removing the same account again answers itemNotFound.
    return m_items.remove(account) ? SecretStatus::success : SecretStatus::itemNotFound;
}

} // namespace tolvane
