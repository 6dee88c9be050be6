/*
 * Checks how widget reload requests travel through files: the center puts a fresh token into a
 * stamp file named after the widget kind, and the watcher turns a replaced stamp into a signal.
 * Writes go through the shared FileWriteQueue, so a test flushes the queue before it looks at the
 * folder, or waits for the signal instead.
 */
#include "model/CommuteWidgetKind.h"
#include "platform/storage/WidgetReloadWatcher.h"
#include "platform/storage/FileWriteQueue.h"
#include "platform/storage/WidgetCenter.h"

#include <QDirIterator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

using namespace tolvane;

class WidgetCenterTest : public QObject {
    Q_OBJECT
private slots:
    // Two requests in a row must leave two different tokens, otherwise a reader that compares
    // contents could miss the second.
    void stampIsReplacedWithANewToken()
    {
        QTemporaryDir container;
        StampFileWidgetCenter center(container.path());
        const QString kind = QString::fromLatin1(kCommuteWidgetKind);
        const QString stamp = container.filePath(widgetReloadStampFileName(kind));
        QCOMPARE(QFileInfo(stamp).fileName(), "TolvaneCommuteWidget.reload");

        center.reloadTimelines(kind);
        FileWriteQueue::shared().flush();
        QFile first(stamp);
        QVERIFY(first.open(QIODevice::ReadOnly));
        const QByteArray firstToken = first.readAll();
        QVERIFY(!firstToken.isEmpty());
        QCOMPARE(QFileInfo(stamp).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                   QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());

        center.reloadTimelines(kind);
        FileWriteQueue::shared().flush();
        // The file open before the request still holds the old token: it was replaced, not rewritten.
        QCOMPARE(first.readAll(), QByteArray());
        // The handle still refers to the file it opened. Had the stamp been rewritten in place,
        // the new token would appear here.
        first.seek(0);
        QCOMPARE(first.readAll(), firstToken);
        QFile second(stamp);
        QVERIFY(second.open(QIODevice::ReadOnly));
        QVERIFY(second.readAll() != firstToken);
        // The listing also proves that replacing the stamp leaves no temporary file behind.
        QCOMPARE(QDir(container.path()).entryList(QDir::Files), QStringList{"TolvaneCommuteWidget.reload"});
    }

    void withoutContainerNothingIsWritten()
    {
        // Wherever a stamp could land instead: the working folder, the user's data folder, the
        // container the environment names.
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString data = scratch.filePath(QStringLiteral("data"));
        const QString named = scratch.filePath(QStringLiteral("container"));
        QVERIFY(QDir().mkpath(data) && QDir().mkpath(named));
        const QString workingFolder = QDir::currentPath();
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        const QByteArray containerVariable = qgetenv("TOLVANE_CONTAINER_DIR");
        // The guard also runs when a check fails and returns early. It is declared after the
        // scratch folder and so runs first, which moves the working folder out before that folder
        // is deleted.
        const auto restore = qScopeGuard([&] {
            QDir::setCurrent(workingFolder);
            qputenv("XDG_DATA_HOME", dataHome);
            if (containerVariable.isNull())
                qunsetenv("TOLVANE_CONTAINER_DIR");
            else
                qputenv("TOLVANE_CONTAINER_DIR", containerVariable);
        });
        QVERIFY(QDir::setCurrent(scratch.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        qputenv("TOLVANE_CONTAINER_DIR", QFile::encodeName(named));

        StampFileWidgetCenter center(std::nullopt);
        center.reloadTimelines(QString::fromLatin1(kCommuteWidgetKind));
        FileWriteQueue::shared().flush();
        QStringList written;
        // Hidden files and subfolders are included, so a stamp under any of the redirected
        // locations is found.
        QDirIterator entries(scratch.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (entries.hasNext())
            written << entries.next();
        QVERIFY2(written.isEmpty(), qPrintable(written.join(u' ')));
        // Nor is there anything to read.
        const auto placements = center.currentConfigurations();
        // Having no container is an answer, an empty list, and not a failed query.
        QVERIFY(placements.has_value());
        QVERIFY(placements->isEmpty());
    }

    void watcherReportsEachRequestOfItsKinds()
    {
        QTemporaryDir container;
        const QString kind = QString::fromLatin1(kCommuteWidgetKind);
        StampFileWidgetCenter center(container.path());
        center.reloadTimelines(kind); // from before the watcher started: not reported
        // The flush puts the old stamp on disk before the watcher exists. A request still in the
        // queue could be reported as new.
        FileWriteQueue::shared().flush();

        WidgetReloadWatcher watcher(container.path(), {kind});
        QSignalSpy spy(&watcher, &WidgetReloadWatcher::reloadRequested);
        center.reloadTimelines(kind);
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, 10000);
        QCOMPARE(spy.at(0).at(0).toString(), kind);

        // Other files in the folder and stamps of other kinds are no request.
        QFile other(container.filePath("current.json"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("{}");
        other.close();
        center.reloadTimelines(QStringLiteral("OtherWidget"));
        center.reloadTimelines(kind);
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 2, 10000);
        // The wait gives a wrong third report time to arrive, since the comparison above is
        // satisfied as soon as the second one is in.
        QTest::qWait(50);
        QCOMPARE(spy.size(), 2);
    }
};

// The watcher test relies on the event loop that comes with the QCoreApplication created here.
QTEST_GUILESS_MAIN(WidgetCenterTest)
#include "tst_widgetcenter.moc"
