#pragma once

#include "platform/storage/SecretStore.h"

namespace tolvane {

// The secret store over the desktop's Secret Service (GNOME Keyring, KWallet) through libsecret's
// synchronous calls. Items carry the attributes "service" (given here, normally the program's
// identifier) and "account". Nothing here unlocks a collection or shows a prompt: a locked item or
// keyring answers interactionNotAllowed, a missing service notAvailable. New items go into the
// default collection.
class LibsecretStore : public SecretStore {
public:
    explicit LibsecretStore(QString service);

    QString service() const { return m_service; }

protected:
    SecretRead readItem(const QString &account) override;
    // One session and one search over the service's items, their secrets loaded together.
    QHash<QString, SecretRead> readItems(const QStringList &accounts) override;
    int writeItem(const QString &account, const QByteArray &data) override;
    int removeItem(const QString &account) override;

private:
    QString m_service;
};

} // namespace tolvane
