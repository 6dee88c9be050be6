#pragma once

#include <QString>
#include <QStringList>

namespace tolvane {

// What the main program's command line asks for, decided before anything else starts: the usage
// and the version are answered without a display and without reaching a running Tolvane.
struct CommandLine {
    enum class Action {
        run,     // start (or hand the links to the running Tolvane)
        help,    // print the usage, end with 0
        version, // print the version, end with 0
        error,   // print `error` and the usage on stderr, end with 2
    };
    Action action = Action::run;
    QString error;

    // The launch's arguments without the program name, from the raw argv. Links are arguments
    // with a scheme ("tolvane://map"); the toolkit's own options ("-platform xcb") pass.
    static CommandLine parse(const QStringList &arguments);

    static QString usage();
    // "Tolvane 1.4.2"
    static QString versionLine(const QString &version);

    static constexpr int kUsageErrorStatus = 2;
};

} // namespace tolvane
