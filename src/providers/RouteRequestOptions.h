#pragma once

namespace tolvane {

// How many routes a route request may answer with. The defaults are the options of every route
// request the engine makes.
struct RouteRequestOptions {
    int maxRoutes = 3;               // a provider keeps the first maxRoutes of its fastest-first list
    bool includeAlternatives = true; // whether the service is asked for alternatives at all

    friend bool operator==(const RouteRequestOptions &, const RouteRequestOptions &) = default;
};

} // namespace tolvane
