#pragma once

#include "model/Route.h"

namespace tolvane {

class CommuteViewModel;

// The popover's answer to a click on a route (the single card or a row of the list), with
// `showMap` whether its map card is open. Clicking the route the open map shows (the selection,
// else the fastest route) closes the map and clears the selection; any other click selects the
// route and opens the map on it. Writes the engine's selectedRouteID; returns the new showMap.
bool toggleMap(CommuteViewModel &viewModel, bool showMap, const Route &tapped);

} // namespace tolvane
