#pragma once

#include "engine/CommuteSnapshot.h"
#include "engine/DirectionResolutionBranch.h"
#include "engine/PollTrigger.h"
#include "model/CommuteDirection.h"
#include "model/CommuteWindow.h"
#include "model/Coordinate.h"
#include "model/MoodExplanation.h"
#include "model/RouteResult.h"
#include "model/TrafficMood.h"
#include "platform/async/CancelToken.h"
#include "platform/async/Error.h"
#include "platform/net/ServerAddresses.h"
#include "platform/system/Clock.h"
#include "providers/TrafficProvider.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

class CommuteHistoryRecorder;
class Debouncer;
class HttpClient;
class LocationManager;
class MockTrafficProvider;
class PollScheduler;
class PowerEvents;
class SettingsStore;
enum class SettingsChange;

// What the engine uses besides the settings and the location service; tests replace each.
struct CommuteEngineDependencies {
    Clock *clock = nullptr;             // the real clock when none
    // The program's session, which the standard providers send through; only a test whose factory
    // never makes one may leave it out.
    HttpClient *http = nullptr;
    PowerEvents *powerEvents = nullptr; // sleep and wake notices for the poll loop
    // The routing and geocoding servers: those the program read from its defaults at start-up.
    ServerAddresses servers;
    // Builds the provider for the settings in effect; the standard choice when empty.
    std::function<std::shared_ptr<TrafficProvider>(const SettingsStore &)> providerFactory;
};

// The commute state every view shows (the last result, the direction, loading and failure state,
// the mood with its phrase and explanation, the selection, developer mode) and the engine that
// keeps it current: the provider, the poll loop, the direction timer and the settings listeners.
// Main thread only. Every write of a published field notifies, also when the value is unchanged.
class CommuteViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(tolvane::CommuteDirection direction READ direction NOTIFY directionChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(int consecutiveFailures READ consecutiveFailures NOTIFY consecutiveFailuresChanged)
    Q_PROPERTY(bool isDevMode READ isDevMode NOTIFY isDevModeChanged)
    Q_PROPERTY(bool notchActive READ notchActive WRITE setNotchActive NOTIFY notchActiveChanged)
    Q_PROPERTY(tolvane::TrafficMood mood READ mood NOTIFY moodChanged)
    Q_PROPERTY(QString moodPhrase READ moodPhrase NOTIFY moodPhraseChanged)
public:
    // Builds the provider for the settings in effect: Mapbox with an access key, else the open
    // routing server.
    using ProviderFactory = std::function<std::shared_ptr<TrafficProvider>(const SettingsStore &)>;

    using Dependencies = CommuteEngineDependencies;

    CommuteViewModel(SettingsStore &settings, LocationManager &locationManager,
                     std::shared_ptr<TrafficProvider> provider = nullptr,
                     CommuteHistoryRecorder *commuteHistory = nullptr, Dependencies dependencies = {},
                     QObject *parent = nullptr);
    ~CommuteViewModel() override;

    // Published state.
    const std::optional<RouteResult> &currentResult() const { return m_currentResult; }
    CommuteDirection direction() const { return m_direction; }
    bool isLoading() const { return m_isLoading; }
    int consecutiveFailures() const { return m_consecutiveFailures; }
    const std::optional<QDateTime> &lastUpdated() const { return m_lastUpdated; }
    const std::optional<QString> &lastErrorKind() const { return m_lastErrorKind; }
    std::optional<CommuteDirection> directionOverride() const { return m_directionOverride; }
    std::optional<QDateTime> directionOverrideSetAt() const { return m_directionOverrideSetAt; }
    bool isDevMode() const { return m_isDevMode; }
    bool notchActive() const { return m_notchActive; }
    const std::optional<QString> &selectedRouteID() const { return m_selectedRouteID; }
    std::optional<CommuteDirection> pendingDirection() const { return m_pendingDirection; }
    TrafficMood mood() const { return m_mood; }
    const std::optional<MoodExplanation> &moodExplanation() const { return m_moodExplanation; }
    const QString &moodPhrase() const { return m_moodPhrase; }

    SettingsStore &settings() const { return m_settings; }
    LocationManager &locationManager() const { return m_locationManager; }
    const std::shared_ptr<TrafficProvider> &provider() const { return m_provider; }
    CommuteHistoryRecorder *commuteHistory() const { return m_commuteHistory; }
    bool isPolling() const { return m_scheduler != nullptr; }

    // The published state whole, with what the views derive from it and the settings.
    CommuteSnapshot snapshot() const;

    // Puts the given fields of a forced state in place (developer tools, previews, capture, tests).
    void applyForcedState(const CommuteForcedState &state);

    // The route the person chose in a view: shown on the maps, marked in the list; none for the fastest.
    void selectRoute(const std::optional<QString> &id);
    // The quick settings' direction, chosen at `at`: in force for half an hour, and fetched now.
    void chooseDirection(CommuteDirection direction, const QDateTime &at);
    // Back to the direction the schedule, the location and the hour decide, fetched now.
    void useAutomaticDirection();
    // Whether the island is on screen (the menu-bar label then shows the mood's glyph alone).
    void markNotchActive(bool active);

    // Polling.
    void startPolling();
    void stopPolling();
    void requestPoll(PollTrigger trigger);

    // Developer mode.
    void enableDevMode(std::shared_ptr<MockTrafficProvider> mockProvider);
    void disableDevMode();
    void enableAddressOverride();
    // Puts `provider` in place as given, without a poll (the developer tools' mock comes back when
    // the address override is turned off).
    void replaceProvider(std::shared_ptr<TrafficProvider> provider);

    // One refresh; true for a success, a skipped and a cancelled poll, false for a failure.
    QCoro::Task<bool> fetchRoute(PollTrigger trigger, CancelToken token = {});

    void reconcileSelection();
    void updateMood();
    // The direction timer's check: asks for a poll when the direction to fetch has changed.
    void reevaluateDirectionIfChanged();
    std::pair<CommuteDirection, DirectionResolutionBranch> resolveDirection(const Coordinate &home,
                                                                            const Coordinate &work);

    // Read-only values.
    std::optional<Route> fastestRoute() const;
    std::optional<Route> selectedRoute() const;
    Coordinate originCoordinate() const;
    Coordinate destinationCoordinate() const;
    QString menuBarText() const;
    QString menuBarLabelText() const;

    // The failure kind of a provider error ("timeout", "http_5xx", ...).
    static QString errorKind(const TrafficProviderError &error);
    static QString errorKind(const Error &error);

    static constexpr std::chrono::seconds kDirectionTimerInterval{60};
    static constexpr double kOverrideLifetimeSeconds = 1800;
    static constexpr std::chrono::milliseconds kSettingsDebounce{50};

signals:
    void currentResultChanged();
    void directionChanged();
    void isLoadingChanged();
    void consecutiveFailuresChanged();
    void lastUpdatedChanged();
    void lastErrorKindChanged();
    void directionOverrideChanged();
    void isDevModeChanged();
    void notchActiveChanged();
    void selectedRouteIDChanged();
    void pendingDirectionChanged();
    void moodChanged();
    void moodExplanationChanged();
    void moodPhraseChanged();
    void providerChanged();

private:
    // Each write of a published field notifies, also when the value is unchanged.
    void setNotchActive(bool active);
    void setSelectedRouteID(const std::optional<QString> &id);
    // A direction with the instant it was chosen, or both none.
    void setDirectionOverride(std::optional<CommuteDirection> direction, std::optional<QDateTime> setAt);
    void setCurrentResult(const std::optional<RouteResult> &result);
    void setDirection(CommuteDirection direction);
    void setIsLoading(bool loading);
    void setConsecutiveFailures(int failures);
    void setLastErrorKind(const std::optional<QString> &kind);
    void setLastUpdated(const std::optional<QDateTime> &at);
    void setPendingDirection(std::optional<CommuteDirection> direction);
    void setMood(TrafficMood mood);
    void setMoodPhrase(const QString &phrase);
    void setMoodExplanation(const std::optional<MoodExplanation> &explanation);

    std::shared_ptr<TrafficProvider> makeProvider() const;
    void installProvider(std::shared_ptr<TrafficProvider> provider);
    void onSettingsChange(SettingsChange change);
    void onCredentialsChanged();
    void onMoodInputsChanged();
    void logDirectionResolution(CommuteDirection direction, DirectionResolutionBranch branch);
    void startDirectionReevaluationTimer();
    void stopDirectionReevaluationTimer();
    void maybeEmitStaleDisplay();
    void recordHistorySample(const std::optional<CommuteWindow> &window, CommuteDirection direction);

    static QCoro::Task<bool> runFetch(QPointer<CommuteViewModel> self, PollTrigger trigger,
                                      CancelToken token);
    static QCoro::Task<void> directionTimerLoop(QPointer<CommuteViewModel> self, CancelToken token);
    static QCoro::Task<void> directFetch(QPointer<CommuteViewModel> self, PollTrigger trigger,
                                         CancelToken token);
    bool succeed(const RouteResult &result, CommuteDirection resolved, DirectionResolutionBranch branch,
                 const std::optional<CommuteWindow> &active, double elapsedMs);
    bool fail(const TrafficProviderError &error);
    bool cancelled();

    // Published.
    std::optional<RouteResult> m_currentResult;
    CommuteDirection m_direction = CommuteDirection::toWork;
    bool m_isLoading = false;
    int m_consecutiveFailures = 0;
    std::optional<QDateTime> m_lastUpdated;
    std::optional<QString> m_lastErrorKind;
    std::optional<CommuteDirection> m_directionOverride;
    bool m_isDevMode = false;
    bool m_notchActive = false;
    std::optional<QString> m_selectedRouteID;
    std::optional<CommuteDirection> m_pendingDirection;
    TrafficMood m_mood = TrafficMood::unknown;
    std::optional<MoodExplanation> m_moodExplanation;
    QString m_moodPhrase;

    SettingsStore &m_settings;
    LocationManager &m_locationManager;
    std::shared_ptr<TrafficProvider> m_provider;
    CommuteHistoryRecorder *m_commuteHistory;
    Clock &m_clock;
    HttpClient *m_http;
    PowerEvents *m_powerEvents;
    ServerAddresses m_servers;
    ProviderFactory m_providerFactory;

    Debouncer *m_credentialsDebounce = nullptr;
    Debouncer *m_moodInputsDebounce = nullptr;
    std::unique_ptr<PollScheduler> m_scheduler;
    std::optional<CancelToken> m_directFetchToken;
    std::optional<size_t> m_lastMoodInputHash;
    std::optional<QDateTime> m_directionOverrideSetAt;
    std::optional<CancelToken> m_directionTimerToken;
    std::optional<CommuteDirection> m_lastFetchTargetDirection;
    std::optional<std::pair<CommuteDirection, DirectionResolutionBranch>> m_lastLoggedDirectionResolution;
    std::optional<CommuteDirection> m_lastDisplayedDirection;
    std::optional<QDateTime> m_staleWarningEmittedForFetch;
    bool m_signalledKeyRejection = false;
    CancelToken m_lifetime;
};

} // namespace tolvane
