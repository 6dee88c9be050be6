#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace tolvane {

namespace PrivacyPaneText {
inline const QString diagnosticsTitle = QStringLiteral("Diagnostics");
inline const QString diagnosticsFooter =
    QStringLiteral("Usage counts and crash reports only. Your addresses, coordinates, and routes never leave "
                   "this computer.");
inline const QString shareDiagnostics = QStringLiteral("Share anonymous diagnostics");
inline const QString whereItGoesTitle = QStringLiteral("Where it goes");
inline const QString usageCountsRow = QStringLiteral("Usage counts and crash reports");
inline const QString everythingElseRow = QStringLiteral("Everything else");
inline const QString staysHere = QStringLiteral("Stays on this computer");
// The build has no analytics service to send to.
inline const QString noAnalyticsService = QStringLiteral("None in this build");
inline const QString troubleshootingTitle = QStringLiteral("Troubleshooting");
inline const QString troubleshootingFooter =
    QStringLiteral("The activity log is written locally and stays here until you copy or export it.");
inline const QString recentActivityLog = QStringLiteral("Recent activity log");
inline const QString copied = QStringLiteral("Copied");
inline const QString copy = QStringLiteral("Copy");
inline const QString exportBundle = QStringLiteral("Export\u2026");
} // namespace PrivacyPaneText

// The switch is on only once the consent question was answered with yes.
bool diagnosticsSwitchOn(bool diagnosticsEnabled, bool consentResolved);

// In a build without an analytics service the switch is shown off and cannot be used: nothing could
// be shared ("Where it goes" says so).
struct DiagnosticsSwitchModel {
    bool on = false;
    bool enabled = true;
    friend bool operator==(const DiagnosticsSwitchModel &, const DiagnosticsSwitchModel &) = default;
};
DiagnosticsSwitchModel presentDiagnosticsSwitch(bool diagnosticsEnabled, bool consentResolved,
                                                bool analyticsConfigured);

// "Copied" shows while the last copy is less than two seconds old.
inline constexpr qint64 kCopyConfirmationFreshMs = 2000;
bool copyConfirmationFresh(const std::optional<QDateTime> &copiedAt, const QDateTime &now);

// The service that receives usage counts and crash reports: the analytics host the build sends
// to, or a note that the build sends nothing.
QString analyticsServiceText(const std::optional<QString> &analyticsHost);

} // namespace tolvane
