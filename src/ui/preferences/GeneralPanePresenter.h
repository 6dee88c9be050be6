#pragma once

#include "settings/SettingsTypes.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace tolvane {

namespace GeneralPaneText {
inline const QString appearanceTitle = QStringLiteral("Appearance");
inline const QString theme = QStringLiteral("Theme");
inline const QString whereTitle = QStringLiteral("Where Tolvane appears");
// The island in this desktop's words: Linux displays report no camera housing, so the second text
// is the one users read.
inline const QString notchFooter = QStringLiteral(
    "The island hangs from the top of the screen during your commute windows and hides the rest of the day.");
inline const QString noNotchFooter = QStringLiteral(
    "During your commute windows a small pill with the drive time hangs from the top of the "
    "screen, below a top panel; point at it for more, click it for the full view. It hides the "
    "rest of the day.");
inline const QString showInNotch = QStringLiteral("Show at the top of the screen");
// The program's windows skip the taskbar while this is off.
inline const QString showInTaskbar = QStringLiteral("Show icon in taskbar");
inline const QString startAtLogin = QStringLiteral("Start at login");
inline const QString advancedTitle = QStringLiteral("Advanced");
inline const QString advancedFooter = QStringLiteral("Developer Mode adds mock traffic data and a Developer "
                                                     "pane for testing how Tolvane looks in each state.");
inline const QString developerMode = QStringLiteral("Developer Mode");
inline const QString aboutTitle = QStringLiteral("About");
inline const QString aboutFooter =
    QStringLiteral("Feedback goes straight to the developer. Nothing is sent until you press Send.");
inline const QString version = QStringLiteral("Version");
inline const QString bugOrIdea = QStringLiteral("Bug or idea");
inline const QString sendFeedback = QStringLiteral("Send Feedback\u2026");
inline const QString unknownVersion = QStringLiteral("?");
// A build without a feedback address: nothing could be sent.
inline const QString feedbackUnavailable = QStringLiteral("Not available in this build");
inline const QString aboutFooterWithoutFeedback =
    QStringLiteral("This build has nowhere to send feedback to. Report bugs and ideas where you got Tolvane.");
} // namespace GeneralPaneText

struct ThemeOption {
    QString title;
    AppTheme theme = AppTheme::system;
    friend bool operator==(const ThemeOption &, const ThemeOption &) = default;
};

// The theme picker's segments, in order: System, Light, Dark.
QList<ThemeOption> themeOptions();

// The footer of "Where Tolvane appears" for the display the island uses (none: no display found).
// A reason the island cannot be placed in this session, when there is one, follows it.
QString whereFooter(std::optional<bool> hasNotch, const std::optional<QString> &placementProblem = {});

// The "About" section's feedback row: a button only where feedback can be sent at all.
struct FeedbackRowModel {
    bool buttonShown = true;
    QString unavailableText; // shown instead of the button
    QString footer;
    friend bool operator==(const FeedbackRowModel &, const FeedbackRowModel &) = default;
};
FeedbackRowModel presentFeedbackRow(bool feedbackAvailable);

// The beta switch shows in developer mode, and only where there are updates to receive.
bool showsBetaUpdatesToggle(bool developerModeEnabled, bool updatesConfigured);

// The shown version: the short version string when it is a text, else "?".
QString versionText(const QVariant &shortVersion);

} // namespace tolvane
