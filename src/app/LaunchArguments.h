#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

// The launch's own arguments, taken from the raw argv: QApplication removes the options it knows.
// Read as the command line reads them (CommandLine::parse), so that every form of an option means
// the same everywhere.
struct LaunchArguments {
    // Without the program name.
    QStringList arguments;

    static LaunchArguments fromArgv(int argc, char **argv);

    // Capture mode: any argument is "--capture-hero".
    bool captureHero() const;
    // Present when the screenshot export is asked for: the folder named, or an empty text for none.
    std::optional<QString> exportScreenshotsFolder() const;
    // The widget images the export frames; none when not named.
    std::optional<QString> widgetShotsFolder() const;
    // The arguments that are links (a scheme, then ":"), in order; an option's value never is one.
    QStringList links() const;
};

} // namespace tolvane
