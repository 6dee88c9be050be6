#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <expected>
#include <functional>
#include <optional>

namespace tolvane {

class UserDefaults;

// The copy of the user-defaults settings in the shared container, "settings-export.plist": a binary
// property list {"schemaVersion": 1, "defaults": {...}, "keychain": {}} written atomically with mode
// 0600. Keychain-held settings never go into it; at launch a file from an older version that still
// carries some is rewritten without them.
class SettingsMigration {
public:
    static inline const QString kFileName = QStringLiteral("settings-export.plist");
    static constexpr qint64 kSchemaVersion = 1;

    using KeychainReader = std::function<std::optional<QString>(const QString &account)>;

    struct Snapshot {
        QVariantMap defaults;
        QMap<QString, QString> keychain;
        friend bool operator==(const Snapshot &, const Snapshot &) = default;
    };

    SettingsMigration() = delete;

    // The user-defaults keys that are exported, in order.
    static const QStringList &defaultsKeys();
    // The keychain accounts that may be exported: none.
    static const QStringList &keychainKeys();

    // The shared container; absent when there is none.
    static std::optional<QString> containerURL();

    // Writes the export file into `container` from `defaults` (and the exportable keychain values
    // that `keychainRead` gives). False when there is no container or the file could not be
    // written; a failed encoding or write is logged.
    static bool exportSettings(const std::optional<QString> &container, const UserDefaults &defaults,
                               const KeychainReader &keychainRead);

    // Rewrites an existing export file without the keychain entries it may not hold. True when
    // the file was rewritten. Runs at start-up: it first removes the temporary copies a killed save
    // left behind, and moves a file it cannot read aside ("settings-export.plist.unreadable-<UTC
    // time>", logged) so that the next export does not replace it. A failed rewrite is silent and
    // leaves the file as it was.
    static bool purgeLegacyKeysIfNeeded(const std::optional<QString> &container);

    // The steps.
    static Snapshot snapshot(const UserDefaults &defaults, const KeychainReader &keychainRead);
    static QVariantMap makePayload(const Snapshot &snapshot);
    // The binary property list, or an error code.
    static std::expected<QByteArray, int> encode(const Snapshot &snapshot);
    // The pair back from a file's bytes; none unless it is exactly the format written here.
    static std::optional<Snapshot> decode(const QByteArray &bytes);
    // A well-formed export whose schema version is above the one this version writes: a later
    // version's file, not a damaged one.
    static bool isNewerSchema(const QByteArray &bytes);
    // Writes atomically, then owner read and write only; the error code of a failed write.
    static std::expected<void, int> write(const QByteArray &bytes, const QString &fileLocation);
};

} // namespace tolvane
