#pragma once

#include "platform/async/SerialQueue.h"
#include "platform/storage/PrivateFiles.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tolvane {

// Replaces files atomically (as writePrivateFileAtomically does) on one worker thread, one after
// another in the order they were asked for, so the caller never waits for the disk and a file
// written after another never lands before it. While the application's event loop runs, the work
// asked for during one turn of it is handed to the worker as one piece when the turn ends: a
// refresh's files wake the worker once, not once each. Pending writes are finished before the
// program ends: when the application object goes, and at the latest when the queue does.
class FileWriteQueue {
public:
    // The result of one write: nothing, or the QFileDevice::FileError code of the failing step.
    using Completion = std::function<void(std::expected<void, int> result)>;

    FileWriteQueue();
    ~FileWriteQueue();
    FileWriteQueue(const FileWriteQueue &) = delete;
    FileWriteQueue &operator=(const FileWriteQueue &) = delete;

    // The queue every writer of the shared container uses, so their files land in call order.
    static FileWriteQueue &shared();

    // Queues the replacement of `path` by `bytes` and returns at once. `done` runs on the worker
    // thread after the write. An unsynced write does not wait for the disk (see FileSync).
    void write(QString path, QByteArray bytes, Completion done = {}, FileSync sync = FileSync::synced);

    // Queues other work that ends in a file (preparing its bytes, then writing them) in the same order.
    void run(std::function<void()> work);

    // Waits until every write queued so far has finished.
    void flush();

private:
    // Pieces gathered in one turn at most before they go to the worker regardless.
    static constexpr size_t kMostGathered = 8;

    void enqueue(std::function<void()> work);
    void handOver();
    void handOverLocked();

    std::mutex m_batchMutex;
    std::vector<std::function<void()>> m_batch;
    // Receives the hand-over at the end of the application thread's turn; gone with the queue.
    std::unique_ptr<QObject> m_turnEnd;
    SerialQueue m_queue;
};

} // namespace tolvane
