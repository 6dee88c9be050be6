#pragma once

#include "support/XvfbSession.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace tolvane::test {

// How long a window may take to be mapped and exposed on a real X server: with a window manager on
// a loaded machine that is well past QTest's default of five seconds.
constexpr int kWindowWaitMs = 30000;

struct XvfbTestOptions {
    int width = 1024;
    int height = 768;
    bool trayHost = false;
    bool windowManager = false;
    // The folder of the ".service" files the session's bus starts on demand; empty: the machine's own.
    QString busServices;
};

// The whole main of a test that needs a real X server: the display (and the tray host when asked)
// comes up before the application, the test object runs in it, and everything ends with the session.
template <typename Test> int runOnXvfb(int argc, char **argv, XvfbTestOptions options = {})
{
    XvfbSession xvfb;
    if (!xvfb.start(options.width, options.height, options.busServices) ||
        (options.trayHost && !xvfb.startTrayHost()) ||
        (options.windowManager && !xvfb.startWindowManager())) {
        std::fprintf(stderr, "FAIL: %s\n", qPrintable(xvfb.error()));
        return 1;
    }
    xvfb.applyToEnvironment();
    QApplication application(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

// The whole main of a test that needs a session bus of its own and no display: the bus starts no
// service of the machine's, and nothing the test puts on it reaches the tests running beside it.
template <typename Test> int runOnPrivateBus(int argc, char **argv)
{
    QTemporaryDir noServices;
    XvfbSession session;
    if (!session.startBus(noServices.path())) {
        std::fprintf(stderr, "FAIL: %s\n", qPrintable(session.error()));
        return 1;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", session.busAddress().toLocal8Bit());
    QApplication application(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

// The tray icon's place once the tray host has embedded it and holds it still: the host places the
// icon again when its label (and so its width) changes, and before embedding it the icon reads as
// a square at the screen's origin (the host is docked at the right end of the top edge).
inline QRect settledTrayIconGeometry(const QSystemTrayIcon &icon)
{
    QRect last;
    // Up to half a minute: a loaded machine's tray host may take its time.
    for (int look = 0; look < 150; ++look) {
        const QRect now = icon.geometry();
        if (now.isValid() && !now.isEmpty() && now.topLeft() != QPoint(0, 0) && now == last)
            return now;
        last = now;
        QTest::qWait(200);
    }
    return {};
}

} // namespace tolvane::test
