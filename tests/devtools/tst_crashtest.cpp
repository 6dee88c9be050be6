// The crash-test buttons: what each logs and the signal it ends with, and, in a child program, that a
// click ends the process after its log line, leaves the crash marker, and that the next start sends
// the report once.
#include "platform/storage/CrashMarker.h"
#include "support/LocalHttpServer.h"
#include "ui/devtools/CrashTestSection.h"
#include "ui/devtools/DeveloperPanePresenter.h"
#include "ui/forms/FormLabel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace tolvane;
using tolvane::test::LocalHttpServer;

namespace {

// The crash reports among everything the host received.
QList<QJsonObject> crashReports(const LocalHttpServer &server)
{
    // Each request can carry several events in its "batch" array, and events of other names are
    // passed over. A body that is not JSON of that shape reads as an empty array and adds nothing.
    QList<QJsonObject> reports;
    for (const LocalHttpServer::Request &request : server.requests()) {
        for (const QJsonValue &event :
             QJsonDocument::fromJson(request.body).object().value("batch").toArray()) {
            if (event.toObject().value("event").toString() == QLatin1String("$exception"))
                reports.append(event.toObject().value("properties").toObject());
        }
    }
    return reports;
}

// How one run of the probe ended. After a normal end the code is the probe's own exit code; after
// a crash it is the number of the signal, which is what the crash test compares. The starting -1
// matches neither.
struct ProbeRun {
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = -1;
    QByteArray errors;
};

// Runs the probe to its end and collects its outcome. A probe that hangs is killed after 20
// seconds and then reports a crash by the kill signal, which is neither a clean exit nor one of
// the two signals the tests expect.
ProbeRun runProbe(const QStringList &arguments)
{
    QProcess probe;
    probe.start(QStringLiteral(TOLVANE_CRASHTEST_PROBE), arguments);
    // The event loop keeps turning meanwhile: the analytics host lives in this process.
    if (!QTest::qWaitFor([&probe] { return probe.state() == QProcess::NotRunning; }, 20000)) {
        probe.kill();
        probe.waitForFinished();
    }
    ProbeRun run;
    run.status = probe.exitStatus();
    run.code = probe.exitCode();
    run.errors = probe.readAllStandardError();
    return run;
}

} // namespace

// Lets the kind be a column type in the test tables.
Q_DECLARE_METATYPE(CrashTestKind)

class CrashTestTest : public QObject {
    Q_OBJECT

private slots:
    void kinds_data()
    {
        QTest::addColumn<CrashTestKind>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<int>("signal");
        QTest::newRow("trap") << CrashTestKind::trap << "Runtime trap"
                              << "developer crash test: runtime trap" << SIGILL;
        QTest::newRow("bad access") << CrashTestKind::badAccess << "Bad access"
                                    << "developer crash test: bad access" << SIGSEGV;
    }

    void kinds()
    {
        QFETCH(CrashTestKind, kind);
        QFETCH(QString, title);
        QFETCH(QString, logLine);
        QFETCH(int, signal);
        QCOMPARE(crashTestTitle(kind), title);
        QCOMPARE(crashTestLogMessage(kind), logLine);
        QCOMPARE(crashTestSignal(kind), signal);
    }

    void sectionButtonsCrashTheirKind()
    {
        QList<CrashTestKind> crashed;
        // The handler stands in for the crash, so the clicks only record their kind here. The
        // probe builds the section without one, and there a click ends the process.
        CrashTestSection section([&crashed](CrashTestKind kind) { crashed.append(kind); });
        QCOMPARE(section.title(), QStringLiteral("Crash test"));
        QCOMPARE(section.footer(), DeveloperText::crashTestFooter);
        for (const CrashTestKind kind : crashTestKinds()) {
            QPushButton *button = section.button(kind);
            QVERIFY(button);
            QCOMPARE(button->text(), crashTestTitle(kind));
            QCOMPARE(button->accessibleName(), crashTestTitle(kind));
            QCOMPARE(button->focusPolicy(), Qt::StrongFocus);
            button->click();
        }
        // Each click has called its handler exactly once and before returning, in the order of the
        // kinds.
        QCOMPARE(crashed, crashTestKinds());
    }

    void crashLeavesMarkerSentOnceAtNextStart_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("signalName");
        QTest::newRow("trap") << "trap" << crashTestLogMessage(CrashTestKind::trap) << SIGILL << "SIGILL";
        QTest::newRow("bad access") << "bad-access" << crashTestLogMessage(CrashTestKind::badAccess)
                                    << SIGSEGV << "SIGSEGV";
    }

    void crashLeavesMarkerSentOnceAtNextStart()
    {
        QFETCH(QString, argument);
        QFETCH(QString, logLine);
        QFETCH(int, signal);
        QFETCH(QString, signalName);

        QTemporaryDir folder;
        const QString marker = folder.filePath(QStringLiteral("crash-marker"));
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setRoute(QStringLiteral("/batch"), LocalHttpServer::Response::json("{\"status\":1}"));
        // The probes are given only the root address; the reports arrive under the "/batch" route
        // set above.
        const QString host = server.url(QStringLiteral("/")).toString();

        const ProbeRun crash = runProbe({marker, host, QStringLiteral("crash"), argument});
        QCOMPARE(crash.status, QProcess::CrashExit);
        QCOMPARE(crash.code, signal);
        // The line was logged (at warning level, in the lifecycle category) before the end.
        const qsizetype logged = crash.errors.indexOf(logLine.toUtf8());
        QVERIFY2(logged >= 0, crash.errors.constData());
        QVERIFY(crash.errors.contains("lifecycle"));
        // Only the trap writes a fatal-error line of its own, and it has to come after the log
        // line. The bad access has no such text to look for.
        if (signal == SIGILL)
            QVERIFY(crash.errors.indexOf("Fatal error: developer crash test") > logged);
        // Read before the next start, because that start takes the marker away.
        const std::optional<CrashMarker::Report> report = CrashMarker::read(marker);
        QVERIFY(report);
        QCOMPARE(report->signal, signal);
        // The dying process sends no crash report itself; the marker is all it leaves behind.
        QCOMPARE(crashReports(server).size(), 0);

        // The next start sends the report and removes the marker; the start after it sends none.
        const ProbeRun next = runProbe({marker, host, QStringLiteral("start")});
        QCOMPARE(next.status, QProcess::NormalExit);
        // The probe returns 0 only once its event queue is empty, and 5 if events are still
        // waiting after five seconds.
        QCOMPARE(next.code, 0);
        QVERIFY(!QFile::exists(marker));
        QList<QJsonObject> reports = crashReports(server);
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports[0].value("$exception_code").toInt(), signal);
        QCOMPARE(reports[0].value("$exception_message").toString(), signalName);
        QCOMPARE(reports[0].value("$exception_level").toString(), QStringLiteral("fatal"));

        const ProbeRun later = runProbe({marker, host, QStringLiteral("start")});
        QCOMPARE(later.code, 0);
        // The server keeps the requests of all runs, so a total still at 1 means this start added
        // no report. Its exit code of 0 rules out one left in the queue.
        QCOMPARE(crashReports(server).size(), 1);
    }
};

QTEST_MAIN(CrashTestTest)
#include "tst_crashtest.moc"
