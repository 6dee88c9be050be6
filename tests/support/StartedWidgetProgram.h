#pragma once

#include "support/XvfbSession.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QtTest>

namespace tolvane::test {

// The widget program started as a desktop starts it, on this process's display and bus, in a fresh
// user's folders (settings, data, cache, runtime, container); ended when this goes.
class StartedWidgetProgram {
public:
    explicit StartedWidgetProgram(const QString &program)
    {
        for (const char *folder : {"config", "data", "cache", "runtime", "container"})
            QDir(m_home.path()).mkpath(folder);
        QFile::setPermissions(m_home.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
        environment.insert("XDG_DATA_HOME", m_home.filePath("data"));
        environment.insert("XDG_CACHE_HOME", m_home.filePath("cache"));
        environment.insert("XDG_RUNTIME_DIR", m_home.filePath("runtime"));
        environment.insert("TOLVANE_CONTAINER_DIR", m_home.filePath("container"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(program, {});
    }
    ~StartedWidgetProgram() { XvfbSession::end(m_process); }
    StartedWidgetProgram(const StartedWidgetProgram &) = delete;
    StartedWidgetProgram &operator=(const StartedWidgetProgram &) = delete;

    bool started() { return m_process.waitForStarted(); }

    // Where the widget's window is on the screen once it shows; empty when it does not within
    // `timeoutMs`.
    QRect windowArea(int timeoutMs)
    {
        const std::optional<QString> window =
            XvfbSession::windowWithTitle(QStringLiteral("Commute"), timeoutMs);
        QRect area;
        const bool placed =
            window &&
            QTest::qWaitFor([&] { return !(area = XvfbSession::windowGeometry(*window)).isEmpty(); },
                            timeoutMs);
        return placed ? area : QRect();
    }

private:
    QTemporaryDir m_home;
    QProcess m_process;
};

} // namespace tolvane::test
