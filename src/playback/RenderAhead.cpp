/*
 * Keeps a ring of rendered stereo frames ahead of the device's thread. A thread of its own renders
 * whole quanta into the ring and sleeps on a semaphore, and read copies frames out and wakes it.
 * When the ring runs low, fill lets the reader render itself. Both sides share ever-growing
 * written and read counters, and an atomic flag lets only one side render at a time. start returns
 * only after the first fill, and stop joins the thread.
 */
#include "playback/RenderAhead.h"

#include "playback/AudioGraph.h"

#include <algorithm>
#include <bit>
#include <ctime>

#include <pthread.h>
#include <unistd.h>

namespace brisola {

namespace {
// Each read of the device's thread wakes the rendering thread; it also wakes this often by itself.
constexpr long kIdleWakeNanoseconds = 5'000'000;
} // namespace

RenderAhead::RenderAhead(Render render, int aheadFrames, int quantum)
    : m_render(std::move(render)), m_ahead(std::max(aheadFrames, quantum)), m_quantum(quantum)
{
    // The ring holds a power of two frames, so a counter masked by m_mask is its index. With 1200
    // ahead and 128 per quantum, 1328 rounds up to 2048 frames, or 4096 interleaved floats.
    const auto frames = std::bit_ceil(std::size_t(m_ahead + m_quantum));
    m_ring.assign(frames * 2, 0.0f);
    m_mask = frames - 1;
    m_deviceScratch.assign(std::size_t(m_quantum) * 2, 0.0f);
    sem_init(&m_wake, 0, 0);
    sem_init(&m_filled, 0, 0);
}

RenderAhead::RenderAhead(AudioGraph &graph, int aheadFrames, int quantum)
    : RenderAhead([&graph](float *out, int frames) { graph.render(out, frames); }, aheadFrames, quantum)
{}

RenderAhead::~RenderAhead()
{
    stop();
    sem_destroy(&m_wake);
    sem_destroy(&m_filled);
}

void RenderAhead::start()
{
    if (m_thread.joinable())
        return;
    m_stop.store(false, std::memory_order_relaxed);
    m_written.store(0, std::memory_order_relaxed);
    m_read.store(0, std::memory_order_relaxed);
    // Posts left from an earlier run would let start return before this run filled the ring.
    while (sem_trywait(&m_filled) == 0) {
    }
    m_thread = std::thread([this] { run(); });
    // The wait is retried when a signal interrupts it.
    while (sem_wait(&m_filled) != 0) {
    }
}

void RenderAhead::stop()
{
    if (!m_thread.joinable())
        return;
    m_stop.store(true, std::memory_order_release);
    sem_post(&m_wake);
    m_thread.join();
    m_threadId.store(0, std::memory_order_release);
    // Drops leftover wakes so the next run does not begin with stale ones.
    while (sem_trywait(&m_wake) == 0) {
    }
}

int RenderAhead::heldFrames() const
{
    const uint64_t read = m_read.load(std::memory_order_acquire);
    // The counters only grow, so their difference is the number of frames held even after the ring
    // index wraps.
    return int(m_written.load(std::memory_order_acquire) - read);
}

void RenderAhead::read(float *out, int frames) noexcept
{
    const uint64_t read = m_read.load(std::memory_order_relaxed);
    const uint64_t written = m_written.load(std::memory_order_acquire);
    const int available = int(std::min<uint64_t>(written - read, uint64_t(std::max(frames, 0))));
    for (int i = 0; i < available; ++i) {
        const std::size_t at = ((read + uint64_t(i)) & m_mask) * 2;
        out[2 * i] = m_ring[at];
        out[2 * i + 1] = m_ring[at + 1];
    }
    // Frames the ring could not supply become silence and are counted in m_missed.
    std::fill(out + 2 * std::ptrdiff_t(available), out + 2 * std::ptrdiff_t(std::max(frames, 0)), 0.0f);
    m_read.store(read + uint64_t(available), std::memory_order_release);
    if (available < frames)
        m_missed.fetch_add(frames - available, std::memory_order_relaxed);
    sem_post(&m_wake);
}

int RenderAhead::fill(int wanted) noexcept
{
    // Whole quanta, never beyond aheadFrames(): the device's thread reads into that much room.
    wanted = std::min(wanted, m_ahead - m_quantum + 1);
    // With 1200 ahead and 128 per quantum, wanted is at most 1073, so rendering stops by 1072 +
    // 128 = 1200 frames held. When run is rendering, this returns what is held without waiting.
    if (heldFrames() < wanted && !m_stop.load(std::memory_order_acquire) &&
        !m_rendering.exchange(true, std::memory_order_acquire)) {
        renderUpTo(uint64_t(wanted), m_deviceScratch);
        m_rendering.store(false, std::memory_order_release);
    }
    return heldFrames();
}

void RenderAhead::renderUpTo(uint64_t target, std::vector<float> &scratch) noexcept
{
    for (;;) {
        // Relaxed is enough here, since only the side holding m_rendering stores m_written.
        const uint64_t written = m_written.load(std::memory_order_relaxed);
        if (written - m_read.load(std::memory_order_acquire) >= target)
            return;
        m_render(scratch.data(), m_quantum);
        for (int i = 0; i < m_quantum; ++i) {
            const std::size_t at = ((written + uint64_t(i)) & m_mask) * 2;
            m_ring[at] = scratch[2 * std::size_t(i)];
            m_ring[at + 1] = scratch[2 * std::size_t(i) + 1];
        }
        // The release store publishes the copied frames before read can see them.
        m_written.store(written + uint64_t(m_quantum), std::memory_order_release);
    }
}

void RenderAhead::run()
{
    pthread_setname_np(pthread_self(), "AudioRender");
    m_threadId.store(gettid(), std::memory_order_release);
    std::vector<float> quantum(std::size_t(m_quantum) * 2);
    bool filled = false;
    while (!m_stop.load(std::memory_order_acquire)) {
        if (m_turnHook)
            m_turnHook();
        // Whole quanta only, so that the ring never holds more than it can take.
        const auto target = uint64_t(m_ahead - m_quantum + 1);
        if (m_read.load(std::memory_order_acquire) + target > m_written.load(std::memory_order_acquire) &&
            !m_rendering.exchange(true, std::memory_order_acquire)) {
            renderUpTo(target, quantum);
            m_rendering.store(false, std::memory_order_release);
        }
        if (!filled) {
            filled = true;
            sem_post(&m_filled);
        }
        timespec until{};
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_nsec += kIdleWakeNanoseconds;
        if (until.tv_nsec >= 1000000000L) {
            ++until.tv_sec;
            until.tv_nsec -= 1000000000L;
        }
        // Wakes on a read's post or after 5 ms, whichever comes first.
        sem_clockwait(&m_wake, CLOCK_MONOTONIC, &until);
    }
    // Keeps a waiting start from blocking when stop came before the first turn.
    if (!filled)
        sem_post(&m_filled);
}

} // namespace brisola
