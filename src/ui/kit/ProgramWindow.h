#pragma once

#include <QWidget>

namespace tolvane {

// A top-level window of the program around a view (Settings, the Traffic Map, Send Feedback, the
// popover's window where there is no tray). Screen readers hear it as a frame named by its title,
// not as the nameless filler a plain widget window is (see AccessibleRoles).
class ProgramWindow : public QWidget {
    Q_OBJECT
public:
    explicit ProgramWindow(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
};

} // namespace tolvane
