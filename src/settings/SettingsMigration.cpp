#include "settings/SettingsMigration.h"

#include "logging/DiagnosticsService.h"
#include "settings/SettingsKeys.h"
#include "platform/storage/AppGroupContainer.h"
#include "platform/storage/PrivateFiles.h"
#include "platform/storage/PropertyList.h"
#include "platform/storage/UserDefaults.h"

#include <QDir>
#include <QFileInfo>

namespace tolvane {

namespace {

const QString kSchemaVersionKey = QStringLiteral("schemaVersion");
const QString kDefaultsKey = QStringLiteral("defaults");
const QString kKeychainKey = QStringLiteral("keychain");
const QString kExportFailedMessage = QStringLiteral("settings export failed");
const QString kPurgedMessage = QStringLiteral("dropped legacy keys from the settings export");
const QString kUnreadableMessage = QStringLiteral("settings export unreadable");
const QString kStrayCopiesMessage = QStringLiteral("settings export removed copies of an interrupted save");
const QString kUnreadableSuffix = QStringLiteral("unreadable");

// The code logged when the payload has no property-list form (the platform's code for an
// unwritable property list).
constexpr int kEncodeFailedCode = 3851;
// The export is a few kilobytes; a file far bigger than that is not ours and is not read.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

QString fileIn(const QString &container)
{
    return QDir(container).filePath(SettingsMigration::kFileName);
}

std::expected<void, int> encodeAndWrite(const SettingsMigration::Snapshot &snapshot, const QString &file)
{
    const std::expected<QByteArray, int> bytes = SettingsMigration::encode(snapshot);
    if (!bytes)
        return std::unexpected(bytes.error());
    return SettingsMigration::write(*bytes, file);
}

} // namespace

const QStringList &SettingsMigration::defaultsKeys()
{
    static const QStringList keys = {
        SettingsKey::appTheme,
        SettingsKey::baselineFetchedAt,
        SettingsKey::baselineSource,
        SettingsKey::baselineToHomeTime,
        SettingsKey::baselineToWorkTime,
        SettingsKey::betaUpdatesEnabled,
        SettingsKey::commuteDays,
        SettingsKey::commutePollingInterval,
        SettingsKey::developerModeEnabled,
        SettingsKey::diagnosticsConsentResolved,
        SettingsKey::diagnosticsEnabled,
        SettingsKey::eveningEndHour,
        SettingsKey::eveningEndMinute,
        SettingsKey::eveningStartHour,
        SettingsKey::eveningStartMinute,
        SettingsKey::homeCoordinatePinned,
        SettingsKey::launchAtLogin,
        SettingsKey::mapboxKeySource,
        SettingsKey::moodMinimumDelayMinutes,
        SettingsKey::moodRedRatio,
        SettingsKey::moodTuningDefaultsVersion,
        SettingsKey::moodYellowRatio,
        SettingsKey::morningEndHour,
        SettingsKey::morningEndMinute,
        SettingsKey::morningStartHour,
        SettingsKey::morningStartMinute,
        SettingsKey::offPeakPollingInterval,
        SettingsKey::preferredMapsApp,
        SettingsKey::showInNotch,
        SettingsKey::useMapboxBaseline,
        SettingsKey::workCoordinatePinned,
    };
    return keys;
}

const QStringList &SettingsMigration::keychainKeys()
{
    static const QStringList keys;
    return keys;
}

std::optional<QString> SettingsMigration::containerURL()
{
    return AppGroupContainer::path();
}

bool SettingsMigration::exportSettings(const std::optional<QString> &container, const UserDefaults &defaults,
                                       const KeychainReader &keychainRead)
{
    if (!container)
        return false;
    const std::expected<void, int> result =
        encodeAndWrite(snapshot(defaults, keychainRead), fileIn(*container));
    if (result)
        return true;
    DiagnosticsService::shared().log(
        kExportFailedMessage, LogLevel::error, LogCategory::settings,
        {{QStringLiteral("error"), LoggableValue::publicValue(QString::number(result.error()))}});
    return false;
}

bool SettingsMigration::purgeLegacyKeysIfNeeded(const std::optional<QString> &container)
{
    if (!container)
        return false;
    const QString file = fileIn(*container);
    if (const int removed = removeStraySaveCopies(file); removed > 0)
        DiagnosticsService::shared().log(
            kStrayCopiesMessage, LogLevel::notice, LogCategory::settings,
            {{QStringLiteral("count"), LoggableValue::publicValue(QString::number(removed))}});
    const QFileInfo info(file);
    if (!info.exists() && !info.isSymLink())
        return false;
    const std::optional<QByteArray> bytes = readWholeFile(file, kMaxFileBytes);
    const std::optional<Snapshot> decoded = bytes ? decode(*bytes) : std::nullopt;
    // A later version's export is read by that version; nothing here needs purging in it.
    if (!decoded && bytes && isNewerSchema(*bytes))
        return false;
    if (!decoded) {
        // The next export would replace it for good: whatever it holds is kept under another name.
        const std::expected<QString, int> moved = moveAside(file, kUnreadableSuffix);
        DiagnosticsService::shared().log(
            kUnreadableMessage, LogLevel::error, LogCategory::settings,
            {moved ? std::pair{QStringLiteral("movedTo"), LoggableValue::publicValue(*moved)}
                   : std::pair{QStringLiteral("moveError"),
                               LoggableValue::publicValue(QString::number(moved.error()))}});
        return false;
    }
    Snapshot kept{decoded->defaults, {}};
    for (auto it = decoded->keychain.cbegin(); it != decoded->keychain.cend(); ++it) {
        if (keychainKeys().contains(it.key()))
            kept.keychain.insert(it.key(), it.value());
    }
    const qsizetype dropped = decoded->keychain.size() - kept.keychain.size();
    if (dropped == 0)
        return false;
    if (!encodeAndWrite(kept, file))
        return false;
    DiagnosticsService::shared().log(
        kPurgedMessage, LogLevel::notice, LogCategory::settings,
        {{QStringLiteral("count"), LoggableValue::publicValue(QString::number(dropped))}});
    return true;
}

SettingsMigration::Snapshot SettingsMigration::snapshot(const UserDefaults &defaults,
                                                        const KeychainReader &keychainRead)
{
    Snapshot result;
    for (const QString &key : defaultsKeys()) {
        const QVariant value = defaults.object(key);
        if (value.isValid())
            result.defaults.insert(key, value);
    }
    for (const QString &account : keychainKeys()) {
        const std::optional<QString> text = keychainRead ? keychainRead(account) : std::nullopt;
        if (text && !text->isEmpty())
            result.keychain.insert(account, *text);
    }
    return result;
}

QVariantMap SettingsMigration::makePayload(const Snapshot &snapshot)
{
    QVariantMap keychain;
    for (auto it = snapshot.keychain.cbegin(); it != snapshot.keychain.cend(); ++it)
        keychain.insert(it.key(), it.value());
    return {
        {kSchemaVersionKey, QVariant(kSchemaVersion)},
        {kDefaultsKey, snapshot.defaults},
        {kKeychainKey, keychain},
    };
}

std::expected<QByteArray, int> SettingsMigration::encode(const Snapshot &snapshot)
{
    std::optional<QByteArray> bytes =
        PropertyList::encode(makePayload(snapshot), PropertyList::Format::binary);
    if (!bytes)
        return std::unexpected(kEncodeFailedCode);
    return *std::move(bytes);
}

std::optional<SettingsMigration::Snapshot> SettingsMigration::decode(const QByteArray &bytes)
{
    const std::optional<QVariant> root = PropertyList::decode(bytes);
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = root->toMap();
    const QVariant version = map.value(kSchemaVersionKey);
    const QVariant defaults = map.value(kDefaultsKey);
    const QVariant keychain = map.value(kKeychainKey);
    if (version.typeId() != QMetaType::LongLong || version.toLongLong() != kSchemaVersion ||
        defaults.typeId() != QMetaType::QVariantMap || keychain.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    Snapshot result{defaults.toMap(), {}};
    const QVariantMap entries = keychain.toMap();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString)
            return std::nullopt;
        result.keychain.insert(it.key(), it.value().toString());
    }
    return result;
}

bool SettingsMigration::isNewerSchema(const QByteArray &bytes)
{
    const std::optional<QVariant> root = PropertyList::decode(bytes);
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return false;
    const QVariant version = root->toMap().value(kSchemaVersionKey);
    return version.typeId() == QMetaType::LongLong && version.toLongLong() > kSchemaVersion;
}

std::expected<void, int> SettingsMigration::write(const QByteArray &bytes, const QString &fileLocation)
{
    return writePrivateFileAtomically(fileLocation, bytes);
}

} // namespace tolvane
