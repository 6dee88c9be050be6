#include "ui/preferences/PrivacyPanePresenter.h"

#include <QUrl>

namespace tolvane {

bool diagnosticsSwitchOn(bool diagnosticsEnabled, bool consentResolved)
{
    return diagnosticsEnabled && consentResolved;
}

DiagnosticsSwitchModel presentDiagnosticsSwitch(bool diagnosticsEnabled, bool consentResolved,
                                                bool analyticsConfigured)
{
    if (!analyticsConfigured)
        return {false, false};
    return {diagnosticsSwitchOn(diagnosticsEnabled, consentResolved), true};
}

bool copyConfirmationFresh(const std::optional<QDateTime> &copiedAt, const QDateTime &now)
{
    return copiedAt && copiedAt->msecsTo(now) < kCopyConfirmationFreshMs;
}

QString analyticsServiceText(const std::optional<QString> &analyticsHost)
{
    if (!analyticsHost || analyticsHost->trimmed().isEmpty())
        return PrivacyPaneText::noAnalyticsService;
    // A host may be configured with its scheme and path; the name is what tells the user where.
    const QUrl url = QUrl::fromUserInput(analyticsHost->trimmed());
    return url.host().isEmpty() ? analyticsHost->trimmed() : url.host();
}

} // namespace tolvane
