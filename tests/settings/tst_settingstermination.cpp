#include "platform/storage/UserDefaults.h"
#include "platform/system/RunEnvironment.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// A process that ends 0.1 s after assigning settings, told by a signal or quitting by itself, still
// writes them: the user defaults, the secret store and the export file. The program runs in a private session
// bus with its own unlocked keyring and its own folders, so no real keyring or settings are touched.
class SettingsTerminationTest : public QObject {
    Q_OBJECT
private slots:
    void pendingWritesSurviveTheSignal_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("quit") << 0; // the program quits by itself 0.1 s later
    }
    void pendingWritesSurviveTheSignal()
    {
        QFETCH(int, signalNumber);
        const QString busRunner = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
        const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (busRunner.isEmpty() || keyring.isEmpty())
            QSKIP("needs dbus-run-session and gnome-keyring-daemon (scripts/setup installs them)");

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const char *sub : {"config", "data", "runtime", "container"})
            QVERIFY(QDir(dir.path()).mkpath(QString::fromLatin1(sub)));
        QFile::setPermissions(dir.path() + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        const QString script = QStringLiteral(R"sh(
            eval "$(printf throwaway | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
            export GNOME_KEYRING_CONTROL
            if [ "$SIGNAL" = 0 ]; then
                "$HELPER" quit > "$SCRATCH/out"
                echo "status=$?"
            else
                "$HELPER" write > "$SCRATCH/out" &
                pid=$!
                i=0
                while ! grep -q ready "$SCRATCH/out" 2>/dev/null; do
                    i=$((i+1))
                    if [ $i -gt 1200 ]; then echo "the helper never said ready"; exit 1; fi
                    sleep 0.05
                done
                sleep 0.1
                kill -"$SIGNAL" $pid
                wait $pid
                echo "status=$?"
            fi
            "$HELPER" read
        )sh");

        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without the test-run marker the program uses the real secret store of its private session.
        env.remove(QLatin1String(tolvane::RunEnvironment::kTestRunVariable));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
        env.insert(QStringLiteral("HELPER"), QStringLiteral(TERMINATION_HELPER));
        env.insert(QStringLiteral("SCRATCH"), dir.path());
        env.insert(QStringLiteral("SIGNAL"), QString::number(signalNumber));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path() + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("TOLVANE_CONTAINER_DIR"), dir.path() + QStringLiteral("/container"));
        process.setProcessEnvironment(env);
        process.start(busRunner, {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script});
        QVERIFY(process.waitForFinished(100000));
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        const QString errors = QString::fromUtf8(process.readAllStandardError());

        // Ended by the signal itself (or by quitting), after the flush.
        const int status = signalNumber == 0 ? 0 : 128 + signalNumber;
        QVERIFY2(output.contains(QStringLiteral("status=%1\n").arg(status)), qPrintable(output + errors));
        QVERIFY2(output.contains(QStringLiteral("homeAddress=221 Quiet Lane\n")),
                 qPrintable(output + errors));
        QVERIFY2(output.contains(QStringLiteral("moodYellowRatio=1.3\n")), qPrintable(output + errors));
        const tolvane::UserDefaults written(dir.path() +
                                            QStringLiteral("/config/app.tolvane.Tolvane/defaults.plist"));
        QCOMPARE(written.object(QStringLiteral("moodYellowRatio")), QVariant(1.3));
        QVERIFY(QFile::exists(dir.path() + QStringLiteral("/container/settings-export.plist")));
    }
};

QTEST_GUILESS_MAIN(SettingsTerminationTest)
#include "tst_settingstermination.moc"
