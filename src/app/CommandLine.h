#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

// What the main program's command line asks for, decided before anything else starts: the usage
// and the version are answered without a display and without reaching a running Tolvane. Every
// form the parser takes means the same thing ("--widget-shots DIR", "--widget-shots=DIR",
// "-widget-shots DIR"), in any order; an option the program does not know is an error.
struct CommandLine {
    enum class Action {
        run,     // start (or hand the links to the running Tolvane)
        help,    // print the usage, end with 0
        version, // print the version, end with 0
        error,   // print `error` and the usage on stderr, end with 2
    };
    Action action = Action::run;
    QString error;
    // Present when the screenshot export is asked for: the folder named after the flag, or an
    // empty text when none was (the flag last, or followed by another option).
    std::optional<QString> exportFolder;
    // The widget images the export frames (the first one named).
    std::optional<QString> widgetShotsFolder;
    // The arguments that are links (a scheme, then ":"), in order.
    QStringList links;

    // The launch's arguments without the program name, from the raw argv. Links are arguments
    // with a scheme ("tolvane://map"); the toolkit's own options ("-platform xcb") pass.
    static CommandLine parse(const QStringList &arguments);

    static QString usage();
    // "Tolvane 1.4.2"
    static QString versionLine(const QString &version);

    static constexpr int kUsageErrorStatus = 2;
};

} // namespace tolvane
