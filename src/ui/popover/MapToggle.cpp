/*
 * Turns a click on a route into a selection change and the map's next open state.
 */
#include "ui/popover/MapToggle.h"

#include "engine/CommuteViewModel.h"

namespace tolvane {

bool toggleMap(CommuteViewModel &viewModel, bool showMap, const Route &tapped)
{
    if (showMap) {
        // With neither a selection nor a fastest route nothing can match, and the tapped route is
        // selected.
        const std::optional<Route> shown =
            viewModel.selectedRoute() ? viewModel.selectedRoute() : viewModel.fastestRoute();
        if (shown && shown->id == tapped.id) {
            viewModel.selectRoute(std::nullopt);
            return false;
        }
    }
    viewModel.selectRoute(tapped.id);
    return true;
}

} // namespace tolvane
