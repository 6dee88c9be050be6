#pragma once

#include <QString>

#include <optional>

namespace tolvane {

// The folder the main program shares with the widget program: "$XDG_DATA_HOME/app.tolvane.Tolvane/",
// or the folder named by TOLVANE_CONTAINER_DIR (tests, a second profile).
class AppGroupContainer {
public:
    // The environment variable that overrides the location.
    static constexpr const char *kOverrideVariable = "TOLVANE_CONTAINER_DIR";

    // The container folder, created with mode 0700 when missing; absent when it cannot be created.
    static std::optional<QString> path();

    // Where the container is, whether or not it exists; empty when there is no data folder at all.
    static QString location();
};

} // namespace tolvane
