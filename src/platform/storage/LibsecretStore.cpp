/*
 * Keeps secrets as items of the desktop's Secret Service, found by their service and account
 * attributes, and translates library errors into SecretStatus codes. Reading, writing and removing
 * all connect first, then search, then act on the matches. The searches do not ask for anything to
 * be unlocked, so a locked item is reported as interactionNotAllowed. Owning pointers release the
 * library's objects on every early return, while item pointers taken from a result list are
 * borrowed and must not outlive it. The library calls are synchronous and block the calling
 * thread.
 */
#include "platform/storage/LibsecretStore.h"

// libsecret's headers use "signals" as an identifier, which Qt defines as a keyword.
#undef signals
#include <libsecret/secret.h>
// Restores Qt's keyword for the code that follows.
#define signals Q_SIGNALS

#include <memory>

namespace tolvane {

namespace {

// The schema's name takes part in matching, so changing it or an attribute name would leave stored
// items unfound. It is static because the library is handed its address; the null entry ends the
// attribute list.
const SecretSchema *schema()
{
    static const SecretSchema s = {
        "app.tolvane.Tolvane.GenericPassword",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &s;
}

// unique_ptr does not call its deleter for a null pointer, so none of these needs a check.
struct GErrorDeleter {
    void operator()(GError *e) const { g_error_free(e); }
};
struct GObjectDeleter {
    void operator()(gpointer o) const { g_object_unref(o); }
};
struct GHashTableDeleter {
    void operator()(GHashTable *t) const { g_hash_table_unref(t); }
};
// Frees the list and drops its reference on each item. GLib's empty list is a null pointer, so an
// empty ItemListPtr means no matches.
struct ItemListDeleter {
    void operator()(GList *list) const { g_list_free_full(list, g_object_unref); }
};
struct SecretValueDeleter {
    void operator()(SecretValue *v) const { secret_value_unref(v); }
};

using ErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
using ServicePtr = std::unique_ptr<SecretService, GObjectDeleter>;
using CollectionPtr = std::unique_ptr<SecretCollection, GObjectDeleter>;
using AttributesPtr = std::unique_ptr<GHashTable, GHashTableDeleter>;
using ItemListPtr = std::unique_ptr<GList, ItemListDeleter>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueDeleter>;

// Error codes are unique only within their domain, so the domain is compared before the code. No
// error at all counts as success.
int statusFor(const GError *error)
{
    if (!error)
        return SecretStatus::success;
    if (error->domain == SECRET_ERROR) {
        switch (error->code) {
        case SECRET_ERROR_IS_LOCKED:
            return SecretStatus::interactionNotAllowed;
        case SECRET_ERROR_NO_SUCH_OBJECT:
            return SecretStatus::itemNotFound;
        case SECRET_ERROR_ALREADY_EXISTS:
            return SecretStatus::duplicateItem;
        default:
            return SecretStatus::notAvailable;
        }
    }
    if (error->domain == G_DBUS_ERROR &&
        (error->code == G_DBUS_ERROR_ACCESS_DENIED || error->code == G_DBUS_ERROR_AUTH_FAILED))
        return SecretStatus::authFailed;
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED)
        return SecretStatus::userCanceled;
    // No bus, no service on it, or a service that does not speak the protocol.
    return SecretStatus::notAvailable;
}

// The shared connection to the Secret Service with a session for moving secrets, or the status
// that says why there is none.
ServicePtr connect(int *status)
{
    GError *raw = nullptr;
    ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
    ErrorPtr error(raw);
    if (!service) {
        *status = error ? statusFor(error.get()) : SecretStatus::notAvailable;
        // Without a connection nothing is known about any item, so a failure here must not look
        // like success or like a missing item.
        if (*status == SecretStatus::success || *status == SecretStatus::itemNotFound)
            *status = SecretStatus::notAvailable;
    }
    return service;
}

// The caller owns the returned table. The final nullptr ends the variadic list of name and value
// pairs.
AttributesPtr attributes(const QString &service, const QString &account)
{
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    return AttributesPtr(
        secret_attributes_build(schema(), "service", s.constData(), "account", a.constData(), nullptr));
}

// Every item of this service and account, locked ones included; nothing is unlocked on the way.
ItemListPtr search(SecretService *service, GHashTable *attrs, SecretSearchFlags flags, int *status)
{
    // Without SECRET_SEARCH_ALL the library would return one match at most. A null list with a
    // success status means that nothing matched, so callers check the status first.
    GError *raw = nullptr;
    ItemListPtr items(secret_service_search_sync(
        service, schema(), attrs, SecretSearchFlags(SECRET_SEARCH_ALL | flags), nullptr, &raw));
    ErrorPtr error(raw);
    *status = statusFor(error.get());
    return items;
}

// Null when the list is empty or everything in it is locked. The returned item still belongs to
// the list.
SecretItem *firstUnlocked(GList *items)
{
    for (GList *l = items; l; l = l->next) {
        auto *item = static_cast<SecretItem *>(l->data);
        if (!secret_item_get_locked(item))
            return item;
    }
    return nullptr;
}

// The explicit length lets the data contain zero bytes; the library makes its own copy.
ValuePtr valueOf(const QByteArray &data)
{
    return ValuePtr(secret_value_new(data.constData(), gssize(data.size()), "text/plain"));
}

} // namespace

// The base class is initialised before m_service, so `service` is still whole when the suffix is
// added and is moved from only afterwards.
LibsecretStore::LibsecretStore(QString service)
    : SecretStore(service + QStringLiteral(".keychain-writes")), m_service(std::move(service))
{}

SecretRead LibsecretStore::readItem(const QString &account)
{
    return readItems({account}).value(account);
}

QHash<QString, SecretRead> LibsecretStore::readItems(const QStringList &accounts)
{
    QHash<QString, SecretRead> reads;
    // Gives every requested account the same status, so callers find an entry for each one even
    // when the whole read failed.
    const auto answerAll = [&](int status) {
        for (const QString &account : accounts)
            reads.insert(account, {status, {}});
        return reads;
    };
    int status = SecretStatus::success;
    ServicePtr service = connect(&status);
    if (!service)
        return answerAll(status);
    // One account is searched for by itself; several by the service alone, sorted out here.
    const QByteArray serviceName = m_service.toUtf8();
    // release() gives both branches the same raw pointer type; attrs takes ownership again at
    // once. An empty account list also takes the second branch.
    AttributesPtr attrs(accounts.size() == 1
                            ? attributes(m_service, accounts.first()).release()
                            : secret_attributes_build(schema(), "service", serviceName.constData(), nullptr));
    // Loading secrets during the search spares a separate request for each unlocked item.
    ItemListPtr items = search(service.get(), attrs.get(), SECRET_SEARCH_LOAD_SECRETS, &status);
    if (status != SecretStatus::success)
        return answerAll(status);
    // Per account: whether it has an item at all, and the first unlocked one.
    struct Found {
        bool any = false;
        SecretItem *unlocked = nullptr;
    };
    // The item pointers in here are borrowed from `items`, which lives until the function returns.
    QHash<QString, Found> byAccount;
    for (GList *l = items.get(); l; l = l->next) {
        auto *item = static_cast<SecretItem *>(l->data);
        AttributesPtr itemAttributes(secret_item_get_attributes(item));
        const auto *account =
            static_cast<const char *>(g_hash_table_lookup(itemAttributes.get(), "account"));
        if (!account)
            continue;
        // The account text belongs to itemAttributes, so it is copied into a QString before that
        // table goes at the end of this pass.
        Found &found = byAccount[QString::fromUtf8(account)];
        found.any = true;
        // The first unlocked item wins. With a locked item followed by two unlocked ones, `any` is
        // true and `unlocked` is the second of the three.
        if (!found.unlocked && !secret_item_get_locked(item))
            found.unlocked = item;
    }
    for (const QString &account : accounts) {
        // An account the search did not return gets a default Found, whose `any` is false.
        const Found found = byAccount.value(account);
        if (!found.any) {
            reads.insert(account, {SecretStatus::itemNotFound, {}});
            continue;
        }
        SecretItem *item = found.unlocked;
        // The item exists but cannot be read now, which callers must be able to tell from
        // itemNotFound.
        if (!item) {
            reads.insert(account, {SecretStatus::interactionNotAllowed, {}});
            continue;
        }
        ValuePtr value(secret_item_get_secret(item));
        // The search may have left this secret unloaded, so it is requested once more by itself; a
        // failure affects only this account.
        if (!value) {
            GError *raw = nullptr;
            secret_item_load_secret_sync(item, nullptr, &raw);
            ErrorPtr error(raw);
            if (error) {
                reads.insert(account, {statusFor(error.get()), {}});
                continue;
            }
            value.reset(secret_item_get_secret(item));
        }
        // Loading reported no error, yet there is still no secret.
        if (!value) {
            reads.insert(account, {SecretStatus::authFailed, {}});
            continue;
        }
        gsize length = 0;
        // The bytes belong to `value`, so they are copied with their explicit length before it is
        // released.
        const gchar *bytes = secret_value_get(value.get(), &length);
        reads.insert(account, {SecretStatus::success, QByteArray(bytes, qsizetype(length))});
    }
    return reads;
}

int LibsecretStore::writeItem(const QString &account, const QByteArray &data)
{
    int status = SecretStatus::success;
    ServicePtr service = connect(&status);
    if (!service)
        return status;
    AttributesPtr attrs = attributes(m_service, account);
    ItemListPtr items = search(service.get(), attrs.get(), SECRET_SEARCH_NONE, &status);
    if (status != SecretStatus::success)
        return status;
    ValuePtr value = valueOf(data);
    GError *raw = nullptr;
    if (items) {
        // Update in place: only the data changes.
        SecretItem *item = firstUnlocked(items.get());
        // Every match is locked. Creating another item here would leave two for the same account.
        if (!item)
            return SecretStatus::interactionNotAllowed;
        secret_item_set_secret_sync(item, value.get(), nullptr, &raw);
        ErrorPtr error(raw);
        return statusFor(error.get());
    }
    // A missing default keyring comes back as null without an error, so the error and the null
    // pointer are tested separately.
    CollectionPtr collection(secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT,
                                                              SECRET_COLLECTION_NONE, nullptr, &raw));
    ErrorPtr aliasError(raw);
    if (aliasError)
        return statusFor(aliasError.get());
    // No default keyring: making one would ask the user for a password.
    if (!collection || secret_collection_get_locked(collection.get()))
        return SecretStatus::interactionNotAllowed;
    // The label is only for display; searches go by the attributes.
    const QByteArray label = (m_service + QLatin1Char(' ') + account).toUtf8();
    raw = nullptr;
    std::unique_ptr<SecretItem, GObjectDeleter> created(
        secret_item_create_sync(collection.get(), schema(), attrs.get(), label.constData(), value.get(),
                                SECRET_ITEM_CREATE_NONE, nullptr, &raw));
    ErrorPtr createError(raw);
    if (createError)
        return statusFor(createError.get());
    // Covers a call that returns neither an item nor an error.
    return created ? SecretStatus::success : SecretStatus::notAvailable;
}

int LibsecretStore::removeItem(const QString &account)
{
    int status = SecretStatus::success;
    ServicePtr service = connect(&status);
    if (!service)
        return status;
    AttributesPtr attrs = attributes(m_service, account);
    ItemListPtr items = search(service.get(), attrs.get(), SECRET_SEARCH_NONE, &status);
    if (status != SecretStatus::success)
        return status;
    // The search itself succeeded, so a null list means there is nothing to remove.
    if (!items)
        return SecretStatus::itemNotFound;
    // All matches are tried even after a failure, and the last failure is returned. If the first
    // of three is locked and the others are deleted, the result is interactionNotAllowed; if the
    // third is instead refused with access denied, it is authFailed.
    int result = SecretStatus::success;
    for (GList *l = items.get(); l; l = l->next) {
        auto *item = static_cast<SecretItem *>(l->data);
        if (secret_item_get_locked(item)) {
            result = SecretStatus::interactionNotAllowed;
            continue;
        }
        GError *raw = nullptr;
        secret_item_delete_sync(item, nullptr, &raw);
        ErrorPtr error(raw);
        if (error)
            result = statusFor(error.get());
    }
    return result;
}

} // namespace tolvane
