#pragma once

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

namespace tolvane::test {

// Debian's xfce4-panel with one panel along the top edge holding its status tray (a real
// StatusNotifierItem host that brings its own watcher, and an XEmbed tray manager), or the plugins
// named (the indicator plugin, whose items come from the indicator service; the task list). It runs on the
// display and session bus this process points at (an Xvfb session's, never the desktop's), with its
// settings in `folder`, so it starts without asking anything and never touches the user's. One
// folder serves every start in one bus session: the bus starts the settings daemon only once.
class XfcePanel {
public:
    static inline const QString kProgram = QStringLiteral("xfce4-panel");

    // `plugins`: the panel's plugins by their names ("systray", "indicator", "tasklist").
    explicit XfcePanel(QString folder, QStringList plugins = {QStringLiteral("systray")});
    ~XfcePanel();
    XfcePanel(const XfcePanel &) = delete;
    XfcePanel &operator=(const XfcePanel &) = delete;

    // Whether the program is installed (package xfce4-panel).
    static bool isInstalled();
    // Whether the panel has the plugin of that name (the indicator plugin comes in its own package).
    static bool hasPlugin(const QString &name);

    // Starts the panel; false (with `error()`) when it is missing or no StatusNotifierItem host (its
    // status tray, or the indicator service already running) is registered within `timeoutMs`.
    bool start(int timeoutMs = 30000);
    // Ends the panel (and the plugin processes it started) and waits until its watcher is gone.
    void stop();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    // The watcher's registered items ("service/path" or "service").
    QStringList registeredItems() const;
    // The panel's window on the screen, empty before it is mapped.
    QRect geometry() const;

    QString error() const { return m_error; }

private:
    bool writeSettings();

    QString m_folder;
    QStringList m_plugins;
    QProcess m_process;
    QString m_error;
};

} // namespace tolvane::test
