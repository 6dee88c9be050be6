#include "model/CommuteWidgetKind.h"
#include "platform/storage/WidgetReloadWatcher.h"
#include "platform/storage/FileWriteQueue.h"
#include "platform/storage/WidgetCenter.h"

#include <QSignalSpy>
#include <QtTest>

using namespace tolvane;

class WidgetCenterTest : public QObject {
    Q_OBJECT
private slots:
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
        first.seek(0);
        QCOMPARE(first.readAll(), firstToken);
        QFile second(stamp);
        QVERIFY(second.open(QIODevice::ReadOnly));
        QVERIFY(second.readAll() != firstToken);
        QCOMPARE(QDir(container.path()).entryList(QDir::Files), QStringList{"TolvaneCommuteWidget.reload"});
    }

    void withoutContainerNothingIsWritten()
    {
        StampFileWidgetCenter center(std::nullopt);
        center.reloadTimelines(QStringLiteral("TolvaneCommuteWidget")); // must not crash or write anywhere
    }

    void watcherReportsEachRequestOfItsKinds()
    {
        QTemporaryDir container;
        const QString kind = QString::fromLatin1(kCommuteWidgetKind);
        StampFileWidgetCenter center(container.path());
        center.reloadTimelines(kind); // from before the watcher started: not reported
        FileWriteQueue::shared().flush();

        WidgetReloadWatcher watcher(container.path(), {kind});
        QSignalSpy spy(&watcher, &WidgetReloadWatcher::reloadRequested);
        center.reloadTimelines(kind);
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, 2000);
        QCOMPARE(spy.at(0).at(0).toString(), kind);

        // Other files in the folder and stamps of other kinds are no request.
        QFile other(container.filePath("current.json"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("{}");
        other.close();
        center.reloadTimelines(QStringLiteral("OtherWidget"));
        center.reloadTimelines(kind);
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 2, 2000);
        QTest::qWait(50);
        QCOMPARE(spy.size(), 2);
    }
};

QTEST_GUILESS_MAIN(WidgetCenterTest)
#include "tst_widgetcenter.moc"
