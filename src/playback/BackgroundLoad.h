#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace brisola {

// Runs one decoding job at a time on a thread of its own, so a long file never holds the main
// thread. What the job returns runs on the receiver's thread, unless the job was cancelled or
// replaced first. A new start, cancel() and the destructor stop the running job and wait for it;
// jobs poll their flag often, so that wait is short.
class BackgroundLoad {
public:
    using Job = std::function<std::function<void()>(const std::atomic<bool> &cancelled)>;

    explicit BackgroundLoad(QObject *receiver) : m_receiver(receiver) {}
    ~BackgroundLoad() { cancel(); }
    BackgroundLoad(const BackgroundLoad &) = delete;
    BackgroundLoad &operator=(const BackgroundLoad &) = delete;

    void start(Job job);
    void cancel();
    // Main thread: a job was started and its result has not run yet.
    bool isPending() const { return m_pending; }

private:
    QObject *m_receiver;
    std::thread m_thread;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
    uint64_t m_generation = 0;
    bool m_pending = false;
};

} // namespace brisola
