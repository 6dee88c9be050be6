/*
 * Routes secret calls to the item methods of a concrete store. Reads run directly on the calling
 * thread, while writes and removals go through m_writeQueue, so a read does not wait behind a
 * queued write.
 */
#include "platform/storage/SecretStore.h"

#include "platform/storage/LibsecretStore.h"
#include "platform/storage/MemorySecretStore.h"
#include "platform/system/ApplicationIdentifier.h"
#include "platform/system/RunEnvironment.h"

namespace tolvane {

SecretStore::SecretStore(QString writeQueueLabel) : m_writeQueue(std::move(writeQueueLabel))
{}

SecretStore::~SecretStore() = default;

SecretStore &SecretStore::shared()
{
    // Built at the first call and never deleted, so it stays usable while other statics are being
    // destroyed.
    static SecretStore *const store = RunEnvironment::isTestRun()
                                          ? static_cast<SecretStore *>(new MemorySecretStore)
                                          : new LibsecretStore(QString::fromLatin1(kApplicationIdentifier));
    return *store;
}

SecretRead SecretStore::read(const QString &account)
{
    return readItem(account);
}

QHash<QString, SecretRead> SecretStore::readAll(const QStringList &accounts)
{
    return readItems(accounts);
}

QHash<QString, SecretRead> SecretStore::readItems(const QStringList &accounts)
{
    QHash<QString, SecretRead> reads;
    for (const QString &account : accounts)
        reads.insert(account, readItem(account));
    return reads;
}

int SecretStore::write(const QString &account, const QByteArray &data)
{
    int status = SecretStatus::unimplemented;
    // sync() returns after the task has run, which lets the task capture the local status by
    // reference.
    m_writeQueue.sync([&] { status = writeItem(account, data); });
    return status;
}

int SecretStore::remove(const QString &account)
{
    int status = SecretStatus::unimplemented;
    m_writeQueue.sync([&] { status = removeItem(account); });
    return status;
}

} // namespace tolvane
