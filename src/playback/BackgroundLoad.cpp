#include "playback/BackgroundLoad.h"

#include <QMetaObject>

namespace brisola {

void BackgroundLoad::start(Job job)
{
    cancel();
    const uint64_t generation = ++m_generation;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_cancelled = cancelled;
    m_pending = true;
    m_thread = std::thread([this, generation, cancelled, job = std::move(job)] {
        std::function<void()> then = job(*cancelled);
        if (cancelled->load() || !then)
            return;
        // The receiver outlives this thread (its loader joins it), and a posted call to a
        // receiver that is gone is dropped by Qt.
        QMetaObject::invokeMethod(
            m_receiver,
            [this, generation, cancelled, then = std::move(then)] {
                if (cancelled->load() || generation != m_generation)
                    return;
                m_pending = false;
                then();
            },
            Qt::QueuedConnection);
    });
}

void BackgroundLoad::cancel()
{
    if (m_cancelled)
        m_cancelled->store(true);
    if (m_thread.joinable())
        m_thread.join();
    m_pending = false;
}

} // namespace brisola
