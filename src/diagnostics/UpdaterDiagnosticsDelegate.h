#pragma once

#include "platform/net/UpdateChecker.h"

#include <functional>

namespace tolvane {

// Chooses the update channels and reports every update event to diagnostics, keeping network
// outages out of the error reports.
class UpdaterDiagnosticsDelegate : public UpdaterDelegate {
public:
    static inline const QString kBetaChannel = QStringLiteral("beta");
    static inline const QString kOfflineMessage = QStringLiteral("update check skipped: network unavailable");
    static inline const QString kCheckStartedMessage = QStringLiteral("update check started");
    static inline const QString kUpdateFoundMessage = QStringLiteral("update found");
    // Errors examined by the transient rule: the error itself and up to 15 underlying ones.
    static constexpr int kMaximumExaminedErrors = 16;
    // The CFNetwork error domain, whose transport codes the transient rule reads like URL errors.
    static inline const QString kCFNetworkErrorDomain = QStringLiteral("kCFErrorDomainCFNetwork");

    // `betaUpdatesEnabled` is read afresh at every channel request.
    explicit UpdaterDiagnosticsDelegate(std::function<bool()> betaUpdatesEnabled);

    QSet<QString> allowedChannels(const UpdateChecker &checker) override;
    std::expected<void, Error> mayPerformUpdateCheck(UpdateCheckKind kind,
                                                     const UpdateChecker &checker) override;
    void didFindValidUpdate(const AppcastItem &item) override;
    void didAbortWithError(const Error &error) override;
    void failedToDownloadUpdate(const AppcastItem &item, const Error &error) override;
    void didFinishUpdateCycle(UpdateCheckKind kind, const std::optional<Error> &error) override;

    // Whether `error` or one of its first 15 underlying errors is a URL-loading failure caused by
    // missing or lost connectivity.
    static bool isTransientNetworkFailure(const Error &error);

private:
    static void noteOffline(const Error &error, const QString &phase);

    std::function<bool()> m_betaUpdatesEnabled;
};

} // namespace tolvane
