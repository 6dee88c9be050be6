/*
 * Checks an update feed for a version newer than the running one, on request or on a repeating
 * schedule. Both ways go through startCheck, which marks the checker busy and launches runCheck;
 * that loads the feed, picks the highest version in the permitted channels and ends in finish,
 * which tells the delegate and then emits the signals. The coroutines hold the checker through a
 * QPointer and test it, with their cancel token, after each wait, because it may be destroyed in
 * the meantime. The busy flag keeps a manual and a scheduled check from overlapping.
 */
#include "platform/net/UpdateChecker.h"

#include "platform/net/HttpClient.h"
#include "platform/net/ServerAddress.h"
#include "platform/storage/UserDefaults.h"
#include "platform/system/BundleInfo.h"
#include "platform/system/Clock.h"


namespace tolvane {

namespace {

QString describe(int code)
{
    switch (code) {
    case UpdateCheckerError::appcastParseError:
        return QStringLiteral("The update feed could not be read.");
    case UpdateCheckerError::noUpdateFound:
        return QStringLiteral("No newer version is available.");
    case UpdateCheckerError::appcastError:
        return QStringLiteral("The update feed could not be loaded.");
    case UpdateCheckerError::checkCancelled:
        return QStringLiteral("The update check was cancelled.");
    default:
        return QStringLiteral("The update check failed.");
    }
}

} // namespace

QString rawValue(UpdateCheckKind kind)
{
    return kind == UpdateCheckKind::userInitiated ? QStringLiteral("user_initiated")
                                                  : QStringLiteral("scheduled");
}

Error updateCheckerError(int code, std::optional<Error> underlying)
{
    return Error(QString::fromLatin1(kUpdateCheckerErrorDomain), code, describe(code), std::move(underlying));
}

bool UpdateChecker::isAcceptableFeedURL(const QUrl &url)
{
    return isPrivateTransportAddress(url);
}

UpdateChecker::Configuration UpdateChecker::bundleConfiguration()
{
    const BundleInfo &bundle = BundleInfo::main();
    Configuration configuration;
    const QUrl feed(bundle.string(BundleInfo::kUpdateFeedURLKey).value_or(QString()).trimmed(),
                    QUrl::StrictMode);
    // Without an acceptable address the feed keeps its default value, and the version is still
    // filled in.
    if (isAcceptableFeedURL(feed))
        configuration.feedURL = feed;
    // With no version in the bundle, "0" stands in, so that the comparison in runCheck still has
    // something to work with.
    configuration.currentVersion = bundle.string(BundleInfo::kVersionKey).value_or(QStringLiteral("0"));
    return configuration;
}

UpdateChecker::UpdateChecker(Configuration configuration, HttpClient &http, Clock &clock,
                             UserDefaults &defaults, UpdaterDelegate *delegate, QObject *parent)
    : QObject(parent), m_configuration(std::move(configuration)), m_http(http), m_clock(clock),
      m_defaults(defaults), m_delegate(delegate)
{
    // Applied again because a configuration need not come from bundleConfiguration; after this the
    // feed is either acceptable or empty.
    if (!isAcceptableFeedURL(m_configuration.feedURL))
        m_configuration.feedURL = QUrl();
}

UpdateChecker::~UpdateChecker()
{
    // Resumes the running check and the schedule while this object is still whole; they see the
    // cancellation and end without reporting.
    m_delegate = nullptr;
    // This token reaches the running check only; the schedule sleeps on a token of its own, so
    // both have to be cancelled.
    m_lifetime.cancel();
    if (m_scheduleToken)
        m_scheduleToken->cancel();
}

void UpdateChecker::startUpdater()
{
    if (m_started)
        return;
    // Set before the test below, since canCheckForUpdates is false until then. A repeated call
    // returns above and leaves the running schedule alone.
    m_started = true;
    if (canCheckForUpdates())
        emit canCheckForUpdatesChanged(true);
    restartSchedule();
}

bool UpdateChecker::canCheckForUpdates() const
{
    return m_started && isConfigured() && !m_checking;
}

bool UpdateChecker::automaticallyChecksForUpdates() const
{
    // An unset key means checks are on; only a stored value can turn them off.
    if (!m_defaults.contains(kAutomaticChecksKey))
        return true;
    return m_defaults.boolValue(kAutomaticChecksKey);
}

void UpdateChecker::setAutomaticallyChecksForUpdates(bool enabled)
{
    // Compared before the write, which would make the two equal. A choice that changes nothing is
    // still stored and signalled, but does not restart the schedule, as that would begin the first
    // delay anew.
    const bool changed = enabled != automaticallyChecksForUpdates();
    m_defaults.set(kAutomaticChecksKey, enabled);
    emit automaticallyChecksForUpdatesChanged(enabled);
    if (changed)
        restartSchedule();
}

void UpdateChecker::checkForUpdates()
{
    if (canCheckForUpdates())
        startCheck(UpdateCheckKind::userInitiated);
}

void UpdateChecker::startCheck(UpdateCheckKind kind)
{
    // Has to come first: a QCoro task runs at once up to its first suspension, so a check the
    // delegate refuses is finished before emplace returns. Setting the flag afterwards would leave
    // the checker busy for good.
    setChecking(true);
    m_checkTask.emplace(runCheck(QPointer<UpdateChecker>(this), kind, m_lifetime));
}

void UpdateChecker::setChecking(bool checking)
{
    // The signal follows the combined answer, not the flag alone, so nothing is emitted while the
    // updater is not started or has no feed.
    const bool before = canCheckForUpdates();
    m_checking = checking;
    if (canCheckForUpdates() != before)
        emit canCheckForUpdatesChanged(canCheckForUpdates());
}

void UpdateChecker::restartSchedule()
{
    if (m_scheduleToken) {
        // Copied out and cleared before cancelling, so code that the cancellation resumes does not
        // find the old token still in place as the current one.
        const CancelToken old = *m_scheduleToken;
        m_scheduleToken.reset();
        old.cancel();
    }
    // Reached after the old schedule was stopped, so switching automatic checks off simply ends
    // here.
    if (!m_started || !isConfigured() || !automaticallyChecksForUpdates())
        return;
    // Each schedule gets a fresh token, as a cancelled one would end the new loop before its first
    // wait.
    CancelToken token;
    m_scheduleToken = token;
    m_scheduleTask.emplace(schedule(QPointer<UpdateChecker>(this), token));
}

QCoro::Task<void> UpdateChecker::schedule(QPointer<UpdateChecker> self, CancelToken token)
{
    std::chrono::milliseconds wait = kFirstScheduledCheckDelay;
    while (self && !token.isCancelled()) {
        Clock &clock = self->m_clock;
        // A false result means the sleep was cut short, which ends the loop. The checker may also
        // have gone during the wait, so it is tested again before use.
        const bool waited = co_await clock.sleepContinuous(wait, token);
        if (!waited || !self || token.isCancelled())
            co_return;
        // A check the user started is still running: this turn is skipped rather than queued.
        if (!self->m_checking)
            self->startCheck(UpdateCheckKind::scheduled);
        // The first wait alone uses the initial delay. The next one begins as soon as the check is
        // launched, not when it ends, since startCheck does not wait for the result.
        wait = kScheduledCheckInterval;
    }
}

// Turns each way of failing into an updateCheckerError and keeps the transport's own error as the
// underlying one. The checker must be alive on entry; after the request it is not touched again,
// so the caller does the test for its survival.
QCoro::Task<std::expected<QList<AppcastItem>, Error>> UpdateChecker::loadFeed(QPointer<UpdateChecker> self,
                                                                              CancelToken token)
{
    // A copy, because the address is needed again for parsing, when the checker may no longer
    // exist.
    const QUrl feed = self->m_configuration.feedURL;
    // A feed longer than the reader takes is refused while it arrives, not once it is all here.
    HttpClient::Result response = co_await self->m_http.get(feed, token, {}, Appcast::kMaximumSize);
    if (!response)
        co_return std::unexpected(updateCheckerError(UpdateCheckerError::appcastError, response.error()));
    if (response->status < 200 || response->status > 299)
        co_return std::unexpected(
            updateCheckerError(UpdateCheckerError::appcastError, Error::url(UrlError::badServerResponse)));
    auto items = Appcast::parse(response->body, feed);
    if (!items) {
        // A feed over the size limit counts as one that could not be loaded; other parser failures
        // count as unreadable.
        const int code = items.error() == Appcast::ParseFailure::tooLarge
                             ? UpdateCheckerError::appcastError
                             : UpdateCheckerError::appcastParseError;
        co_return std::unexpected(updateCheckerError(code));
    }
    co_return std::move(*items);
}

QCoro::Task<void> UpdateChecker::runCheck(QPointer<UpdateChecker> self, UpdateCheckKind kind,
                                          CancelToken token)
{
    // A refusal goes to the delegate as the abort error, while the cycle itself ends with no
    // error. It still passes through finish, which clears the busy flag.
    if (self->m_delegate) {
        if (auto allowed = self->m_delegate->mayPerformUpdateCheck(kind, *self); !allowed) {
            self->m_delegate->didAbortWithError(allowed.error());
            self->finish(kind, Outcome::failed, std::nullopt);
            co_return;
        }
    }
    // Read at every check, so a changed channel choice counts from the next check on.
    const QSet<QString> channels =
        self->m_delegate ? self->m_delegate->allowedChannels(*self) : QSet<QString>();

    auto items = co_await loadFeed(self, token);
    // Nothing may touch the checker before this test. A cancelled check leaves without calling
    // finish, so neither the delegate nor the signals hear of it.
    if (!self || token.isCancelled())
        co_return;
    if (!items) {
        self->m_availableUpdate.reset();
        self->finish(kind, Outcome::failed, items.error());
        co_return;
    }

    std::optional<AppcastItem> best;
    for (const AppcastItem &item : *items) {
        // Items without a channel are open to everyone; with no delegate the set is empty and
        // those are the only ones considered.
        if (item.channel && !channels.contains(*item.channel))
            continue;
        // Strictly greater, so of two items with equal versions the one earlier in the feed is
        // kept.
        if (!best || Appcast::compareVersions(item.version, best->version) > 0)
            best = item;
    }
    // An equal version is no update: with 1.4 running and 1.4 the best on offer, the check falls
    // through to the up-to-date result.
    if (best && Appcast::compareVersions(best->version, self->m_configuration.currentVersion) > 0) {
        // Stored before the delegate is told, so it can already be read from within that call.
        self->m_availableUpdate = best;
        if (self->m_delegate)
            self->m_delegate->didFindValidUpdate(*best);
        self->finish(kind, Outcome::updateAvailable, std::nullopt);
        co_return;
    }
    self->m_availableUpdate.reset();
    // Finding nothing newer is passed to the delegate as an error, although the recorded outcome
    // is upToDate, not failed.
    const Error none = updateCheckerError(UpdateCheckerError::noUpdateFound);
    if (self->m_delegate)
        self->m_delegate->didAbortWithError(none);
    self->finish(kind, Outcome::upToDate, none);
}

// The order matters: the outcome is recorded first so that every listener can read it. The
// delegate is called while the checker is still busy, so a checkForUpdates from there does
// nothing; by the time checkFinished is emitted the flag is clear and a handler may start the next
// check.
void UpdateChecker::finish(UpdateCheckKind kind, Outcome outcome, const std::optional<Error> &cycleError)
{
    m_lastOutcome = outcome;
    if (m_delegate)
        m_delegate->didFinishUpdateCycle(kind, cycleError);
    setChecking(false);
    emit checkFinished();
}

} // namespace tolvane
