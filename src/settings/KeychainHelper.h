#pragma once

#include "model/Coordinate.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

class SecretStore;
class UserDefaults;

// The keychain items of the settings: one secret-store item per account (the setting's key) under
// the program's identifier, holding the value's UTF-8 text. Empty text is never stored: writing it
// deletes the item. Every operation works on the store it is given.
class KeychainHelper {
public:
    // The nine accounts.
    static inline const QString kHomeAddress = QStringLiteral("homeAddress");
    static inline const QString kWorkAddress = QStringLiteral("workAddress");
    static inline const QString kDevHomeAddress = QStringLiteral("devHomeAddress");
    static inline const QString kDevWorkAddress = QStringLiteral("devWorkAddress");
    static inline const QString kHomeCoordinate = QStringLiteral("homeCoordinate");
    static inline const QString kWorkCoordinate = QStringLiteral("workCoordinate");
    static inline const QString kDevHomeCoordinate = QStringLiteral("devHomeCoordinate");
    static inline const QString kDevWorkCoordinate = QStringLiteral("devWorkCoordinate");
    static inline const QString kMapboxAPIKey = QStringLiteral("mapboxAPIKey");

    // The user-defaults flag that marks the one-time move as done.
    static inline const QString kMigrationCompleteKey = QStringLiteral("keychainMigrationComplete_v1");

    KeychainHelper() = delete;

    // True when the environment marks a test run .
    static bool isRunningTests();

    // The stored text, or none (no item, unreadable item, data that is not UTF-8). A locked or
    // denied item is logged and reads as none.
    static std::optional<QString> get(SecretStore &store, const QString &account);
    // The stored texts of several accounts read in one batch, each as get() gives it (coordinates
    // are parsed by the caller with parseCoordinateText).
    static QHash<QString, std::optional<QString>> getAll(SecretStore &store, const QStringList &accounts);
    // Stores `text` (empty text deletes the item). Returns the store's status, 0 on success; a
    // failed write is logged.
    static int set(SecretStore &store, const QString &text, const QString &account);
    // Deletes the item; failures are ignored.
    static void remove(SecretStore &store, const QString &account);
    // The stored coordinate text, parsed; none when absent or malformed.
    static std::optional<Coordinate> getCoordinate(SecretStore &store, const QString &account);

    // Moves values older versions kept in the user defaults into the keychain, once per
    // installation; nothing in a test run.
    static void migrateFromUserDefaultsIfNeeded(UserDefaults &defaults, SecretStore &store);

    // The move itself between the given stores, whatever the run. A value whose write failed stays
    // in the user defaults, and the completion flag is set only when every write succeeded, so the
    // move is tried again at the next launch. True when the move is complete.
    static bool migrate(UserDefaults &defaults, SecretStore &store);

    // Coordinate text: the latitude, a comma, the longitude, each the shortest decimal text that
    // reads back as the same double (52.52,13.405; 48 is written 48.0).
    static QString coordinateText(const Coordinate &coordinate);
    // Splits at the first comma; each side must read completely as a finite decimal number (an
    // exponent is allowed, spaces are not); latitude within ±90 and longitude within ±180.
    static std::optional<Coordinate> parseCoordinateText(const QString &text);
};

} // namespace tolvane
