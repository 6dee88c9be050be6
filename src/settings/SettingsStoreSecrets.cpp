#include "settings/SettingsStore.h"

#include "platform/async/SerialQueue.h"
#include "platform/storage/SecretStore.h"
#include "settings/KeychainHelper.h"
#include "settings/SettingsKeys.h"

// The secret-store half of the settings: reading the secret settings (at load or later on the
// store's worker) and the coalesced writes that go to the secret store.

namespace tolvane {

namespace key = SettingsKey;

void SettingsStore::readSecretsNow()
{
    KeychainHelper::migrateFromUserDefaultsIfNeeded(m_defaults, m_secrets);
    m_homeAddress = KeychainHelper::get(m_secrets, key::homeAddress).value_or(QString());
    m_workAddress = KeychainHelper::get(m_secrets, key::workAddress).value_or(QString());
    m_homeCoordinate = KeychainHelper::getCoordinate(m_secrets, key::homeCoordinate);
    m_workCoordinate = KeychainHelper::getCoordinate(m_secrets, key::workCoordinate);
    m_mapboxAPIKey = KeychainHelper::get(m_secrets, key::mapboxAPIKey).value_or(QString());
    m_devHomeAddress = KeychainHelper::get(m_secrets, key::devHomeAddress).value_or(QString());
    m_devWorkAddress = KeychainHelper::get(m_secrets, key::devWorkAddress).value_or(QString());
    m_devHomeCoordinate = KeychainHelper::getCoordinate(m_secrets, key::devHomeCoordinate);
    m_devWorkCoordinate = KeychainHelper::getCoordinate(m_secrets, key::devWorkCoordinate);
    publishAddressesToScrub();
}

namespace {

const QStringList &secretAccounts()
{
    static const QStringList accounts = {key::homeAddress,    key::workAddress,       key::homeCoordinate,
                                         key::workCoordinate, key::mapboxAPIKey,      key::devHomeAddress,
                                         key::devWorkAddress, key::devHomeCoordinate, key::devWorkCoordinate};
    return accounts;
}

} // namespace

void SettingsStore::readSecretsInBackground()
{
    if (m_secretsRead || m_secretReadStarted)
        return;
    m_secretReadStarted = true;
    // On the store's worker, after any write queued before it, so the read sees them.
    m_secrets.writeQueue().async([this] {
        KeychainHelper::migrateFromUserDefaultsIfNeeded(m_defaults, m_secrets);
        const QHash<QString, std::optional<QString>> texts = KeychainHelper::getAll(m_secrets, secretAccounts());
        QMetaObject::invokeMethod(this, [this, texts] { applySecrets(texts); }, Qt::QueuedConnection);
    });
}

void SettingsStore::scheduleKeychainWrite(const QString &account, PendingKeychainWrite write)
{
    if (!m_secretsRead)
        m_assignedBeforeSecrets.insert(account);
    m_pendingKeychain.insert(account, std::move(write));
    m_keychainWriteTimer.start();
}

void SettingsStore::flushPendingKeychainWrites(bool synchronously)
{
    m_keychainWriteTimer.stop();
    for (const QString &name : std::exchange(m_pendingAddressLogs, {}))
        logSettingChange(name);
    if (m_persistence == Persistence::transient)
        m_pendingKeychain.clear();
    if (m_pendingKeychain.isEmpty()) {
        // A batch an earlier coalesced flush queued may still be on its way to the secret store: the
        // process may end right after a synchronous flush, so that one waits for it too.
        if (synchronously)
            m_secrets.writeQueue().waitUntilIdle();
        return;
    }
    // The batch is a copy owned by the queued work; the store goes on with an empty queue.
    QHash<QString, PendingKeychainWrite> batch;
    batch.swap(m_pendingKeychain);
    auto work = [batch = std::move(batch), secrets = &m_secrets] {
        for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
            const PendingKeychainWrite &write = it.value();
            if (write.kind == PendingKeychainWrite::Kind::string)
                KeychainHelper::set(*secrets, write.text, it.key());
            else if (!write.coordinate)
                KeychainHelper::remove(*secrets, it.key());
            else
                KeychainHelper::set(*secrets, KeychainHelper::coordinateText(*write.coordinate), it.key());
        }
    };
    if (synchronously)
        m_secrets.writeQueue().sync(work);
    else
        m_secrets.writeQueue().async(std::move(work));
}

} // namespace tolvane
