#include "platform/storage/FileWriteQueue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace tolvane;

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace

class FileWriteQueueTest : public QObject {
    Q_OBJECT
private slots:
    // What one turn of the event loop asks for reaches the worker as one piece when the turn ends:
    // before that nothing is on disk; afterwards every file holds what was asked last, the writes
    // ran in the order asked, all on the one worker thread.
    void aTurnsWritesLandTogetherInOrder()
    {
        QTemporaryDir dir;
        FileWriteQueue queue;
        const QString snapshot = dir.filePath("current.json");
        const QString stamp = dir.filePath("widget.reload");
        QStringList order;
        QSet<std::thread::id> threads;
        std::mutex mutex;
        const auto note = [&](const QString &what) {
            return [&, what](std::expected<void, int> result) {
                std::lock_guard lock(mutex);
                order.append(what + (result ? QString() : QStringLiteral(" failed")));
                threads.insert(std::this_thread::get_id());
            };
        };
        queue.write(snapshot, "first", note("snapshot 1"));
        queue.write(snapshot, "second", note("snapshot 2"));
        queue.write(stamp, "token", note("stamp"), FileSync::unsynced);
        queue.run([&] {
            std::lock_guard lock(mutex);
            order.append(QStringLiteral("run sees ") + QString::fromLatin1(contents(snapshot)));
            threads.insert(std::this_thread::get_id());
        });
        QVERIFY(!QFile::exists(snapshot));
        QVERIFY(!QFile::exists(stamp));

        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                std::lock_guard lock(mutex);
                return order.size() == 4;
            }(),
            30000);
        QCOMPARE(order, (QStringList{"snapshot 1", "snapshot 2", "stamp", "run sees second"}));
        QCOMPARE(threads.size(), 1);
        QVERIFY(!threads.contains(std::this_thread::get_id()));
        QCOMPARE(contents(snapshot), QByteArray("second"));
        QCOMPARE(contents(stamp), QByteArray("token"));
        // Nothing left beside them: each write replaced its file whole.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // A flush hands over what the turn has gathered and waits for it, with or without a turn of the
    // loop, from the application's thread or another: a program that quits right after a refresh
    // loses nothing.
    void flushWritesWhatWasAskedWithoutATurn_data()
    {
        QTest::addColumn<bool>("fromAnotherThread");
        QTest::newRow("application thread") << false;
        QTest::newRow("another thread") << true;
    }
    void flushWritesWhatWasAskedWithoutATurn()
    {
        QFETCH(bool, fromAnotherThread);
        QTemporaryDir dir;
        FileWriteQueue queue;
        const QString path = dir.filePath("current.json");
        const auto ask = [&] {
            for (int i = 1; i <= 5; ++i)
                queue.write(path, QByteArray::number(i));
            queue.flush();
        };
        if (fromAnotherThread)
            std::thread(ask).join();
        else
            ask();
        QCOMPARE(contents(path), QByteArray("5"));
    }

    // A queue that goes while writes are gathered (a program's end) writes them first, and no
    // hand-over reaches it afterwards.
    void aQueueThatGoesWritesWhatItHeld()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("current.json");
        {
            FileWriteQueue queue;
            queue.write(path, "kept");
        }
        QCOMPARE(contents(path), QByteArray("kept"));
        // The hand-over posted for the queue that went finds nothing to reach.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(contents(path), QByteArray("kept"));
    }
};

QTEST_GUILESS_MAIN(FileWriteQueueTest)
#include "tst_filewritequeue.moc"
