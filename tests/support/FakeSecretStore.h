#pragma once

#include "platform/storage/MemorySecretStore.h"

#include <QHash>
#include <QMutex>

namespace tolvane::test {

// An in-memory secret store that can be told to fail: reads, writes or deletes of one account (or
// of every account) answer a chosen status instead of touching the items.
class FakeSecretStore : public MemorySecretStore {
public:
    // An empty account means every account.
    void failReads(const QString &account, int status);
    void failWrites(const QString &account, int status);
    void failRemoves(const QString &account, int status);
    void clearFailures();

    // How many writes and deletes reached the store (failed ones included).
    int writeCalls() const;

protected:
    SecretRead readItem(const QString &account) override;
    int writeItem(const QString &account, const QByteArray &data) override;
    int removeItem(const QString &account) override;

private:
    static int lookup(const QHash<QString, int> &failures, const QString &account);

    mutable QMutex m_failureMutex;
    QHash<QString, int> m_readFailures;
    QHash<QString, int> m_writeFailures;
    QHash<QString, int> m_removeFailures;
    int m_writeCalls = 0;
};

} // namespace tolvane::test
