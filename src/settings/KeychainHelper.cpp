#include "settings/KeychainHelper.h"

#include "logging/DiagnosticsService.h"
#include "model/DecimalText.h"
#include "platform/storage/SecretStore.h"
#include "platform/storage/UserDefaults.h"
#include "platform/system/RunEnvironment.h"

#include <QStringDecoder>

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace tolvane {

namespace {

const QString kUnreadableMessage = QStringLiteral("keychain item unreadable by this signature");
const QString kWriteFailedMessage = QStringLiteral("keychain write failed");

// The text settings older versions kept in the user defaults, moved in this order.
const std::array<QString, 5> &legacyTextKeys()
{
    static const std::array<QString, 5> keys = {KeychainHelper::kMapboxAPIKey, KeychainHelper::kHomeAddress,
                                                KeychainHelper::kWorkAddress, KeychainHelper::kDevHomeAddress,
                                                KeychainHelper::kDevWorkAddress};
    return keys;
}

struct LegacyCoordinate {
    QString latitudeKey;
    QString longitudeKey;
    QString account;
};

const std::array<LegacyCoordinate, 4> &legacyCoordinates()
{
    static const std::array<LegacyCoordinate, 4> pairs = {{
        {QStringLiteral("homeLatitude"), QStringLiteral("homeLongitude"), KeychainHelper::kHomeCoordinate},
        {QStringLiteral("workLatitude"), QStringLiteral("workLongitude"), KeychainHelper::kWorkCoordinate},
        {QStringLiteral("devHomeLatitude"), QStringLiteral("devHomeLongitude"),
         KeychainHelper::kDevHomeCoordinate},
        {QStringLiteral("devWorkLatitude"), QStringLiteral("devWorkLongitude"),
         KeychainHelper::kDevWorkCoordinate},
    }};
    return pairs;
}

LogMetadata itemMetadata(const QString &account, int status)
{
    return {{QStringLiteral("key"), LoggableValue::publicValue(account)},
            {QStringLiteral("status"), LoggableValue::publicValue(QString::number(status))}};
}

// The whole text as one finite decimal number, or none.
std::optional<double> wholeDecimal(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QByteArray bytes = text.toLatin1();
    if (bytes.size() != text.size())
        return std::nullopt;
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    if (*begin == '+')
        ++begin;
    if (begin == end || *begin == '+')
        return std::nullopt;
    double value = 0;
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

bool KeychainHelper::isRunningTests()
{
    return RunEnvironment::isTestRun();
}

void KeychainHelper::migrateFromUserDefaultsIfNeeded(UserDefaults &defaults, SecretStore &store)
{
    if (isRunningTests())
        return;
    migrate(defaults, store);
}

namespace {

std::optional<QString> textOf(const QString &account, const SecretRead &read)
{
    if (read.status == SecretStatus::success) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(read.data);
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }
    if (read.status == SecretStatus::interactionNotAllowed || read.status == SecretStatus::authFailed)
        DiagnosticsService::shared().log(kUnreadableMessage, LogLevel::error, LogCategory::settings,
                                         itemMetadata(account, read.status));
    return std::nullopt;
}

} // namespace

std::optional<QString> KeychainHelper::get(SecretStore &store, const QString &account)
{
    return textOf(account, store.read(account));
}

QHash<QString, std::optional<QString>> KeychainHelper::getAll(SecretStore &store, const QStringList &accounts)
{
    const QHash<QString, SecretRead> reads = store.readAll(accounts);
    QHash<QString, std::optional<QString>> texts;
    for (const QString &account : accounts)
        texts.insert(account, textOf(account, reads.value(account)));
    return texts;
}

int KeychainHelper::set(SecretStore &store, const QString &text, const QString &account)
{
    if (text.isEmpty()) {
        remove(store, account);
        return SecretStatus::success;
    }
    const int status = store.write(account, text.toUtf8());
    if (status != SecretStatus::success)
        DiagnosticsService::shared().log(kWriteFailedMessage, LogLevel::error, LogCategory::settings,
                                         itemMetadata(account, status));
    return status;
}

void KeychainHelper::remove(SecretStore &store, const QString &account)
{
    store.remove(account);
}

std::optional<Coordinate> KeychainHelper::getCoordinate(SecretStore &store, const QString &account)
{
    const std::optional<QString> text = get(store, account);
    if (!text)
        return std::nullopt;
    return parseCoordinateText(*text);
}

bool KeychainHelper::migrate(UserDefaults &defaults, SecretStore &store)
{
    if (defaults.boolValue(kMigrationCompleteKey))
        return true;
    bool complete = true;
    for (const QString &key : legacyTextKeys()) {
        const std::optional<QString> text = defaults.stringValue(key);
        if (!text || text->isEmpty())
            continue;
        if (set(store, *text, key) == SecretStatus::success)
            defaults.remove(key);
        else
            complete = false;
    }
    for (const LegacyCoordinate &pair : legacyCoordinates()) {
        if (!defaults.contains(pair.latitudeKey))
            continue;
        const Coordinate coordinate{defaults.doubleValue(pair.latitudeKey),
                                    defaults.doubleValue(pair.longitudeKey)};
        if (set(store, coordinateText(coordinate), pair.account) == SecretStatus::success)
            defaults.setValues({{pair.latitudeKey, QVariant()}, {pair.longitudeKey, QVariant()}});
        else
            complete = false;
    }
    if (complete)
        defaults.set(kMigrationCompleteKey, true);
    return complete;
}

QString KeychainHelper::coordinateText(const Coordinate &coordinate)
{
    return shortestDecimalText(coordinate.latitude) + QLatin1Char(',') +
           shortestDecimalText(coordinate.longitude);
}

std::optional<Coordinate> KeychainHelper::parseCoordinateText(const QString &text)
{
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    const std::optional<double> latitude = wholeDecimal(QStringView(text).left(comma));
    const std::optional<double> longitude = wholeDecimal(QStringView(text).mid(comma + 1));
    if (!latitude || !longitude)
        return std::nullopt;
    // A pair that is no place on the earth would be taken for one by every distance test.
    if (std::abs(*latitude) > 90 || std::abs(*longitude) > 180)
        return std::nullopt;
    return Coordinate{*latitude, *longitude};
}

} // namespace tolvane
