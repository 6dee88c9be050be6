/*
 * Puts chosen failures in front of an in-memory store. Each overridden item call looks its account
 * up in the failure table for its kind of operation and goes on to MemorySecretStore only when the
 * answer is success, so a failed call leaves the stored items as they were. One mutex guards the
 * three tables and the write counter.
 */
#include "support/FakeSecretStore.h"

namespace tolvane::test {

void FakeSecretStore::failReads(const QString &account, int status)
{
    QMutexLocker lock(&m_failureMutex);
    m_readFailures.insert(account, status);
}

void FakeSecretStore::failWrites(const QString &account, int status)
{
    QMutexLocker lock(&m_failureMutex);
    m_writeFailures.insert(account, status);
}

void FakeSecretStore::failRemoves(const QString &account, int status)
{
    QMutexLocker lock(&m_failureMutex);
    m_removeFailures.insert(account, status);
}

void FakeSecretStore::clearFailures()
{
    QMutexLocker lock(&m_failureMutex);
    m_readFailures.clear();
    m_writeFailures.clear();
    m_removeFailures.clear();
}

int FakeSecretStore::writeCalls() const
{
    QMutexLocker lock(&m_failureMutex);
    return m_writeCalls;
}

// An entry for the account itself wins over the entry under the empty account. With 5 set for "a"
// and 7 for the empty account, "a" answers 5 and "b" answers 7. Setting success for "a" exempts it
// from a general failure. Callers must hold the mutex.
int FakeSecretStore::lookup(const QHash<QString, int> &failures, const QString &account)
{
    if (const auto it = failures.constFind(account); it != failures.cend())
        return *it;
    return failures.value(QString(), SecretStatus::success);
}

SecretRead FakeSecretStore::readItem(const QString &account)
{
    // The lock covers the lookup only, so it is not held while the base class works.
    int status;
    {
        QMutexLocker lock(&m_failureMutex);
        status = lookup(m_readFailures, account);
    }
    if (status != SecretStatus::success)
        return {status, {}};
    return MemorySecretStore::readItem(account);
}

int FakeSecretStore::writeItem(const QString &account, const QByteArray &data)
{
    int status;
    {
        QMutexLocker lock(&m_failureMutex);
        ++m_writeCalls;
        status = lookup(m_writeFailures, account);
    }
    return status != SecretStatus::success ? status : MemorySecretStore::writeItem(account, data);
}

int FakeSecretStore::removeItem(const QString &account)
{
    int status;
    {
        QMutexLocker lock(&m_failureMutex);
        status = lookup(m_removeFailures, account);
    }
    return status != SecretStatus::success ? status : MemorySecretStore::removeItem(account);
}

} // namespace tolvane::test
