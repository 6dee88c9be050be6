#include "app/CommandLine.h"
#include "app/SingleInstance.h"
#include "platform/system/BundleInfo.h"

#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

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

    // The export's options in every form the parser takes and in any order: whether it is an
    // export, the folder named (empty: none), the widget images' folder, the links.
    void exportOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("folder"); // "<none>" when no export
        QTest::addColumn<QString>("widgets"); // "<none>" when not named
        using A = CommandLine::Action;
        const QString none = QStringLiteral("<none>");
        QTest::newRow("folder after the flag") << QStringList{"--export-screenshots", "out"} << int(A::run) << "out" << none;
        QTest::newRow("folder joined") << QStringList{"--export-screenshots=out"} << int(A::run) << "out" << none;
        QTest::newRow("one dash") << QStringList{"-export-screenshots", "out"} << int(A::run) << "out" << none;
        QTest::newRow("one dash, joined") << QStringList{"-export-screenshots=out"} << int(A::run) << "out" << none;
        QTest::newRow("flag last: no folder") << QStringList{"--export-screenshots"} << int(A::run) << "" << none;
        QTest::newRow("flag before another option: no folder")
            << QStringList{"--export-screenshots", "--widget-shots", "w"} << int(A::run) << "" << "w";
        QTest::newRow("widget shots first")
            << QStringList{"--widget-shots", "w", "--export-screenshots", "out"} << int(A::run) << "out" << "w";
        QTest::newRow("both joined, widget shots first")
            << QStringList{"--widget-shots=w", "--export-screenshots=out"} << int(A::run) << "out" << "w";
        QTest::newRow("joined and separate")
            << QStringList{"--export-screenshots=out", "--widget-shots", "w"} << int(A::run) << "out" << "w";
        QTest::newRow("first of two")
            << QStringList{"--export-screenshots", "a", "--export-screenshots", "b", "--widget-shots", "w1",
                           "--widget-shots", "w2"}
            << int(A::run) << "a" << "w1";
        QTest::newRow("folder that looks like a link")
            << QStringList{"--export-screenshots", "out:dir"} << int(A::run) << "out:dir" << none;
        QTest::newRow("empty joined folder") << QStringList{"--export-screenshots="} << int(A::error) << none << none;
        QTest::newRow("empty widget folder")
            << QStringList{"--export-screenshots", "--widget-shots="} << int(A::error) << none << none;
        QTest::newRow("widget shots without the export")
            << QStringList{"--widget-shots", "w"} << int(A::error) << none << none;
        QTest::newRow("widget shots last") << QStringList{"--export-screenshots", "out", "--widget-shots"}
                                           << int(A::error) << none << none;
        QTest::newRow("unknown option beside the export")
            << QStringList{"--export-screenshots", "out", "--frobnicate"} << int(A::error) << none << none;
        QTest::newRow("letter case") << QStringList{"--Export-Screenshots", "out"} << int(A::error) << none << none;
    }
    void exportOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QString, folder);
        QFETCH(QString, widgets);
        const CommandLine line = CommandLine::parse(arguments);
        QCOMPARE(int(line.action), action);
        QCOMPARE(line.exportFolder.value_or(QStringLiteral("<none>")), folder);
        QCOMPARE(line.widgetShotsFolder.value_or(QStringLiteral("<none>")), widgets);
    }

    // The program started as a user types it: how it ends, where the pictures went, and that no
    // full program started (nothing of a profile written). Refused folders end with 2 and a reason.
    void exportRuns_data()
    {
        // "DIR", "W", "FILE" stand for scratch paths; "LINK" names no folder and plants a link at the
        // working folder's name.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("picturesIn"); // "DIR", "DIR/new/sub", "TMP" or empty for none
        QTest::addColumn<bool>("frames");
        QTest::addColumn<QString>("stderrHas");
        QTest::newRow("folder after the flag") << QStringList{"--export-screenshots", "DIR"} << 0 << "DIR" << false << "";
        QTest::newRow("joined, widget shots after")
            << QStringList{"--export-screenshots=DIR", "--widget-shots=W"} << 0 << "DIR" << true << "";
        QTest::newRow("widget shots first, one dash, folder made")
            << QStringList{"--widget-shots", "W", "-export-screenshots", "DIR/new/sub"} << 0 << "DIR/new/sub"
            << true << "";
        QTest::newRow("no folder: the working folder")
            << QStringList{"--export-screenshots"} << 0 << "TMP" << false << "";
        QTest::newRow("a file stands there")
            << QStringList{"--export-screenshots", "FILE"} << 2 << "" << false << "not a folder";
        QTest::newRow("cannot be made") << QStringList{"--export-screenshots=FILE/sub"} << 2 << "" << false
                                        << "cannot be made";
        QTest::newRow("empty folder") << QStringList{"--export-screenshots="} << 2 << "" << false << "names no folder";
        QTest::newRow("unknown option") << QStringList{"--export-screenshots", "DIR", "--nope"} << 2 << "" << false
                                        << "Unknown option 'nope'";
        // Someone planted a link (to DIR) at the working folder's name: refused, nothing drawn
        // anywhere, and the run fails as a refused named folder does.
        QTest::newRow("link at the working folder") << QStringList{"--export-screenshots", "LINK"} << 2 << ""
                                                    << false << "a symbolic link stands there";
    }
    void exportRuns()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, picturesIn);
        QFETCH(bool, frames);
        QFETCH(QString, stderrHas);

        QTemporaryDir scratch;
        const QDir dir(scratch.path());
        for (const char *sub : {"runtime", "config", "data", "cache", "tmp", "DIR", "W"})
            QVERIFY(dir.mkpath(sub));
        QVERIFY(QFile::setPermissions(dir.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QFile file(dir.filePath("FILE"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QImage widget(QSize(200, 200), QImage::Format_ARGB32);
        widget.fill(Qt::darkCyan);
        QVERIFY(widget.save(dir.filePath("W/live-small-light.png")));
        const QString working = dir.filePath(QStringLiteral("tmp/tolvane-screenshots-%1").arg(::geteuid()));
        if (arguments.contains(QStringLiteral("LINK"))) {
            arguments.removeAll(QStringLiteral("LINK"));
            QVERIFY(QFile::link(dir.filePath("DIR"), working));
        }
        QStringList line;
        for (QString argument : arguments) {
            for (const char *name : {"DIR", "FILE", "W"})
                argument.replace(QRegularExpression(QStringLiteral("(^|=)%1").arg(QLatin1String(name))),
                                 QStringLiteral("\\1") + dir.filePath(QLatin1String(name)));
            line.append(argument);
        }

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
        environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        environment.insert("XDG_DATA_HOME", dir.filePath("data"));
        environment.insert("XDG_CACHE_HOME", dir.filePath("cache"));
        environment.insert("TMPDIR", dir.filePath("tmp"));
        environment.remove("TOLVANE_CONTAINER_DIR");
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(scratch.path());
        program.start(TOLVANE_PROGRAM, line);
        QVERIFY(program.waitForFinished(120000));
        const QString err = QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == status, qPrintable(err));
        if (!stderrHas.isEmpty())
            QVERIFY2(err.contains(stderrHas), qPrintable(err));

        // Where the pictures went, and nowhere else.
        const QString expectedFolder = picturesIn == QLatin1String("TMP") ? working
                                       : picturesIn.isEmpty()             ? QString()
                                                                          : dir.filePath(picturesIn);
        for (const QString &candidate : {dir.filePath("DIR"), dir.filePath("DIR/new/sub"), working}) {
            const QStringList files = QDir(candidate).entryList(QDir::Files);
            if (candidate == expectedFolder) {
                QVERIFY2(files.contains("green-light.png") && files.contains("map-window-dark.png"),
                         qPrintable(candidate));
                QCOMPARE(files.contains("appstore-04-window.png"), frames);
                QCOMPARE(files.contains("live-small-light.png"), frames);
            } else {
                QVERIFY2(files.isEmpty(), qPrintable(candidate + ": " + files.join(u' ')));
            }
        }
        // No full program: nothing of the profile written.
        for (const char *profile : {"config", "data"}) {
            QDirIterator files(dir.filePath(profile), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            QVERIFY2(!files.hasNext(), qPrintable(files.hasNext() ? files.next() : QString()));
        }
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
