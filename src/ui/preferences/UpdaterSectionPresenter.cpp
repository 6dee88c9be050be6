#include "ui/preferences/UpdaterSectionPresenter.h"

namespace tolvane {

UpdaterSectionModel presentUpdaterSection(const UpdaterSectionState &state)
{
    UpdaterSectionModel model;
    model.automaticChecked = state.automaticallyChecksForUpdates;
    model.checkNowEnabled = state.canCheckForUpdates;
    if (!state.configured) {
        // Nothing would ever be checked, so the switch cannot claim otherwise.
        model.automaticChecked = false;
        model.checkNowEnabled = false;
        model.controlsShown = false;
        model.status = UpdaterSectionText::checksOff;
        return model;
    }
    model.automaticEnabled = true;
    using Outcome = UpdateChecker::Outcome;
    if (state.outcome == Outcome::updateAvailable && state.availableUpdate) {
        model.status = UpdaterSectionText::updateAvailable.arg(state.availableUpdate->displayVersion);
        model.releasePage = state.availableUpdate->releasePage;
    } else if (state.outcome == Outcome::upToDate) {
        model.status = UpdaterSectionText::upToDate;
    } else if (state.outcome == Outcome::failed) {
        model.status = UpdaterSectionText::checkFailed;
    }
    return model;
}

} // namespace tolvane
