// The widget program on a private Xvfb display next to the main program in developer mode, as a new
// user would start them: the widget comes up before the container exists, shows the drive time
// once the snapshot's reload stamp is written, and a click opens the traffic map in the main
// program. Label "xvfb" in CTest.
#include "model/CommuteHistoryCodec.h"
#include "model/CommuteWidgetKind.h"
#include "model/WidgetPlacements.h"
#include "platform/storage/FileWriteQueue.h"
#include "platform/storage/UserDefaults.h"
#include "platform/storage/WidgetCenter.h"
#include "support/GallerySheet.h"
#include "support/LiveCommuteRecord.h"
#include "support/XvfbSession.h"
#include "support/XvfbTestMain.h"

#include <QApplication>
#include <QProcess>
#include <QSaveFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace tolvane;

namespace {

QImage screenShot(const QRect &area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(area);
}

// The pixels of `area` once two looks in a row agree (the other program draws in its own time), or
// the last look when they keep changing for a while (something moving).
QImage settledScreenShot(const QRect &area)
{
    QImage last = screenShot(area);
    for (int look = 0; look < 25; ++look) {
        QTest::qWait(200);
        const QImage now = screenShot(area);
        if (now == last)
            return now;
        last = now;
    }
    return last;
}

// The snapshot of a commute in progress, as the main program writes it.
QByteArray liveSnapshot(const QDateTime &now)
{
    return CommuteHistoryCodec::encode(test::liveCommuteSnapshot(now)).value_or(QByteArray());
}

} // namespace

class XvfbWidgetTest : public QObject {
    Q_OBJECT
private slots:
    void widgetNextToTheMainProgram()
    {
        // A fresh user: own settings, data and runtime folders; developer mode on, no addresses.
        QTemporaryDir home;
        for (const char *folder : {"config", "data", "cache", "runtime"})
            QVERIFY(QDir(home.path()).mkpath(folder));
        chmod(QFile::encodeName(home.filePath("runtime")).constData(), 0700);
        {
            UserDefaults defaults(home.filePath("config/app.tolvane.Tolvane/defaults.plist"));
            QVERIFY(defaults.set("developerModeEnabled", true));
        }
        const QString container = home.filePath("data/app.tolvane.Tolvane");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
        environment.insert("XDG_DATA_HOME", home.filePath("data"));
        environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
        environment.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
        environment.remove("TOLVANE_CONTAINER_DIR");
        // The widget looks its container up as outside a test run; the main program keeps its
        // secrets in memory (a keyring on this display's bus would wait on a password prompt).
        QProcessEnvironment widgetEnvironment = environment;
        widgetEnvironment.remove("TOLVANE_TEST_RUN");

        // The widget first, before the main program ever made the container.
        QVERIFY(!QFileInfo::exists(container));
        QProcess widget;
        widget.setProcessEnvironment(widgetEnvironment);
        widget.setProcessChannelMode(QProcess::ForwardedChannels);
        widget.start(TOLVANE_WIDGET_PROGRAM, {});
        QVERIFY(widget.waitForStarted());
        const std::optional<QString> widgetWindow = test::XvfbSession::windowWithTitle("Commute", 20000);
        QVERIFY(widgetWindow);
        // Dragged to the lower left corner.
        const QRect placed = test::XvfbSession::windowGeometry(*widgetWindow);
        QCOMPARE(placed.size(), QSize(364, 170));
        const QPoint grab = placed.topLeft() + QPoint(40, 40);
        const QPoint target(16, 1000 - 16 - 170);
        QCOMPARE(test::XvfbSession::run("xdotool",
                                        {"mousemove", QString::number(grab.x()), QString::number(grab.y()),
                                         "mousedown", "1", "mousemove", QString::number(grab.x() - 200),
                                         QString::number(grab.y() + 200), "mousemove",
                                         QString::number(target.x() + 40), QString::number(target.y() + 40),
                                         "mouseup", "1"}),
                 0);
        QTRY_COMPARE_WITH_TIMEOUT(test::XvfbSession::windowGeometry(*widgetWindow).topLeft(), target, 20000);
        const QRect area = test::XvfbSession::windowGeometry(*widgetWindow);
        const QImage waiting = settledScreenShot(area);

        QProcess app;
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(TOLVANE_PROGRAM, {});
        QVERIFY(app.waitForStarted());
        QVERIFY(test::XvfbSession::windowWithTitle("Settings", 20000)); // no addresses yet
        // Below ordinary windows, off the taskbar, and recorded for the main program's census.
        QString states;
        test::XvfbSession::run("xprop", {"-id", *widgetWindow, "_NET_WM_STATE"}, &states);
        QVERIFY2(states.contains("_NET_WM_STATE_BELOW"), qPrintable(states));
        QVERIFY2(states.contains("_NET_WM_STATE_SKIP_TASKBAR"), qPrintable(states));

        // A commute in progress: the snapshot replaced atomically, then the reload stamp.
        QVERIFY(QDir().mkpath(container));
        {
            QSaveFile file(QDir(container).filePath("current.json"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(liveSnapshot(QDateTime::currentDateTimeUtc()));
            QVERIFY(file.commit());
        }
        StampFileWidgetCenter(container).reloadTimelines(QString::fromLatin1(kCommuteWidgetKind));
        FileWriteQueue::shared().flush();
        QTRY_VERIFY_WITH_TIMEOUT(screenShot(area) != waiting, 20000);
        const QImage live = settledScreenShot(area);
        // The placement, made before there was a container, is recorded once it is there.
        QFile record(QDir(container).filePath("widgets.json"));
        QTRY_VERIFY_WITH_TIMEOUT(record.exists(), 20000);
        QVERIFY(record.open(QIODevice::ReadOnly));
        const QList<WidgetPlacement> placements = decodeWidgetPlacements(record.readAll()).value();
        QCOMPARE(placements.size(), 1);
        QCOMPARE(placements.first().family, "medium");
        QCOMPARE(placements.first().position, target);

        // A click on the widget: the main program opens its traffic map.
        QVERIFY(!test::XvfbSession::windowWithTitle("Traffic Map", 300));
        QVERIFY(test::XvfbSession::run("xdotool", {"mousemove", QString::number(area.center().x()),
                                                   QString::number(area.center().y()), "click", "1"}) == 0);
        QVERIFY(test::XvfbSession::windowWithTitle("Traffic Map", 15000));

        GallerySheet sheet(QStringLiteral("widget-xvfb"), 2);
        sheet.add(QStringLiteral("Before the main program's first snapshot"), waiting);
        sheet.add(QStringLiteral("After the reload stamp"), live);
        sheet.add(QStringLiteral("The display: widget, Settings, Traffic Map"),
                  QGuiApplication::primaryScreen()->grabWindow(0).toImage());
        QVERIFY(!sheet.write().isEmpty());

        app.terminate();
        widget.terminate();
        QVERIFY(app.waitForFinished(30000));
        QVERIFY(widget.waitForFinished(30000));
    }
};

int main(int argc, char **argv)
{
    return test::runOnXvfb<XvfbWidgetTest>(argc, argv, {.width = 1600, .height = 1000});
}

#include "tst_xvfbwidgetgallery.moc"
