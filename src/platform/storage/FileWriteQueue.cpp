#include "platform/storage/FileWriteQueue.h"

#include "platform/storage/PrivateFiles.h"

#include <QCoreApplication>

namespace tolvane {

FileWriteQueue::FileWriteQueue() : m_queue(QStringLiteral("app.tolvane.Tolvane.files"))
{}

FileWriteQueue::~FileWriteQueue()
{
    flush();
    // No hand-over may reach a queue that is gone.
    m_turnEnd.reset();
}

FileWriteQueue &FileWriteQueue::shared()
{
    static FileWriteQueue queue;
    static const bool hooked = [] {
        // Finish what is pending while the rest of the program (its log above all) is still whole;
        // the queue's own destructor is the last resort.
        if (QCoreApplication::instance())
            qAddPostRoutine([] { FileWriteQueue::shared().flush(); });
        return true;
    }();
    Q_UNUSED(hooked);
    return queue;
}

void FileWriteQueue::write(QString path, QByteArray bytes, Completion done, FileSync sync)
{
    enqueue([path = std::move(path), bytes = std::move(bytes), done = std::move(done), sync] {
        const std::expected<void, int> result = writePrivateFileAtomically(path, bytes, sync);
        if (done)
            done(result);
    });
}

void FileWriteQueue::run(std::function<void()> work)
{
    enqueue(std::move(work));
}

void FileWriteQueue::enqueue(std::function<void()> work)
{
    QCoreApplication *application = QCoreApplication::instance();
    std::lock_guard lock(m_batchMutex);
    if (!application) {
        // No event loop whose turn could end: the worker takes it at once.
        handOverLocked();
        m_queue.async(std::move(work));
        return;
    }
    m_batch.push_back(std::move(work));
    if (m_batch.size() >= kMostGathered) {
        // A caller that writes on and on without letting the loop turn: the worker need not wait
        // for the turn's end.
        handOverLocked();
        return;
    }
    if (m_batch.size() > 1)
        return;
    if (!m_turnEnd) {
        m_turnEnd = std::make_unique<QObject>();
        if (m_turnEnd->thread() != application->thread())
            m_turnEnd->moveToThread(application->thread());
    }
    // Posted: it runs once the application thread's loop has finished what it is doing now.
    QMetaObject::invokeMethod(m_turnEnd.get(), [this] { handOver(); }, Qt::QueuedConnection);
}

void FileWriteQueue::handOver()
{
    std::lock_guard lock(m_batchMutex);
    handOverLocked();
}

void FileWriteQueue::handOverLocked()
{
    // Queued while the batch is locked, so batches reach the worker in the order they were gathered.
    if (m_batch.empty())
        return;
    std::vector<std::function<void()>> batch;
    batch.swap(m_batch);
    m_queue.async([batch = std::move(batch)] {
        for (const std::function<void()> &piece : batch)
            piece();
    });
}

void FileWriteQueue::flush()
{
    handOver();
    m_queue.waitUntilIdle();
}

} // namespace tolvane
