#pragma once

#include "platform/async/CancelToken.h"
#include "platform/async/Error.h"
#include "platform/net/Appcast.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <expected>
#include <optional>

namespace tolvane {

class Clock;
class HttpClient;
class UpdateChecker;
class UserDefaults;

// The update checker's own error domain.
inline constexpr const char *kUpdateCheckerErrorDomain = "app.tolvane.Tolvane.UpdateChecker";

namespace UpdateCheckerError {
// The feed is not a well-formed RSS document, or it declares entities.
inline constexpr int appcastParseError = 1000;
// The feed holds nothing newer than the running version: the ordinary end of most checks.
inline constexpr int noUpdateFound = 1001;
// The feed could not be loaded (the transport error, when there is one, is the underlying error).
inline constexpr int appcastError = 1002;
// The check was cancelled before it ended (the checker went away).
inline constexpr int checkCancelled = 4001;
} // namespace UpdateCheckerError

// Who asked for a check. The raw texts are "user_initiated" and "scheduled".
enum class UpdateCheckKind { userInitiated, scheduled };
QString rawValue(UpdateCheckKind kind);

// What the checker tells its owner while it works. Called on the main thread.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    // Channels besides the default one whose items may be offered; asked at every check.
    virtual QSet<QString> allowedChannels(const UpdateChecker &checker) = 0;
    // Before a check starts; an error refuses the check (it then ends as an abort with that error).
    virtual std::expected<void, Error> mayPerformUpdateCheck(UpdateCheckKind kind,
                                                             const UpdateChecker &checker) = 0;
    virtual void didFindValidUpdate(const AppcastItem &item) = 0;
    virtual void didAbortWithError(const Error &error) = 0;
    // This checker never downloads anything, so it never calls this; a downloading one would.
    virtual void failedToDownloadUpdate(const AppcastItem &item, const Error &error) = 0;
    virtual void didFinishUpdateCycle(UpdateCheckKind kind, const std::optional<Error> &error) = 0;
};

// Checks the update feed for a newer version, on a schedule and when the user asks. It never
// downloads, unpacks or runs anything: a newer release is only made known (`availableUpdate`) so
// the program can offer its web page. A build without a feed address has checks turned off.
//
// A check reads the feed; the newest item of the default channel or of an allowed channel that is
// newer than the running version is the available update. A check that ends without one aborts
// with `noUpdateFound`; a feed that cannot be loaded or read ends the cycle with its error.
class UpdateChecker : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
                   setAutomaticallyChecksForUpdates NOTIFY automaticallyChecksForUpdatesChanged)
public:
    // The user-defaults key of the automatic-checks switch; it is the checker's own, not a setting.
    static inline const QString kAutomaticChecksKey = QStringLiteral("UpdateCheckerAutomaticChecks");
    static constexpr std::chrono::milliseconds kScheduledCheckInterval{24 * 60 * 60 * 1000};
    // The first scheduled check waits a little, so it does not compete with the start-up's own work.
    static constexpr std::chrono::milliseconds kFirstScheduledCheckDelay{60 * 1000};

    struct Configuration {
        // Empty: checks are off.
        QUrl feedURL;
        // The running program's build version.
        QString currentVersion;
    };

    // The build's own configuration: the feed address from the bundle (only an https address, or
    // http on the loopback host, counts) and the bundle's build version.
    static Configuration bundleConfiguration();
    // Whether `url` may serve as the feed address.
    static bool isAcceptableFeedURL(const QUrl &url);

    // Nothing happens before startUpdater(). `delegate` may be null.
    UpdateChecker(Configuration configuration, HttpClient &http, Clock &clock, UserDefaults &defaults,
                  UpdaterDelegate *delegate, QObject *parent = nullptr);
    // Cancels a running check and the schedule.
    ~UpdateChecker() override;

    // Whether this build has a feed to check.
    bool isConfigured() const { return !m_configuration.feedURL.isEmpty(); }
    const Configuration &configuration() const { return m_configuration; }

    // Starts the scheduled checks (while automatic checks are on) and allows user checks. Once.
    void startUpdater();

    // Whether a user-initiated check may start now: started, configured and no check running.
    bool canCheckForUpdates() const;

    // The automatic-checks switch, kept in user defaults; on when never set.
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool enabled);

    // Starts a user-initiated check; nothing while canCheckForUpdates() is false.
    void checkForUpdates();

    // The last check's outcome as the checker's own interface shows it.
    enum class Outcome { none, upToDate, updateAvailable, failed };
    Outcome lastOutcome() const { return m_lastOutcome; }
    // The newer release the last finished check found.
    const std::optional<AppcastItem> &availableUpdate() const { return m_availableUpdate; }

signals:
    void canCheckForUpdatesChanged(bool canCheck);
    // Sent on every assignment, like an observed property.
    void automaticallyChecksForUpdatesChanged(bool enabled);
    // A check ended (any outcome).
    void checkFinished();

private:
    static QCoro::Task<void> runCheck(QPointer<UpdateChecker> self, UpdateCheckKind kind, CancelToken token);
    static QCoro::Task<void> schedule(QPointer<UpdateChecker> self, CancelToken token);
    // Loads and reads the feed: the usable items, or the error the cycle ends with.
    static QCoro::Task<std::expected<QList<AppcastItem>, Error>> loadFeed(QPointer<UpdateChecker> self,
                                                                          CancelToken token);
    void startCheck(UpdateCheckKind kind);
    void setChecking(bool checking);
    void restartSchedule();
    void finish(UpdateCheckKind kind, Outcome outcome, const std::optional<Error> &cycleError);

    Configuration m_configuration;
    HttpClient &m_http;
    Clock &m_clock;
    UserDefaults &m_defaults;
    UpdaterDelegate *m_delegate;

    bool m_started = false;
    bool m_checking = false;
    Outcome m_lastOutcome = Outcome::none;
    std::optional<AppcastItem> m_availableUpdate;
    CancelToken m_lifetime;
    std::optional<CancelToken> m_scheduleToken;
    std::optional<QCoro::Task<void>> m_scheduleTask;
    std::optional<QCoro::Task<void>> m_checkTask;
};

Error updateCheckerError(int code, std::optional<Error> underlying = std::nullopt);

} // namespace tolvane
