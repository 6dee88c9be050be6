#include "settings/SettingsStore.h"

#include "logging/AnalyticsEvents.h"
#include "logging/DiagnosticsService.h"
#include "logging/LogScrubber.h"
#include "model/DecimalText.h"
#include "platform/async/SerialQueue.h"
#include "platform/storage/MemorySecretStore.h"
#include "platform/storage/SecretStore.h"
#include "platform/storage/UserDefaults.h"
#include "platform/system/Clock.h"
#include "platform/system/RunEnvironment.h"
#include "settings/KeychainHelper.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsMigration.h"
#include "settings/TerminationSignals.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

namespace key = SettingsKey;

const QString kSettingChangedMessage = QStringLiteral("setting changed");
// The name under which `theme` is logged (its key is "appTheme").
const QString kThemeLogName = QStringLiteral("theme");

constexpr double kDefaultYellowRatio = 1.2;
constexpr double kDefaultRedRatio = 1.5;
constexpr double kDefaultMinimumDelayMinutes = 5.0;
constexpr qint64 kCurrentMoodTuningVersion = 2;
// Beyond this many seconds from 1970 a stored fetch date cannot be an instant (about 3 million years).
constexpr double kLargestEpochSeconds = 1e14;

// Value equality of the assignment pipeline: doubles numerically (NaN is never equal), instants as
// instants, optionals equal when both absent or both present and equal.
template <typename T> bool sameValue(const T &a, const T &b)
{
    return a == b;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString presenceText(bool present)
{
    return present ? QStringLiteral("set") : QStringLiteral("nil");
}

// Whole seconds truncated toward zero; a value without whole seconds (not finite, or beyond the
// 64-bit range) is shown in its decimal form instead.
QString wholeSecondsText(double seconds)
{
    const double truncated = std::trunc(seconds);
    if (std::isfinite(truncated) && truncated >= -9.2e18 && truncated <= 9.2e18)
        return QString::number(qint64(truncated));
    return shortestDecimalText(seconds);
}

QString daysText(const QSet<int> &days)
{
    QList<int> sorted(days.begin(), days.end());
    std::sort(sorted.begin(), sorted.end());
    QStringList parts;
    for (int day : sorted)
        parts << QString::number(day);
    return parts.join(u',');
}

QVariant daysValue(const QSet<int> &days)
{
    QList<int> sorted(days.begin(), days.end());
    std::sort(sorted.begin(), sorted.end());
    QVariantList list;
    for (int day : sorted)
        list << QVariant(qint64(day));
    return list;
}

QVariant optionalDouble(const std::optional<double> &value)
{
    return value ? QVariant(*value) : QVariant();
}

double epochSeconds(const QDateTime &instant)
{
    return double(instant.toMSecsSinceEpoch()) / 1000.0;
}

} // namespace

SettingsStore &SettingsStore::shared()
{
    // Created on the main thread by the application object, before anything else reads settings.
    static SettingsStore *const instance = [] {
        // The secrets are read once the tray icon is up: the icon needs none of them.
        auto *store = new SettingsStore(UserDefaults::standard(), SecretStore::shared(), Clock::system(),
                                        Persistence::persistent, SecretReading::later);
        store->installTerminationSignalFlush();
        return store;
    }();
    return *instance;
}

SettingsStore::SettingsStore(UserDefaults &defaults, SecretStore &secrets, Clock &clock,
                             Persistence persistence, SecretReading reading, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_secrets(secrets), m_clock(clock), m_persistence(persistence),
      m_secretReading(reading)
{
    load();
}

SettingsStore::SettingsStore(UserDefaults &defaults, Clock &clock, QObject *parent)
    : SettingsStore(defaults, clock, Persistence::persistent, parent)
{}

SettingsStore::SettingsStore(UserDefaults &defaults, Clock &clock, Persistence persistence, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_ownSecrets(std::make_unique<MemorySecretStore>()),
      m_secrets(*m_ownSecrets), m_clock(clock), m_persistence(persistence)
{
    load();
}

SettingsStore::~SettingsStore()
{
    disconnect(m_terminationObserver);
    // Batches already queued write into the secret store, which may go right after this object; a
    // read still running answers into this object, so it ends first (its answer is then dropped
    // with the object's posted events).
    m_secrets.writeQueue().waitUntilIdle();
}

void SettingsStore::load()
{
    m_isHydrating = true;
    setUpWriteTimers();

    // What loading writes into the defaults (the secret-store move, the mood-tuning migration)
    // reaches the file in one write.
    std::optional<UserDefaults::Batch> loadingWrites(std::in_place, m_defaults);

    // Secret-store settings. A UI-preview host and a transient store never touch the secret store.
    const bool readsSecrets = !RunEnvironment::isPreviewHost() && m_persistence == Persistence::persistent;
    m_secretsRead = !readsSecrets || m_secretReading == SecretReading::atLoad;
    if (readsSecrets && m_secretReading == SecretReading::atLoad)
        readSecretsNow();

    loadDefaults();
    migrateMoodTuning();
    loadingWrites.reset();

    if (auto *app = QCoreApplication::instance()) {
        m_terminationObserver =
            connect(app, &QCoreApplication::aboutToQuit, this, [this] { flushPendingWrites(true); });
    }

    m_isHydrating = false;

    if (m_persistence == Persistence::persistent)
        SettingsMigration::purgeLegacyKeysIfNeeded(SettingsMigration::containerURL());
}

void SettingsStore::setUpWriteTimers()
{
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setTimerType(Qt::PreciseTimer);
    m_writeTimer.setInterval(kCoalescingIntervalMs);
    connect(&m_writeTimer, &QTimer::timeout, this, [this] { flushPendingWrites(false); });
    m_keychainWriteTimer.setSingleShot(true);
    m_keychainWriteTimer.setTimerType(Qt::PreciseTimer);
    m_keychainWriteTimer.setInterval(kCoalescingIntervalMs);
    connect(&m_keychainWriteTimer, &QTimer::timeout, this, [this] { flushPendingKeychainWrites(false); });
}

void SettingsStore::loadDefaults()
{
    // User-defaults settings, each with its own reading rule; an ill-typed value gives the default.
    const UserDefaults &d = m_defaults;
    m_mapboxKeySource = d.stringValue(key::mapboxKeySource).value_or(kNoKeySource);
    auto doubleOr = [&d](const QString &k, double fallback) {
        return UserDefaults::asDouble(d.object(k)).value_or(fallback);
    };
    loadSchedule();
    m_theme =
        fromRawValue<AppTheme>(d.stringValue(key::appTheme).value_or(QString())).value_or(AppTheme::system);
    m_launchAtLogin = d.boolValue(key::launchAtLogin);
    m_showDockIcon = d.boolValue(key::showDockIcon);
    m_showInNotch = d.boolValue(key::showInNotch);
    m_developerModeEnabled = d.boolValue(key::developerModeEnabled);
    // The override never survives a restart.
    m_devAddressOverrideEnabled = false;
    m_betaUpdatesEnabled = d.boolValue(key::betaUpdatesEnabled);
    m_homeCoordinatePinned = d.boolValue(key::homeCoordinatePinned) && m_homeCoordinate.has_value();
    m_workCoordinatePinned = d.boolValue(key::workCoordinatePinned) && m_workCoordinate.has_value();
    m_preferredMapsApp = fromRawValue<MapsApp>(d.stringValue(key::preferredMapsApp).value_or(QString()))
                             .value_or(MapsApp::appleMaps);
    m_baselineSource = fromRawValue<BaselineSource>(d.stringValue(key::baselineSource).value_or(QString()))
                           .value_or(BaselineSource::auto_);
    m_useMapboxBaseline = UserDefaults::asBool(d.object(key::useMapboxBaseline)).value_or(true);
    m_baselineToWorkTime = d.contains(key::baselineToWorkTime)
                               ? std::optional<double>(d.doubleValue(key::baselineToWorkTime))
                               : std::nullopt;
    m_baselineToHomeTime = d.contains(key::baselineToHomeTime)
                               ? std::optional<double>(d.doubleValue(key::baselineToHomeTime))
                               : std::nullopt;
    m_baselineFetchedAt.reset();
    if (d.contains(key::baselineFetchedAt)) {
        const double seconds = d.doubleValue(key::baselineFetchedAt);
        if (std::isfinite(seconds) && std::abs(seconds) <= kLargestEpochSeconds)
            m_baselineFetchedAt =
                QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000)), Qt::UTC);
    }
    m_moodYellowRatio = doubleOr(key::moodYellowRatio, kDefaultYellowRatio);
    m_moodRedRatio = doubleOr(key::moodRedRatio, kDefaultRedRatio);
    m_moodMinimumDelayMinutes = doubleOr(key::moodMinimumDelayMinutes, kDefaultMinimumDelayMinutes);
    const QVariant storedDiagnostics = d.object(key::diagnosticsEnabled);
    m_diagnosticsEnabled = UserDefaults::asBool(storedDiagnostics).value_or(true);
    m_diagnosticsConsentResolved =
        UserDefaults::asBool(d.object(key::diagnosticsConsentResolved)).value_or(storedDiagnostics.isValid());
}

void SettingsStore::loadSchedule()
{
    const UserDefaults &d = m_defaults;
    auto integerOr = [&d](const QString &k, qint64 fallback) {
        return UserDefaults::asInteger(d.object(k)).value_or(fallback);
    };
    auto doubleOr = [&d](const QString &k, double fallback) {
        return UserDefaults::asDouble(d.object(k)).value_or(fallback);
    };
    // The schedule's own defaults are the catalogue's.
    const CommuteSchedule catalogue;
    m_schedule.morningStartHour = integerOr(key::morningStartHour, catalogue.morningStartHour);
    m_schedule.morningStartMinute = integerOr(key::morningStartMinute, catalogue.morningStartMinute);
    m_schedule.morningEndHour = integerOr(key::morningEndHour, catalogue.morningEndHour);
    m_schedule.morningEndMinute = integerOr(key::morningEndMinute, catalogue.morningEndMinute);
    m_schedule.eveningStartHour = integerOr(key::eveningStartHour, catalogue.eveningStartHour);
    m_schedule.eveningStartMinute = integerOr(key::eveningStartMinute, catalogue.eveningStartMinute);
    m_schedule.eveningEndHour = integerOr(key::eveningEndHour, catalogue.eveningEndHour);
    m_schedule.eveningEndMinute = integerOr(key::eveningEndMinute, catalogue.eveningEndMinute);

    m_schedule.commuteDays = catalogue.commuteDays;
    if (const QVariant stored = d.object(key::commuteDays); stored.typeId() == QMetaType::QVariantList) {
        QSet<int> days;
        bool allIntegers = true;
        for (const QVariant &element : stored.toList()) {
            const auto day = UserDefaults::asInteger(element);
            if (!day) {
                allIntegers = false;
                break;
            }
            // A number outside the int range can never name a weekday.
            if (*day >= std::numeric_limits<int>::min() && *day <= std::numeric_limits<int>::max())
                days.insert(int(*day));
        }
        if (allIntegers)
            m_schedule.commuteDays = days;
    }

    m_schedule.commutePollingInterval =
        doubleOr(key::commutePollingInterval, catalogue.commutePollingInterval);
    m_schedule.offPeakPollingInterval =
        doubleOr(key::offPeakPollingInterval, catalogue.offPeakPollingInterval);
}

void SettingsStore::migrateMoodTuning()
{
    if (m_defaults.integerValue(key::moodTuningDefaultsVersion) <= 1) {
        setMoodYellowRatio(kDefaultYellowRatio);
        setMoodRedRatio(kDefaultRedRatio);
        m_defaults.set(key::moodYellowRatio, kDefaultYellowRatio);
        m_defaults.set(key::moodRedRatio, kDefaultRedRatio);
        for (const QString &retired : key::retiredMoodKeys)
            m_defaults.remove(retired);
        m_defaults.set(key::moodTuningDefaultsVersion, kCurrentMoodTuningVersion);
    }
}

void SettingsStore::applySecrets(const QHash<QString, std::optional<QString>> &texts)
{
    const auto text = [&](const QString &account) { return texts.value(account).value_or(QString()); };
    const auto coordinate = [&](const QString &account) -> std::optional<Coordinate> {
        const std::optional<QString> stored = texts.value(account);
        return stored ? KeychainHelper::parseCoordinateText(*stored) : std::nullopt;
    };
    const auto take = [this](const QString &account, auto &field, const auto &value,
                             void (SettingsStore::*notify)()) {
        if (!m_assignedBeforeSecrets.contains(account))
            assign(field, value, notify);
    };
    m_secretsRead = true;
    take(key::homeAddress, m_homeAddress, text(key::homeAddress), &SettingsStore::homeAddressChanged);
    take(key::workAddress, m_workAddress, text(key::workAddress), &SettingsStore::workAddressChanged);
    take(key::homeCoordinate, m_homeCoordinate, coordinate(key::homeCoordinate),
         &SettingsStore::homeCoordinateChanged);
    take(key::workCoordinate, m_workCoordinate, coordinate(key::workCoordinate),
         &SettingsStore::workCoordinateChanged);
    take(key::mapboxAPIKey, m_mapboxAPIKey, text(key::mapboxAPIKey), &SettingsStore::mapboxAPIKeyChanged);
    take(key::devHomeAddress, m_devHomeAddress, text(key::devHomeAddress), &SettingsStore::devHomeAddressChanged);
    take(key::devWorkAddress, m_devWorkAddress, text(key::devWorkAddress), &SettingsStore::devWorkAddressChanged);
    take(key::devHomeCoordinate, m_devHomeCoordinate, coordinate(key::devHomeCoordinate),
         &SettingsStore::devHomeCoordinateChanged);
    take(key::devWorkCoordinate, m_devWorkCoordinate, coordinate(key::devWorkCoordinate),
         &SettingsStore::devWorkCoordinateChanged);
    // A pin holds only with its coordinate, which has only now arrived.
    if (!m_assignedBeforeSecrets.contains(key::homeCoordinatePinned))
        assign(m_homeCoordinatePinned, m_defaults.boolValue(key::homeCoordinatePinned) && m_homeCoordinate.has_value(),
               &SettingsStore::homeCoordinatePinnedChanged);
    if (!m_assignedBeforeSecrets.contains(key::workCoordinatePinned))
        assign(m_workCoordinatePinned, m_defaults.boolValue(key::workCoordinatePinned) && m_workCoordinate.has_value(),
               &SettingsStore::workCoordinatePinnedChanged);
    publishAddressesToScrub();
    emit secretsReadFinished();
}

void SettingsStore::installTerminationSignalFlush()
{
    // A logout or `kill` ends the process without aboutToQuit; the signal takes its ordinary course
    // once this has run.
    connect(&TerminationSignals::instance(), &TerminationSignals::received, this,
            [this] { flushPendingWrites(true); });
}

// ---- Assignment pipeline ----

template <typename T> void SettingsStore::assign(T &field, const T &value, void (SettingsStore::*notify)())
{
    const bool changed = !sameValue(field, value);
    field = value;
    if (changed)
        emit(this->*notify)();
}

void SettingsStore::writeDefaultNow(const QString &k, const QVariant &value)
{
    if (value.isValid())
        m_defaults.set(k, value);
    else
        m_defaults.remove(k);
}

void SettingsStore::scheduleDefaultsWrite(const QString &k, const QVariant &value)
{
    // The pins are set again when the secrets arrive: one the user set before is kept.
    if (!m_secretsRead)
        m_assignedBeforeSecrets.insert(k);
    m_pendingDefaults.insert(k, value);
    m_writeTimer.start();
}

void SettingsStore::flushPendingWrites(bool synchronously)
{
    m_writeTimer.stop();
    if (!m_pendingDefaults.isEmpty()) {
        QVariantMap values;
        for (auto it = m_pendingDefaults.cbegin(); it != m_pendingDefaults.cend(); ++it)
            values.insert(it.key(), it.value());
        m_defaults.setValues(values);
        m_pendingDefaults.clear();
    }
    flushPendingKeychainWrites(synchronously);
    if (m_persistence == Persistence::transient)
        return;
    SettingsMigration::exportSettings(
        SettingsMigration::containerURL(), m_defaults,
        [&secrets = m_secrets](const QString &account) { return KeychainHelper::get(secrets, account); });
}

void SettingsStore::logAddressChangeWithWrite(const QString &name)
{
    if (!m_isHydrating && !m_pendingAddressLogs.contains(name))
        m_pendingAddressLogs.append(name);
}

void SettingsStore::logSettingChange(const QString &name, const std::optional<QString> &value)
{
    if (m_isHydrating)
        return;
    LogMetadata metadata{{QStringLiteral("name"), LoggableValue::publicValue(name)}};
    if (value)
        metadata.insert(QStringLiteral("value"), LoggableValue::publicValue(*value));
    DiagnosticsService::shared().log(kSettingChangedMessage, LogLevel::info, LogCategory::settings, metadata);
}

void SettingsStore::send(SettingsChange change)
{
    if (!m_isHydrating)
        emit events(change);
}

void SettingsStore::unpinIfEdited(AddressKind kind, const QString &oldAddress)
{
    if (m_isHydrating)
        return;
    const QString &current = kind == AddressKind::home ? m_homeAddress : m_workAddress;
    const bool pinned = kind == AddressKind::home ? m_homeCoordinatePinned : m_workCoordinatePinned;
    if (current == oldAddress || !pinned)
        return;
    if (kind == AddressKind::home)
        setHomeCoordinatePinned(false);
    else
        setWorkCoordinatePinned(false);
}

void SettingsStore::publishAddressesToScrub() const
{
    LogScrubber::setStoredAddresses({m_homeAddress, m_workAddress, m_devHomeAddress, m_devWorkAddress});
}

// ---- Setters ----

void SettingsStore::setHomeAddress(const QString &value)
{
    const QString old = m_homeAddress;
    assign(m_homeAddress, value, &SettingsStore::homeAddressChanged);
    // Before anything logs it: the change line and a geocoding request may name it.
    publishAddressesToScrub();
    scheduleKeychainWrite(key::homeAddress, {PendingKeychainWrite::Kind::string, value, {}});
    logAddressChangeWithWrite(key::homeAddress);
    unpinIfEdited(AddressKind::home, old);
}

void SettingsStore::setWorkAddress(const QString &value)
{
    const QString old = m_workAddress;
    assign(m_workAddress, value, &SettingsStore::workAddressChanged);
    // Before anything logs it: the change line and a geocoding request may name it.
    publishAddressesToScrub();
    scheduleKeychainWrite(key::workAddress, {PendingKeychainWrite::Kind::string, value, {}});
    logAddressChangeWithWrite(key::workAddress);
    unpinIfEdited(AddressKind::work, old);
}

void SettingsStore::setDevHomeAddress(const QString &value)
{
    assign(m_devHomeAddress, value, &SettingsStore::devHomeAddressChanged);
    // Before anything logs it: the change line and a geocoding request may name it.
    publishAddressesToScrub();
    scheduleKeychainWrite(key::devHomeAddress, {PendingKeychainWrite::Kind::string, value, {}});
    logAddressChangeWithWrite(key::devHomeAddress);
}

void SettingsStore::setDevWorkAddress(const QString &value)
{
    assign(m_devWorkAddress, value, &SettingsStore::devWorkAddressChanged);
    // Before anything logs it: the change line and a geocoding request may name it.
    publishAddressesToScrub();
    scheduleKeychainWrite(key::devWorkAddress, {PendingKeychainWrite::Kind::string, value, {}});
    logAddressChangeWithWrite(key::devWorkAddress);
}

#define TOLVANE_COORDINATE_SETTER(Name, name)                                                                \
    void SettingsStore::set##Name(const std::optional<Coordinate> &value)                                    \
    {                                                                                                        \
        assign(m_##name, value, &SettingsStore::name##Changed);                                              \
        scheduleKeychainWrite(key::name, {PendingKeychainWrite::Kind::coordinate, {}, value});               \
        logSettingChange(key::name, presenceText(value.has_value()));                                        \
    }
TOLVANE_COORDINATE_SETTER(HomeCoordinate, homeCoordinate)
TOLVANE_COORDINATE_SETTER(WorkCoordinate, workCoordinate)
TOLVANE_COORDINATE_SETTER(DevHomeCoordinate, devHomeCoordinate)
TOLVANE_COORDINATE_SETTER(DevWorkCoordinate, devWorkCoordinate)
#undef TOLVANE_COORDINATE_SETTER

void SettingsStore::setMapboxAPIKey(const QString &value)
{
    assign(m_mapboxAPIKey, value, &SettingsStore::mapboxAPIKeyChanged);
    scheduleKeychainWrite(key::mapboxAPIKey, {PendingKeychainWrite::Kind::string, value, {}});
    // The key itself never reaches the log.
    logSettingChange(key::mapboxAPIKey, value.isEmpty() ? QStringLiteral("empty") : QStringLiteral("set"));
    send(SettingsChange::mapboxCredentialsChanged);
}

void SettingsStore::setMapboxKeySource(const QString &value)
{
    assign(m_mapboxKeySource, value, &SettingsStore::mapboxKeySourceChanged);
    writeDefaultNow(key::mapboxKeySource, value);
    logSettingChange(key::mapboxKeySource, value);
    send(SettingsChange::mapboxCredentialsChanged);
}

// Coalesced Bool settings.
#define TOLVANE_COALESCED_BOOL_SETTER(Name, name)                                                            \
    void SettingsStore::set##Name(bool value)                                                                \
    {                                                                                                        \
        assign(m_##name, value, &SettingsStore::name##Changed);                                              \
        scheduleDefaultsWrite(key::name, value);                                                             \
        logSettingChange(key::name, boolText(value));                                                        \
    }
TOLVANE_COALESCED_BOOL_SETTER(HomeCoordinatePinned, homeCoordinatePinned)
TOLVANE_COALESCED_BOOL_SETTER(WorkCoordinatePinned, workCoordinatePinned)
#undef TOLVANE_COALESCED_BOOL_SETTER

// The eight window fields: coalesced, and they gate the island.
#define TOLVANE_WINDOW_SETTER(Name, name)                                                                    \
    void SettingsStore::set##Name(qint64 value)                                                              \
    {                                                                                                        \
        assign(m_schedule.name, value, &SettingsStore::name##Changed);                                       \
        scheduleDefaultsWrite(key::name, value);                                                             \
        logSettingChange(key::name, QString::number(value));                                                 \
        send(SettingsChange::notchGatingChanged);                                                            \
    }
TOLVANE_WINDOW_SETTER(MorningStartHour, morningStartHour)
TOLVANE_WINDOW_SETTER(MorningStartMinute, morningStartMinute)
TOLVANE_WINDOW_SETTER(MorningEndHour, morningEndHour)
TOLVANE_WINDOW_SETTER(MorningEndMinute, morningEndMinute)
TOLVANE_WINDOW_SETTER(EveningStartHour, eveningStartHour)
TOLVANE_WINDOW_SETTER(EveningStartMinute, eveningStartMinute)
TOLVANE_WINDOW_SETTER(EveningEndHour, eveningEndHour)
TOLVANE_WINDOW_SETTER(EveningEndMinute, eveningEndMinute)
#undef TOLVANE_WINDOW_SETTER

void SettingsStore::setCommuteDays(const QSet<int> &value)
{
    assign(m_schedule.commuteDays, value, &SettingsStore::commuteDaysChanged);
    scheduleDefaultsWrite(key::commuteDays, daysValue(value));
    logSettingChange(key::commuteDays, daysText(value));
    send(SettingsChange::notchGatingChanged);
}

void SettingsStore::setCommutePollingInterval(double value)
{
    assign(m_schedule.commutePollingInterval, value, &SettingsStore::commutePollingIntervalChanged);
    scheduleDefaultsWrite(key::commutePollingInterval, value);
    logSettingChange(key::commutePollingInterval, wholeSecondsText(value));
}

void SettingsStore::setOffPeakPollingInterval(double value)
{
    assign(m_schedule.offPeakPollingInterval, value, &SettingsStore::offPeakPollingIntervalChanged);
    scheduleDefaultsWrite(key::offPeakPollingInterval, value);
    logSettingChange(key::offPeakPollingInterval, wholeSecondsText(value));
}

// The three mood values: coalesced, and the engine recomputes the mood.
#define TOLVANE_MOOD_SETTER(Name, name)                                                                      \
    void SettingsStore::set##Name(double value)                                                              \
    {                                                                                                        \
        assign(m_##name, value, &SettingsStore::name##Changed);                                              \
        scheduleDefaultsWrite(key::name, value);                                                             \
        logSettingChange(key::name, shortestDecimalText(value));                                             \
        send(SettingsChange::moodTuningChanged);                                                             \
    }
TOLVANE_MOOD_SETTER(MoodYellowRatio, moodYellowRatio)
TOLVANE_MOOD_SETTER(MoodRedRatio, moodRedRatio)
TOLVANE_MOOD_SETTER(MoodMinimumDelayMinutes, moodMinimumDelayMinutes)
#undef TOLVANE_MOOD_SETTER

void SettingsStore::setTheme(AppTheme value)
{
    assign(m_theme, value, &SettingsStore::themeChanged);
    writeDefaultNow(key::appTheme, rawValue(value));
    logSettingChange(kThemeLogName, rawValue(value));
}

// Bool settings written at once.
#define TOLVANE_IMMEDIATE_BOOL_SETTER(Name, name)                                                            \
    void SettingsStore::set##Name(bool value)                                                                \
    {                                                                                                        \
        assign(m_##name, value, &SettingsStore::name##Changed);                                              \
        writeDefaultNow(key::name, value);                                                                   \
        logSettingChange(key::name, boolText(value));                                                        \
    }
TOLVANE_IMMEDIATE_BOOL_SETTER(LaunchAtLogin, launchAtLogin)
TOLVANE_IMMEDIATE_BOOL_SETTER(ShowDockIcon, showDockIcon)
TOLVANE_IMMEDIATE_BOOL_SETTER(DeveloperModeEnabled, developerModeEnabled)
TOLVANE_IMMEDIATE_BOOL_SETTER(DevAddressOverrideEnabled, devAddressOverrideEnabled)
TOLVANE_IMMEDIATE_BOOL_SETTER(BetaUpdatesEnabled, betaUpdatesEnabled)
TOLVANE_IMMEDIATE_BOOL_SETTER(DiagnosticsConsentResolved, diagnosticsConsentResolved)
#undef TOLVANE_IMMEDIATE_BOOL_SETTER

void SettingsStore::assignUseMapboxBaseline(bool value)
{
    assign(m_useMapboxBaseline, value, &SettingsStore::useMapboxBaselineChanged);
    writeDefaultNow(key::useMapboxBaseline, value);
    logSettingChange(key::useMapboxBaseline, boolText(value));
}

void SettingsStore::setShowInNotch(bool value)
{
    assign(m_showInNotch, value, &SettingsStore::showInNotchChanged);
    writeDefaultNow(key::showInNotch, value);
    logSettingChange(key::showInNotch, boolText(value));
    send(SettingsChange::notchGatingChanged);
}

void SettingsStore::setDiagnosticsEnabled(bool value)
{
    assign(m_diagnosticsEnabled, value, &SettingsStore::diagnosticsEnabledChanged);
    writeDefaultNow(key::diagnosticsEnabled, value);
    // Diagnostics leave the machine only once consent is resolved; the service ignores a repeat.
    DiagnosticsService::shared().setEnabled(m_diagnosticsEnabled && m_diagnosticsConsentResolved);
    logSettingChange(key::diagnosticsEnabled, boolText(value));
}

void SettingsStore::setPreferredMapsApp(MapsApp value)
{
    assign(m_preferredMapsApp, value, &SettingsStore::preferredMapsAppChanged);
    writeDefaultNow(key::preferredMapsApp, rawValue(value));
    logSettingChange(key::preferredMapsApp, rawValue(value));
}

void SettingsStore::assignBaselineSource(BaselineSource value)
{
    assign(m_baselineSource, value, &SettingsStore::baselineSourceChanged);
    writeDefaultNow(key::baselineSource, rawValue(value));
    logSettingChange(key::baselineSource, rawValue(value));
}

void SettingsStore::setBaselineToWorkTime(const std::optional<double> &value)
{
    assign(m_baselineToWorkTime, value, &SettingsStore::baselineToWorkTimeChanged);
    writeDefaultNow(key::baselineToWorkTime, optionalDouble(value));
    logSettingChange(key::baselineToWorkTime, value ? wholeSecondsText(*value) : presenceText(false));
    send(SettingsChange::baselineValuesChanged);
}

void SettingsStore::setBaselineToHomeTime(const std::optional<double> &value)
{
    assign(m_baselineToHomeTime, value, &SettingsStore::baselineToHomeTimeChanged);
    writeDefaultNow(key::baselineToHomeTime, optionalDouble(value));
    logSettingChange(key::baselineToHomeTime, value ? wholeSecondsText(*value) : presenceText(false));
    send(SettingsChange::baselineValuesChanged);
}

void SettingsStore::setBaselineFetchedAt(const std::optional<QDateTime> &value)
{
    assign(m_baselineFetchedAt, value, &SettingsStore::baselineFetchedAtChanged);
    writeDefaultNow(key::baselineFetchedAt, value ? QVariant(epochSeconds(*value)) : QVariant());
    logSettingChange(key::baselineFetchedAt, presenceText(value.has_value()));
}

// ---- Operations ----

void SettingsStore::setMapboxKey(const QString &keyText, const QString &source)
{
    setMapboxAPIKey(keyText);
    setMapboxKeySource(source);
    DiagnosticsService::shared().signal(AnalyticsEvent::byokKeySaved);
    // The stored baselines stay until the refetch replaces them.
    if (m_baselineSource == BaselineSource::auto_ && bothEffectiveCoordinatesKnown())
        send(SettingsChange::baselineRefetchNeeded);
}

void SettingsStore::clearMapboxKey()
{
    setMapboxAPIKey(QString());
    setMapboxKeySource(kNoKeySource);
    if (m_baselineSource == BaselineSource::manual)
        return;
    clearBaselines();
    if (bothEffectiveCoordinatesKnown())
        send(SettingsChange::baselineRefetchNeeded);
}

void SettingsStore::setBaselineSource(BaselineSource source)
{
    if (source == m_baselineSource)
        return;
    assignBaselineSource(source);
    // Switching to manual keeps the stored times: they now count as typed.
    if (source == BaselineSource::manual)
        return;
    clearBaselines();
    if (bothEffectiveCoordinatesKnown())
        send(SettingsChange::baselineRefetchNeeded);
}

void SettingsStore::setUseMapboxBaseline(bool on)
{
    if (on == m_useMapboxBaseline)
        return;
    assignUseMapboxBaseline(on);
    clearBaselines();
    if (bothEffectiveCoordinatesKnown())
        send(SettingsChange::baselineRefetchNeeded);
}

void SettingsStore::clearBaselines()
{
    setBaselineToWorkTime(std::nullopt);
    setBaselineToHomeTime(std::nullopt);
    setBaselineFetchedAt(std::nullopt);
}

void SettingsStore::resetMoodTuning()
{
    setMoodYellowRatio(kDefaultYellowRatio);
    setMoodRedRatio(kDefaultRedRatio);
    setMoodMinimumDelayMinutes(kDefaultMinimumDelayMinutes);
}

void SettingsStore::resolveDiagnosticsConsent(bool enabled)
{
    setDiagnosticsConsentResolved(true);
    setDiagnosticsEnabled(enabled);
    signalFirstConfiguration();
}

void SettingsStore::applyGeocodedCoordinate(const Coordinate &coordinate, AddressKind kind)
{
    const std::optional<Coordinate> &stored = kind == AddressKind::work ? m_workCoordinate : m_homeCoordinate;
    // A NaN component never equals, so such a point always counts as changed.
    const bool changed =
        !stored || !(stored->latitude == coordinate.latitude) || !(stored->longitude == coordinate.longitude);
    if (kind == AddressKind::work)
        setWorkCoordinate(coordinate);
    else
        setHomeCoordinate(coordinate);
    signalFirstConfiguration();
    if (bothEffectiveCoordinatesKnown() && m_baselineSource == BaselineSource::auto_ &&
        (changed || !m_baselineToWorkTime)) {
        clearBaselines();
        send(SettingsChange::baselineRefetchNeeded);
    }
}

void SettingsStore::signalFirstConfiguration()
{
    if (!bothEffectiveCoordinatesKnown() || !m_diagnosticsConsentResolved)
        return;
    if (m_defaults.boolValue(key::hasSignalledAddressesConfigured))
        return;
    m_defaults.set(key::hasSignalledAddressesConfigured, true);
    // Dropped by the diagnostics service while diagnostics are off, and never sent later.
    DiagnosticsService::shared().signal(AnalyticsEvent::onboardingAddressesSaved);
}

QList<int> SettingsStore::orderedWeekdays(int firstWeekday)
{
    QList<int> days;
    for (int i = 0; i < 7; ++i) {
        // Kept in 1...7 for any first weekday, negative ones included.
        const int zeroBased = ((firstWeekday - 1 + i) % 7 + 7) % 7;
        days << zeroBased + 1;
    }
    return days;
}

} // namespace tolvane
