#pragma once

#include "platform/storage/SecretStore.h"

#include <QHash>
#include <QMutex>

namespace tolvane {

// The secret store of test runs: a map from account to data behind a lock, with the same
// not-found answers as the real store.
class MemorySecretStore : public SecretStore {
public:
    MemorySecretStore();

    // Forgets every item.
    void clear();

protected:
    SecretRead readItem(const QString &account) override;
    int writeItem(const QString &account, const QByteArray &data) override;
    int removeItem(const QString &account) override;

private:
    QMutex m_mutex;
    QHash<QString, QByteArray> m_items;
};

} // namespace tolvane
