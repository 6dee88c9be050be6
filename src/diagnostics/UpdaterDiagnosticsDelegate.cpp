/*
 * Answers the update checker's question about channels and turns its callbacks into diagnostics.
 * Failures pass through a filter: ordinary endings are dropped, connectivity failures become one
 * notice in the log, and the rest are captured as errors and also signalled as analytics events.
 * The callbacks keep no state between them, so none depends on an earlier one having run.
 */
#include "diagnostics/UpdaterDiagnosticsDelegate.h"

#include "logging/AnalyticsEvents.h"
#include "logging/DiagnosticsService.h"

#include <algorithm>

namespace tolvane {

namespace {

namespace key {
const QString kind = QStringLiteral("kind");
const QString newVersion = QStringLiteral("new_version");
const QString errorCode = QStringLiteral("error_code");
const QString phase = QStringLiteral("phase");
} // namespace key

namespace phase {
// The download text goes into both the offline notice and the analytics event; the other two
// appear only in the offline notice.
const QString abort = QStringLiteral("abort");
const QString download = QStringLiteral("download");
const QString appcastFetch = QStringLiteral("appcast_fetch");
} // namespace phase

const QString kUpdateAbortedKind = QStringLiteral("update_aborted");
const QString kDownloadFailedKind = QStringLiteral("download_failed");
const QString kAppcastFetchFailedKind = QStringLiteral("appcast_fetch_failed");

// A code has meaning only within its domain, so both must match; the same number from another
// domain is a different error.
bool isCheckerError(const Error &error, int code)
{
    return error.domain == QLatin1String(kUpdateCheckerErrorDomain) && error.code == code;
}

QString codeText(const Error &error)
{
    return QString::number(error.code);
}

} // namespace

UpdaterDiagnosticsDelegate::UpdaterDiagnosticsDelegate(std::function<bool()> betaUpdatesEnabled)
    : m_betaUpdatesEnabled(std::move(betaUpdatesEnabled))
{}

QSet<QString> UpdaterDiagnosticsDelegate::allowedChannels(const UpdateChecker &)
{
    // The function object is tested first because calling an empty std::function throws; without
    // one, the answer is the same as with beta updates off.
    if (m_betaUpdatesEnabled && m_betaUpdatesEnabled())
        return {kBetaChannel};
    return {};
}

std::expected<void, Error> UpdaterDiagnosticsDelegate::mayPerformUpdateCheck(UpdateCheckKind kind,
                                                                             const UpdateChecker &)
{
    DiagnosticsService::shared().breadcrumb(kCheckStartedMessage, LogLevel::info, LogCategory::update,
                                            {{key::kind, LoggableValue::publicValue(rawValue(kind))}});
    // The value carries no error whatever the kind, so this delegate never refuses a check.
    return {};
}

void UpdaterDiagnosticsDelegate::didFindValidUpdate(const AppcastItem &item)
{
    DiagnosticsService &diagnostics = DiagnosticsService::shared();
    diagnostics.log(kUpdateFoundMessage, LogLevel::notice, LogCategory::update,
                    {{key::newVersion, LoggableValue::publicValue(item.displayVersion)}});
    diagnostics.signal(AnalyticsEvent::updateFound, {{key::newVersion, item.displayVersion}});
}

void UpdaterDiagnosticsDelegate::didAbortWithError(const Error &error)
{
    // No update and a cancelled check are the ordinary ends of a check, not failures.
    if (isCheckerError(error, UpdateCheckerError::checkCancelled) ||
        isCheckerError(error, UpdateCheckerError::noUpdateFound))
        return;
    // Tested before anything is captured, so an outage ends as a log notice and raises neither an
    // error report nor an analytics event.
    if (isTransientNetworkFailure(error)) {
        noteOffline(error, phase::abort);
        return;
    }
    DiagnosticsService &diagnostics = DiagnosticsService::shared();
    diagnostics.captureError(error, LogCategory::update, kUpdateAbortedKind);
    diagnostics.signal(AnalyticsEvent::updateInstallFailed, {{key::errorCode, codeText(error)}});
}

void UpdaterDiagnosticsDelegate::failedToDownloadUpdate(const AppcastItem &item, const Error &error)
{
    if (isTransientNetworkFailure(error)) {
        noteOffline(error, phase::download);
        return;
    }
    DiagnosticsService &diagnostics = DiagnosticsService::shared();
    diagnostics.captureError(error, LogCategory::update, kDownloadFailedKind,
                             {{key::newVersion, LoggableValue::publicValue(item.displayVersion)}});
    // An aborted update signals this same event without a phase, so the phase property is what
    // tells a failed download apart.
    diagnostics.signal(AnalyticsEvent::updateInstallFailed,
                       {{key::errorCode, codeText(error)}, {key::phase, phase::download}});
}

void UpdaterDiagnosticsDelegate::didFinishUpdateCycle(UpdateCheckKind, const std::optional<Error> &error)
{
    // No error means the cycle ended well. This test must come first, since everything below
    // dereferences the optional.
    if (!error || isCheckerError(*error, UpdateCheckerError::noUpdateFound))
        return;
    if (isTransientNetworkFailure(*error)) {
        noteOffline(*error, phase::appcastFetch);
        return;
    }
    DiagnosticsService &diagnostics = DiagnosticsService::shared();
    diagnostics.captureError(*error, LogCategory::update, kAppcastFetchFailedKind);
    diagnostics.signal(AnalyticsEvent::appcastFetchFailed, {{key::errorCode, codeText(*error)}});
}

// Walks from the error down its chain of underlying errors and stops at the first connectivity
// code. With a checker error wrapping a URL timeout, the first pass finds no match, the second
// looks at the timeout and returns true.
bool UpdaterDiagnosticsDelegate::isTransientNetworkFailure(const Error &error)
{
    static constexpr int transientCodes[] = {
        UrlError::notConnectedToInternet,  UrlError::networkConnectionLost, UrlError::timedOut,
        UrlError::cannotFindHost,          UrlError::cannotConnectToHost,   UrlError::dnsLookupFailed,
        UrlError::internationalRoamingOff, UrlError::dataNotAllowed,
    };
    // The pointer only borrows: the outer error, held by the caller, keeps the whole chain alive
    // during the walk.
    const Error *current = &error;
    for (int examined = 1; current; ++examined) {
        // The code list counts only inside these two domains, so an equal number from elsewhere
        // does not pass for an outage.
        const bool transportDomain = current->isUrlError() || current->domain == kCFNetworkErrorDomain;
        if (transportDomain && std::ranges::find(transientCodes, current->code) != std::end(transientCodes))
            return true;
        // Checked after the comparison, so the sixteenth error is still examined; a timeout in
        // seventeenth place gives false. The limit bounds the work however long the chain is.
        if (examined == kMaximumExaminedErrors)
            return false;
        // Becomes null after the innermost error, which ends the loop.
        current = current->underlying.get();
    }
    return false;
}

void UpdaterDiagnosticsDelegate::noteOffline(const Error &error, const QString &phaseText)
{
    // The code logged is the outer error's, not that of the underlying error that matched: for a
    // checker error wrapping a timeout, it is the checker's code.
    DiagnosticsService::shared().log(kOfflineMessage, LogLevel::notice, LogCategory::update,
                                     {{key::phase, LoggableValue::publicValue(phaseText)},
                                      {key::errorCode, LoggableValue::publicValue(codeText(error))}});
}

} // namespace tolvane
