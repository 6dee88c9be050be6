#include "app/CommandLine.h"
#include "app/SingleInstance.h"
#include "platform/system/BundleInfo.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace tolvane;

namespace {

struct Run {
    int status = -1;
    QString out;
    QString err;
};

// Starts the program as a shell would on a machine without a display: no DISPLAY, no platform
// chosen, the runtime folder given.
Run runProgram(const QString &program, const QStringList &arguments, const QString &runtimeFolder,
               bool offscreen = false)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    if (offscreen)
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", runtimeFolder);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString version()
{
    return BundleInfo::main().string(BundleInfo::kShortVersionKey).value_or(QString());
}

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        using A = CommandLine::Action;
        QTest::newRow("nothing") << QStringList{} << int(A::run);
        QTest::newRow("a link") << QStringList{"tolvane://map?from=widget"} << int(A::run);
        QTest::newRow("two links") << QStringList{"tolvane://map", "tolvane://preferences"} << int(A::run);
        QTest::newRow("export with folder") << QStringList{"--export-screenshots", "out"} << int(A::run);
        QTest::newRow("export last") << QStringList{"--export-screenshots"} << int(A::run);
        QTest::newRow("export and widget shots")
            << QStringList{"--export-screenshots", "out", "--widget-shots", "shots"} << int(A::run);
        QTest::newRow("capture") << QStringList{"--capture-hero"} << int(A::run);
        QTest::newRow("toolkit's platform option") << QStringList{"-platform", "offscreen"} << int(A::run);
        QTest::newRow("toolkit's display option") << QStringList{"-display", ":3", "tolvane://map"} << int(A::run);
        QTest::newRow("help") << QStringList{"--help"} << int(A::help);
        QTest::newRow("short help") << QStringList{"-h"} << int(A::help);
        QTest::newRow("help with a link") << QStringList{"tolvane://map", "--help"} << int(A::help);
        QTest::newRow("version") << QStringList{"--version"} << int(A::version);
        QTest::newRow("short version") << QStringList{"-v"} << int(A::version);
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << int(A::error);
        QTest::newRow("unknown short option") << QStringList{"-x"} << int(A::error);
        QTest::newRow("unknown option beside a link") << QStringList{"tolvane://map", "--nope"} << int(A::error);
        QTest::newRow("widget shots without folder") << QStringList{"--widget-shots"} << int(A::error);
        QTest::newRow("not a link") << QStringList{"map"} << int(A::error);
        QTest::newRow("value given to a flag") << QStringList{"--help=yes"} << int(A::error);
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        const CommandLine line = CommandLine::parse(arguments);
        QCOMPARE(int(line.action), action);
        QCOMPARE(line.error.isEmpty(), line.action != CommandLine::Action::error);
    }

    // Each program started without a display: what it prints where, and how it ends. None of them
    // reaches the running Tolvane.
    void childProcess_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("stdoutHas");
        QTest::addColumn<QString>("stderrHas");
        const QString tolvane = TOLVANE_PROGRAM;
        const QString widget = TOLVANE_WIDGET_PROGRAM;
        QTest::newRow("tolvane --help") << tolvane << QStringList{"--help"} << 0 << "Usage: tolvane" << "";
        QTest::newRow("tolvane -h") << tolvane << QStringList{"-h"} << 0 << "--export-screenshots" << "";
        QTest::newRow("tolvane --version") << tolvane << QStringList{"--version"} << 0
                                           << QStringLiteral("Tolvane %1\n").arg(version()) << "";
        QTest::newRow("tolvane unknown option")
            << tolvane << QStringList{"--frobnicate"} << 2 << "" << "tolvane: Unknown option 'frobnicate'.";
        QTest::newRow("tolvane not a link") << tolvane << QStringList{"map"} << 2 << "" << "Usage: tolvane";
        QTest::newRow("widget --help") << widget << QStringList{"--help"} << 0 << "Usage: tolvane-widget" << "";
        QTest::newRow("widget --version") << widget << QStringList{"--version"} << 0
                                          << QStringLiteral("tolvane-widget %1\n").arg(version()) << "";
        QTest::newRow("widget unknown option")
            << widget << QStringList{"--frobnicate"} << 2 << "" << "Usage: tolvane-widget";
    }
    void childProcess()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, stdoutHas);
        QFETCH(QString, stderrHas);

        QTemporaryDir runtime;
        QVERIFY(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        SingleInstance running(runtime.path());
        QCOMPARE(running.start(), SingleInstance::Role::primary);
        QStringList received;
        connect(&running, &SingleInstance::messageReceived, this,
                [&received](const QString &message) { received.append(message); });

        const Run run = runProgram(program, arguments, runtime.path());
        QCOMPARE(run.status, status);
        if (stdoutHas.isEmpty())
            QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        else
            QVERIFY2(run.out.contains(stdoutHas), qPrintable(run.out));
        if (stderrHas.isEmpty())
            QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        else
            QVERIFY2(run.err.contains(stderrHas), qPrintable(run.err));
        // An error shows the usage after the reason.
        if (status == 2)
            QVERIFY(run.err.indexOf(QStringLiteral("Usage:")) > 0);
        QTest::qWait(100);
        QVERIFY2(received.isEmpty(), qPrintable(received.join(u' ')));
    }

    // A link still goes to the running Tolvane, which takes it; the launch ends at once.
    void linkGoesToTheRunningInstance()
    {
        QTemporaryDir runtime;
        QVERIFY(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        SingleInstance running(runtime.path());
        QCOMPARE(running.start(), SingleInstance::Role::primary);
        QStringList received;
        connect(&running, &SingleInstance::messageReceived, this,
                [&received](const QString &message) { received.append(message); });
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess launch;
        launch.setProcessEnvironment(environment);
        launch.start(TOLVANE_PROGRAM, {"tolvane://map?from=widget"});
        // The running side answers from this event loop.
        QTRY_VERIFY_WITH_TIMEOUT(launch.state() == QProcess::NotRunning, 20000);
        QCOMPARE(launch.exitStatus(), QProcess::NormalExit);
        QCOMPARE(launch.exitCode(), 0);
        QTRY_COMPARE(received, QStringList{"tolvane://map?from=widget"});
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
