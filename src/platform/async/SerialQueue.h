#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tolvane {

// One worker thread that runs submitted work one piece after another, in submission order.
// Destroying the queue runs what is still queued, then stops the thread.
class SerialQueue {
public:
    explicit SerialQueue(QString label);
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    QString label() const { return m_label; }

    // Queues `work` and returns at once.
    void async(std::function<void()> work);

    // Runs `work` on the worker after everything queued before it and waits until it has run.
    // Called from the worker itself it runs `work` at once (waiting would never end).
    void sync(const std::function<void()> &work);

    // Waits until everything queued so far has run.
    void waitUntilIdle()
    {
        sync([] {});
    }

    bool isWorkerThread() const { return std::this_thread::get_id() == m_worker.get_id(); }

private:
    void run();

    QString m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_work;
    bool m_stopping = false;
    std::thread m_worker;
};

} // namespace tolvane
