#pragma once

#include "ui/devtools/ScreenshotExporter.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

// The launch's own arguments, taken from the raw argv: QApplication removes the options it knows.
struct LaunchArguments {
    static inline const QString &kExportScreenshotsFlag = ScreenshotExporter::kExportFlag;

    // Without the program name.
    QStringList arguments;

    static LaunchArguments fromArgv(int argc, char **argv);

    // Capture mode: any argument is "--capture-hero".
    bool captureHero() const;
    // The screenshot export's folder (ScreenshotExporter::outputDirectoryFromArgs); none without the flag.
    std::optional<QString> exportScreenshotsFolder() const;
    // The arguments that are links (a scheme, then ":"), in order; the export folder never is one.
    QStringList links() const;
};

} // namespace tolvane
