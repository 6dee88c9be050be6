#pragma once

class QCommandLineParser;

namespace tolvane {

// Adds, hidden from the usage text, the options the toolkit takes itself when the application
// starts ("-platform xcb", "-display :1", "-style fusion" ...), so a command line that carries
// them is not refused. Set the parser to read "-platform" as one long option.
void addToolkitOptions(QCommandLineParser &parser);

} // namespace tolvane
