#include "platform/storage/FileWriteQueue.h"

#include "platform/storage/PrivateFiles.h"

#include <QCoreApplication>

namespace tolvane {

FileWriteQueue::FileWriteQueue() : m_queue(QStringLiteral("app.tolvane.Tolvane.files"))
{}

FileWriteQueue::~FileWriteQueue()
{
    flush();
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
    m_queue.async([path = std::move(path), bytes = std::move(bytes), done = std::move(done), sync] {
        const std::expected<void, int> result = writePrivateFileAtomically(path, bytes, sync);
        if (done)
            done(result);
    });
}

void FileWriteQueue::run(std::function<void()> work)
{
    m_queue.async(std::move(work));
}

void FileWriteQueue::flush()
{
    m_queue.waitUntilIdle();
}

} // namespace tolvane
