#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

// The launch's own arguments, taken from the raw argv: QApplication removes the options it knows.
struct LaunchArguments {
    static inline const QString kExportScreenshotsFlag = QStringLiteral("--export-screenshots");
    static inline const QString kDefaultExportFolder = QStringLiteral("tolvane-site/assets/images");

    // Without the program name.
    QStringList arguments;

    static LaunchArguments fromArgv(int argc, char **argv);

    // Capture mode: any argument is "--capture-hero".
    bool captureHero() const;
    // The screenshot export's folder: the argument after the first "--export-screenshots", or the
    // default folder when the flag comes last; none without the flag.
    std::optional<QString> exportScreenshotsFolder() const;
    // The arguments that are links (a scheme, then ":"), in order; the export folder never is one.
    QStringList links() const;
};

} // namespace tolvane
