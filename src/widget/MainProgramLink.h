#pragma once

#include <QString>
#include <QUrl>

namespace tolvane {

// Where the main program is: beside this program (a build folder, an installation) or on the
// search path; empty when neither has it.
QString mainProgramPath();

// Hands `url` to the main program, which passes it on to its running instance or starts with it.
// Without the main program the desktop's handler of the link's scheme is asked instead.
void openInMainProgram(const QUrl &url);

} // namespace tolvane
