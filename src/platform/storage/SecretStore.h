#pragma once

#include "platform/async/SerialQueue.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace tolvane {

// Result codes of secret-store calls, with the numbers the keychain of the original platform uses,
// so logs and callers read the same everywhere.
namespace SecretStatus {
inline constexpr int success = 0;
inline constexpr int unimplemented = -4;
inline constexpr int param = -50;
inline constexpr int userCanceled = -128;
inline constexpr int notAvailable = -25291; // no secret service reachable
inline constexpr int authFailed = -25293;   // access denied
inline constexpr int duplicateItem = -25299;
inline constexpr int itemNotFound = -25300;
inline constexpr int interactionNotAllowed = -25308; // locked, and unlocking would need a prompt
inline constexpr int decode = -26275;
} // namespace SecretStatus

struct SecretRead {
    int status = SecretStatus::itemNotFound;
    QByteArray data; // only with status success
};

// Small secret texts keyed by account under one service (the program's identifier): read, write
// (update in place, or add), delete. Reads never unlock anything and never prompt. Writes and deletes
// always run on the store's one worker thread, one after another; called from another thread they
// wait for it. There is no plaintext fallback: without a secret service every call fails.
class SecretStore {
public:
    explicit SecretStore(QString writeQueueLabel);
    virtual ~SecretStore();
    SecretStore(const SecretStore &) = delete;
    SecretStore &operator=(const SecretStore &) = delete;

    // The process's store: in memory during a test run, otherwise the desktop's Secret Service.
    static SecretStore &shared();

    SecretRead read(const QString &account);
    // Several accounts at once, each answered as read() would; a store that can reads them all in
    // one exchange with its service.
    QHash<QString, SecretRead> readAll(const QStringList &accounts);
    int write(const QString &account, const QByteArray &data);
    int remove(const QString &account);

    // The serial worker that runs writes; callers may queue batches of writes on it.
    SerialQueue &writeQueue() { return m_writeQueue; }

protected:
    virtual SecretRead readItem(const QString &account) = 0;
    // Default: one readItem per account.
    virtual QHash<QString, SecretRead> readItems(const QStringList &accounts);
    virtual int writeItem(const QString &account, const QByteArray &data) = 0;
    virtual int removeItem(const QString &account) = 0;

private:
    SerialQueue m_writeQueue;
};

} // namespace tolvane
