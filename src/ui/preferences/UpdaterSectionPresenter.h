#pragma once

#include "platform/net/Appcast.h"
#include "platform/net/UpdateChecker.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace tolvane {

// What the update controls show, from the view model and the checker.
struct UpdaterSectionState {
    // The build has a feed to check.
    bool configured = false;
    bool canCheckForUpdates = false;
    bool automaticallyChecksForUpdates = false;
    UpdateChecker::Outcome outcome = UpdateChecker::Outcome::none;
    std::optional<AppcastItem> availableUpdate;
};

struct UpdaterSectionModel {
    // Without a feed there is nothing to switch or press: the section is its sentence alone.
    bool controlsShown = true;
    bool automaticChecked = false;
    bool automaticEnabled = false;
    bool checkNowEnabled = false;
    // The checker's own line under the controls; empty hides it.
    QString status;
    // The page "Open Release Page" opens; none hides the button.
    std::optional<QUrl> releasePage;

    friend bool operator==(const UpdaterSectionModel &, const UpdaterSectionModel &) = default;
};

namespace UpdaterSectionText {
inline const QString title = QStringLiteral("Updates");
inline const QString checkAutomatically = QStringLiteral("Check automatically");
inline const QString checkNowLabel = QStringLiteral("Check for updates now");
inline const QString checkNowButton = QStringLiteral("Check Now");
inline const QString openReleasePage = QStringLiteral("Open Release Page");
inline const QString checksOff =
    QStringLiteral("Update checks are off in this build. New versions arrive through your package manager.");
// %1: the version shown to users.
inline const QString updateAvailable = QStringLiteral("Version %1 is available.");
inline const QString upToDate = QStringLiteral("Tolvane is up to date.");
inline const QString checkFailed = QStringLiteral("The update check failed. Try again later.");
} // namespace UpdaterSectionText

UpdaterSectionModel presentUpdaterSection(const UpdaterSectionState &state);

} // namespace tolvane
