#pragma once

#include "model/CommuteDirection.h"
#include "model/CommuteWindow.h"
#include "model/Coordinate.h"
#include "settings/CommuteSchedule.h"
#include "settings/SettingsTypes.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>

namespace tolvane {

class Clock;
class SecretStore;
class UserDefaults;

// Every user setting of the main program, held in memory as observable properties and persisted in
// the user defaults or, for addresses, coordinates and the access key, in the secret store.
//
// Assigning a setting always runs its side effects (the write, the "setting changed" line, the
// `events` signal), also for an equal value; the property's own NOTIFY signal is emitted only for a
// real change. Main thread only; only the batched secret-store writes leave it.
class SettingsStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString homeAddress READ homeAddress WRITE setHomeAddress NOTIFY homeAddressChanged)
    Q_PROPERTY(QString workAddress READ workAddress WRITE setWorkAddress NOTIFY workAddressChanged)
    Q_PROPERTY(bool homeCoordinatePinned READ homeCoordinatePinned WRITE setHomeCoordinatePinned NOTIFY
                   homeCoordinatePinnedChanged)
    Q_PROPERTY(bool workCoordinatePinned READ workCoordinatePinned WRITE setWorkCoordinatePinned NOTIFY
                   workCoordinatePinnedChanged)
    Q_PROPERTY(std::optional<tolvane::Coordinate> homeCoordinate READ homeCoordinate WRITE setHomeCoordinate
                   NOTIFY homeCoordinateChanged)
    Q_PROPERTY(std::optional<tolvane::Coordinate> workCoordinate READ workCoordinate WRITE setWorkCoordinate
                   NOTIFY workCoordinateChanged)
    Q_PROPERTY(qint64 morningStartHour READ morningStartHour WRITE setMorningStartHour NOTIFY
                   morningStartHourChanged)
    Q_PROPERTY(qint64 morningStartMinute READ morningStartMinute WRITE setMorningStartMinute NOTIFY
                   morningStartMinuteChanged)
    Q_PROPERTY(qint64 morningEndHour READ morningEndHour WRITE setMorningEndHour NOTIFY morningEndHourChanged)
    Q_PROPERTY(qint64 morningEndMinute READ morningEndMinute WRITE setMorningEndMinute NOTIFY
                   morningEndMinuteChanged)
    Q_PROPERTY(qint64 eveningStartHour READ eveningStartHour WRITE setEveningStartHour NOTIFY
                   eveningStartHourChanged)
    Q_PROPERTY(qint64 eveningStartMinute READ eveningStartMinute WRITE setEveningStartMinute NOTIFY
                   eveningStartMinuteChanged)
    Q_PROPERTY(qint64 eveningEndHour READ eveningEndHour WRITE setEveningEndHour NOTIFY eveningEndHourChanged)
    Q_PROPERTY(qint64 eveningEndMinute READ eveningEndMinute WRITE setEveningEndMinute NOTIFY
                   eveningEndMinuteChanged)
    Q_PROPERTY(QSet<int> commuteDays READ commuteDays WRITE setCommuteDays NOTIFY commuteDaysChanged)
    Q_PROPERTY(double commutePollingInterval READ commutePollingInterval WRITE setCommutePollingInterval
                   NOTIFY commutePollingIntervalChanged)
    Q_PROPERTY(double offPeakPollingInterval READ offPeakPollingInterval WRITE setOffPeakPollingInterval
                   NOTIFY offPeakPollingIntervalChanged)
    Q_PROPERTY(tolvane::AppTheme theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(bool showDockIcon READ showDockIcon WRITE setShowDockIcon NOTIFY showDockIconChanged)
    Q_PROPERTY(bool showInNotch READ showInNotch WRITE setShowInNotch NOTIFY showInNotchChanged)
    Q_PROPERTY(bool developerModeEnabled READ developerModeEnabled WRITE setDeveloperModeEnabled NOTIFY
                   developerModeEnabledChanged)
    Q_PROPERTY(bool devAddressOverrideEnabled READ devAddressOverrideEnabled WRITE
                   setDevAddressOverrideEnabled NOTIFY devAddressOverrideEnabledChanged)
    Q_PROPERTY(bool betaUpdatesEnabled READ betaUpdatesEnabled WRITE setBetaUpdatesEnabled NOTIFY
                   betaUpdatesEnabledChanged)
    Q_PROPERTY(
        QString devHomeAddress READ devHomeAddress WRITE setDevHomeAddress NOTIFY devHomeAddressChanged)
    Q_PROPERTY(
        QString devWorkAddress READ devWorkAddress WRITE setDevWorkAddress NOTIFY devWorkAddressChanged)
    Q_PROPERTY(std::optional<tolvane::Coordinate> devHomeCoordinate READ devHomeCoordinate WRITE
                   setDevHomeCoordinate NOTIFY devHomeCoordinateChanged)
    Q_PROPERTY(std::optional<tolvane::Coordinate> devWorkCoordinate READ devWorkCoordinate WRITE
                   setDevWorkCoordinate NOTIFY devWorkCoordinateChanged)
    Q_PROPERTY(QString mapboxAPIKey READ mapboxAPIKey WRITE setMapboxAPIKey NOTIFY mapboxAPIKeyChanged)
    Q_PROPERTY(
        QString mapboxKeySource READ mapboxKeySource WRITE setMapboxKeySource NOTIFY mapboxKeySourceChanged)
    Q_PROPERTY(tolvane::MapsApp preferredMapsApp READ preferredMapsApp WRITE setPreferredMapsApp NOTIFY
                   preferredMapsAppChanged)
    Q_PROPERTY(tolvane::BaselineSource baselineSource READ baselineSource WRITE setBaselineSource NOTIFY
                   baselineSourceChanged)
    Q_PROPERTY(bool useMapboxBaseline READ useMapboxBaseline WRITE setUseMapboxBaseline NOTIFY
                   useMapboxBaselineChanged)
    Q_PROPERTY(std::optional<double> baselineToWorkTime READ baselineToWorkTime WRITE setBaselineToWorkTime
                   NOTIFY baselineToWorkTimeChanged)
    Q_PROPERTY(std::optional<double> baselineToHomeTime READ baselineToHomeTime WRITE setBaselineToHomeTime
                   NOTIFY baselineToHomeTimeChanged)
    Q_PROPERTY(std::optional<QDateTime> baselineFetchedAt READ baselineFetchedAt WRITE setBaselineFetchedAt
                   NOTIFY baselineFetchedAtChanged)
    Q_PROPERTY(
        double moodYellowRatio READ moodYellowRatio WRITE setMoodYellowRatio NOTIFY moodYellowRatioChanged)
    Q_PROPERTY(double moodRedRatio READ moodRedRatio WRITE setMoodRedRatio NOTIFY moodRedRatioChanged)
    Q_PROPERTY(double moodMinimumDelayMinutes READ moodMinimumDelayMinutes WRITE setMoodMinimumDelayMinutes
                   NOTIFY moodMinimumDelayMinutesChanged)
    Q_PROPERTY(bool diagnosticsEnabled READ diagnosticsEnabled WRITE setDiagnosticsEnabled NOTIFY
                   diagnosticsEnabledChanged)
    Q_PROPERTY(bool diagnosticsConsentResolved READ diagnosticsConsentResolved WRITE
                   setDiagnosticsConsentResolved NOTIFY diagnosticsConsentResolvedChanged)

public:
    // Which commute end an operation targets.
    enum class AddressKind { home, work };

    // The process-wide store over the standard user defaults, the process's secret store and the
    // system clock, created on first use (on the main thread) and kept for the whole run. It also flushes
    // pending writes when the process is asked to end by SIGTERM, SIGINT or SIGHUP.
    static SettingsStore &shared();

    // Whether the store keeps what it is given beyond its own life.
    enum class Persistence {
        // The secret store, the settings export file and the container's legacy clean-up are used.
        persistent,
        // Neither read nor written: the store starts from `defaults` alone (home and work, the
        // addresses and the access key start empty) and writes only into `defaults`. Renders of
        // sample data run on such a store over a throw-away copy of the user's defaults.
        transient,
    };

    // When a persistent store reads the settings kept in the secret store.
    enum class SecretReading {
        // While loading, one read per setting.
        atLoad,
        // Later, all in one batch on the secret store's worker (readSecretsInBackground): until
        // then the addresses, the coordinates and the access key are empty. The program's own
        // store reads them so once its tray icon is up.
        later,
    };

    // Loads a store from `defaults` and `secrets`, the store that keeps the addresses, coordinates
    // and access key. Everything but tests uses shared().
    SettingsStore(UserDefaults &defaults, SecretStore &secrets, Clock &clock,
                  Persistence persistence = Persistence::persistent,
                  SecretReading reading = SecretReading::atLoad, QObject *parent = nullptr);
    // For tests and renders: the secret-store settings go into an in-memory store of this object's
    // own, so they never outlive it.
    SettingsStore(UserDefaults &defaults, Clock &clock, QObject *parent = nullptr);
    SettingsStore(UserDefaults &defaults, Clock &clock, Persistence persistence, QObject *parent = nullptr);
    Persistence persistence() const { return m_persistence; }

    // Whether the secret-store settings are in (always, unless they are read later and have not
    // arrived yet).
    bool secretsRead() const { return m_secretsRead; }
    // Starts the batched read of the secret-store settings, once; secretsReadFinished follows on
    // this object's thread with the values set (each a change signal when it differs). A setting
    // assigned before they arrive keeps the assigned value.
    void readSecretsInBackground();
    ~SettingsStore() override;

    // The settings.
    QString homeAddress() const { return m_homeAddress; }
    QString workAddress() const { return m_workAddress; }
    bool homeCoordinatePinned() const { return m_homeCoordinatePinned; }
    bool workCoordinatePinned() const { return m_workCoordinatePinned; }
    std::optional<Coordinate> homeCoordinate() const { return m_homeCoordinate; }
    std::optional<Coordinate> workCoordinate() const { return m_workCoordinate; }
    qint64 morningStartHour() const { return m_schedule.morningStartHour; }
    qint64 morningStartMinute() const { return m_schedule.morningStartMinute; }
    qint64 morningEndHour() const { return m_schedule.morningEndHour; }
    qint64 morningEndMinute() const { return m_schedule.morningEndMinute; }
    qint64 eveningStartHour() const { return m_schedule.eveningStartHour; }
    qint64 eveningStartMinute() const { return m_schedule.eveningStartMinute; }
    qint64 eveningEndHour() const { return m_schedule.eveningEndHour; }
    qint64 eveningEndMinute() const { return m_schedule.eveningEndMinute; }
    QSet<int> commuteDays() const { return m_schedule.commuteDays; }
    double commutePollingInterval() const { return m_schedule.commutePollingInterval; }
    double offPeakPollingInterval() const { return m_schedule.offPeakPollingInterval; }
    AppTheme theme() const { return m_theme; }
    bool launchAtLogin() const { return m_launchAtLogin; }
    bool showDockIcon() const { return m_showDockIcon; }
    bool showInNotch() const { return m_showInNotch; }
    bool developerModeEnabled() const { return m_developerModeEnabled; }
    bool devAddressOverrideEnabled() const { return m_devAddressOverrideEnabled; }
    bool betaUpdatesEnabled() const { return m_betaUpdatesEnabled; }
    QString devHomeAddress() const { return m_devHomeAddress; }
    QString devWorkAddress() const { return m_devWorkAddress; }
    std::optional<Coordinate> devHomeCoordinate() const { return m_devHomeCoordinate; }
    std::optional<Coordinate> devWorkCoordinate() const { return m_devWorkCoordinate; }
    QString mapboxAPIKey() const { return m_mapboxAPIKey; }
    QString mapboxKeySource() const { return m_mapboxKeySource; }
    MapsApp preferredMapsApp() const { return m_preferredMapsApp; }
    BaselineSource baselineSource() const { return m_baselineSource; }
    bool useMapboxBaseline() const { return m_useMapboxBaseline; }
    std::optional<double> baselineToWorkTime() const { return m_baselineToWorkTime; }
    std::optional<double> baselineToHomeTime() const { return m_baselineToHomeTime; }
    std::optional<QDateTime> baselineFetchedAt() const { return m_baselineFetchedAt; }
    double moodYellowRatio() const { return m_moodYellowRatio; }
    double moodRedRatio() const { return m_moodRedRatio; }
    double moodMinimumDelayMinutes() const { return m_moodMinimumDelayMinutes; }
    bool diagnosticsEnabled() const { return m_diagnosticsEnabled; }
    bool diagnosticsConsentResolved() const { return m_diagnosticsConsentResolved; }

    void setHomeAddress(const QString &value);
    void setWorkAddress(const QString &value);
    void setHomeCoordinatePinned(bool value);
    void setWorkCoordinatePinned(bool value);
    void setHomeCoordinate(const std::optional<Coordinate> &value);
    void setWorkCoordinate(const std::optional<Coordinate> &value);
    void setMorningStartHour(qint64 value);
    void setMorningStartMinute(qint64 value);
    void setMorningEndHour(qint64 value);
    void setMorningEndMinute(qint64 value);
    void setEveningStartHour(qint64 value);
    void setEveningStartMinute(qint64 value);
    void setEveningEndHour(qint64 value);
    void setEveningEndMinute(qint64 value);
    void setCommuteDays(const QSet<int> &value);
    void setCommutePollingInterval(double value);
    void setOffPeakPollingInterval(double value);
    void setTheme(AppTheme value);
    void setLaunchAtLogin(bool value);
    void setShowDockIcon(bool value);
    void setShowInNotch(bool value);
    void setDeveloperModeEnabled(bool value);
    void setDevAddressOverrideEnabled(bool value);
    void setBetaUpdatesEnabled(bool value);
    void setDevHomeAddress(const QString &value);
    void setDevWorkAddress(const QString &value);
    void setDevHomeCoordinate(const std::optional<Coordinate> &value);
    void setDevWorkCoordinate(const std::optional<Coordinate> &value);
    void setMapboxAPIKey(const QString &value);
    void setMapboxKeySource(const QString &value);
    void setPreferredMapsApp(MapsApp value);
    void setBaselineToWorkTime(const std::optional<double> &value);
    void setBaselineToHomeTime(const std::optional<double> &value);
    void setBaselineFetchedAt(const std::optional<QDateTime> &value);
    void setMoodYellowRatio(double value);
    void setMoodRedRatio(double value);
    void setMoodMinimumDelayMinutes(double value);
    void setDiagnosticsEnabled(bool value);
    void setDiagnosticsConsentResolved(bool value);

    // Schedule answers (the system time zone is read afresh at every call).
    CommuteSchedule schedule() const;
    std::optional<CommuteWindow> activeWindow(const QDateTime &at) const;
    std::optional<CommuteDirection> commuteDirection(const QDateTime &at) const;
    std::optional<CommuteWindow> nextWindow(const QDateTime &after) const;
    QDateTime nextBoundary(const QDateTime &after) const;
    // Seconds between polls right now: never under 60.
    double currentPollingInterval() const;
    qint64 estimatedMonthlyAPIRequests() const;

    // Derived settings.
    // The access key in effect: none when the source is "none" or the key is empty.
    std::optional<QString> effectiveMapboxKey() const;
    // The developer's points while developer mode and its address override are both on (even when
    // absent), otherwise the user's.
    std::optional<Coordinate> effectiveHomeCoordinate() const;
    std::optional<Coordinate> effectiveWorkCoordinate() const;
    // The stored baseline of `direction` and where it came from; `fallback` when none is stored.
    std::pair<double, BaselineOrigin> baselineTimeDetailed(CommuteDirection direction, double fallback) const;

    // Operations.
    void setMapboxKey(const QString &key, const QString &source);
    void clearMapboxKey();
    // Does nothing when `source` is the current source; switching to auto forgets the stored times.
    void setBaselineSource(BaselineSource source);
    // Does nothing when unchanged; otherwise forgets the stored times.
    void setUseMapboxBaseline(bool on);
    void clearBaselines();
    void resetMoodTuning();
    void resolveDiagnosticsConsent(bool enabled);
    void applyGeocodedCoordinate(const Coordinate &coordinate, AddressKind kind);

    // Writes every pending user-defaults value and secret-store write, then rewrites the settings
    // export file. `synchronously` waits until the secret-store writes are done.
    void flushPendingWrites(bool synchronously);
    // Whether a coalesced write is still waiting for its timer (it is queued once this is false).
    bool hasPendingWrites() const { return m_writeTimer.isActive() || m_keychainWriteTimer.isActive(); }

    // The seven weekday numbers (1 = Sunday) in display order, starting at `firstWeekday`.
    static QList<int> orderedWeekdays(int firstWeekday);

    // The pause between the last queued change and its coalesced write.
    static constexpr int kCoalescingIntervalMs = 300;
    // The access-key source that means no key.
    static inline const QString kNoKeySource = QStringLiteral("none");

signals:
    // The secrets read later have arrived (see readSecretsInBackground).
    void secretsReadFinished();
    // Sent for every assignment of the settings concerned once loading has ended, equal values
    // included, and by the operations. Delivered synchronously.
    void events(tolvane::SettingsChange change);

    void homeAddressChanged();
    void workAddressChanged();
    void homeCoordinatePinnedChanged();
    void workCoordinatePinnedChanged();
    void homeCoordinateChanged();
    void workCoordinateChanged();
    void morningStartHourChanged();
    void morningStartMinuteChanged();
    void morningEndHourChanged();
    void morningEndMinuteChanged();
    void eveningStartHourChanged();
    void eveningStartMinuteChanged();
    void eveningEndHourChanged();
    void eveningEndMinuteChanged();
    void commuteDaysChanged();
    void commutePollingIntervalChanged();
    void offPeakPollingIntervalChanged();
    void themeChanged();
    void launchAtLoginChanged();
    void showDockIconChanged();
    void showInNotchChanged();
    void developerModeEnabledChanged();
    void devAddressOverrideEnabledChanged();
    void betaUpdatesEnabledChanged();
    void devHomeAddressChanged();
    void devWorkAddressChanged();
    void devHomeCoordinateChanged();
    void devWorkCoordinateChanged();
    void mapboxAPIKeyChanged();
    void mapboxKeySourceChanged();
    void preferredMapsAppChanged();
    void baselineSourceChanged();
    void useMapboxBaselineChanged();
    void baselineToWorkTimeChanged();
    void baselineToHomeTimeChanged();
    void baselineFetchedAtChanged();
    void moodYellowRatioChanged();
    void moodRedRatioChanged();
    void moodMinimumDelayMinutesChanged();
    void diagnosticsEnabledChanged();
    void diagnosticsConsentResolvedChanged();

private:
    struct PendingKeychainWrite {
        enum class Kind { string, coordinate };
        Kind kind = Kind::string;
        QString text;
        std::optional<Coordinate> coordinate;
    };

    void load();
    void setUpWriteTimers();
    void readSecretsNow();
    void loadDefaults();
    void loadSchedule();
    // The mood thresholds were retuned: older installations start again from the new defaults.
    void migrateMoodTuning();
    void applySecrets(const QHash<QString, std::optional<QString>> &texts);
    void assignBaselineSource(BaselineSource value);
    void assignUseMapboxBaseline(bool value);

    template <typename T> void assign(T &field, const T &value, void (SettingsStore::*notify)());
    void writeDefaultNow(const QString &key, const QVariant &value);
    void scheduleDefaultsWrite(const QString &key, const QVariant &value);
    void scheduleKeychainWrite(const QString &account, PendingKeychainWrite write);
    void flushPendingKeychainWrites(bool synchronously);
    // Address texts change with every keystroke: their change is logged once, with the coalesced
    // write that commits the value.
    void logAddressChangeWithWrite(const QString &name);
    void logSettingChange(const QString &name, const std::optional<QString> &value = std::nullopt);
    void send(SettingsChange change);
    void unpinIfEdited(AddressKind kind, const QString &oldAddress);
    // The addresses as they are now, for the diagnostic scrub.
    void publishAddressesToScrub() const;
    void signalFirstConfiguration();
    bool bothEffectiveCoordinatesKnown() const;
    void installTerminationSignalFlush();

    UserDefaults &m_defaults;
    // Set only when no secret store was given.
    std::unique_ptr<SecretStore> m_ownSecrets;
    SecretStore &m_secrets;
    Clock &m_clock;
    Persistence m_persistence = Persistence::persistent;

    QHash<QString, QVariant> m_pendingDefaults;
    QTimer m_writeTimer;
    QHash<QString, PendingKeychainWrite> m_pendingKeychain;
    QStringList m_pendingAddressLogs;
    QTimer m_keychainWriteTimer;
    QMetaObject::Connection m_terminationObserver;
    bool m_isHydrating = true;
    SecretReading m_secretReading = SecretReading::atLoad;
    bool m_secretsRead = true;
    bool m_secretReadStarted = false;
    // Secret-store settings assigned before their later read arrived: the read leaves them alone.
    QSet<QString> m_assignedBeforeSecrets;

    QString m_homeAddress;
    QString m_workAddress;
    bool m_homeCoordinatePinned = false;
    bool m_workCoordinatePinned = false;
    std::optional<Coordinate> m_homeCoordinate;
    std::optional<Coordinate> m_workCoordinate;
    // The window fields, the commute days and the polling intervals.
    CommuteSchedule m_schedule;
    AppTheme m_theme = AppTheme::system;
    bool m_launchAtLogin = false;
    bool m_showDockIcon = false;
    bool m_showInNotch = false;
    bool m_developerModeEnabled = false;
    bool m_devAddressOverrideEnabled = false;
    bool m_betaUpdatesEnabled = false;
    QString m_devHomeAddress;
    QString m_devWorkAddress;
    std::optional<Coordinate> m_devHomeCoordinate;
    std::optional<Coordinate> m_devWorkCoordinate;
    QString m_mapboxAPIKey;
    QString m_mapboxKeySource = kNoKeySource;
    MapsApp m_preferredMapsApp = MapsApp::appleMaps;
    BaselineSource m_baselineSource = BaselineSource::auto_;
    bool m_useMapboxBaseline = true;
    std::optional<double> m_baselineToWorkTime;
    std::optional<double> m_baselineToHomeTime;
    std::optional<QDateTime> m_baselineFetchedAt;
    double m_moodYellowRatio = 1.2;
    double m_moodRedRatio = 1.5;
    double m_moodMinimumDelayMinutes = 5.0;
    bool m_diagnosticsEnabled = true;
    bool m_diagnosticsConsentResolved = false;
};

} // namespace tolvane
