#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include <semaphore.h>
#include <sys/types.h>

namespace brisola {

class AudioGraph;

// Renders the graph ahead of the device on a thread of its own into a ring that the device's
// thread only copies from: whatever holds up the rendering side (a pitch shifter readied for a
// key change, a page of a long song read in, a busy processor) is not heard as long as it is
// shorter than what the ring holds, and the device's thread never waits on any of it. Its owner
// raises the rendering thread to real-time scheduling (threadId()).
class RenderAhead {
public:
    // Renders `render(out, frames)` (interleaved stereo) in quanta of `quantum` frames until
    // `aheadFrames` are held.
    using Render = std::function<void(float *, int)>;
    RenderAhead(Render render, int aheadFrames, int quantum = kDefaultQuantum);
    explicit RenderAhead(AudioGraph &graph, int aheadFrames, int quantum = kDefaultQuantum);
    ~RenderAhead();
    RenderAhead(const RenderAhead &) = delete;
    RenderAhead &operator=(const RenderAhead &) = delete;

    // Starts the rendering thread and returns once the ring is full, so the device starts on
    // rendered sound; stop() joins it. What the ring held is dropped.
    void start();
    void stop();
    bool isRunning() const { return m_thread.joinable(); }
    // The rendering thread's kernel id while it runs.
    pid_t threadId() const { return m_threadId.load(std::memory_order_acquire); }

    // Device thread: `frames` interleaved stereo frames; what is not rendered yet is silence.
    // Never waits and never allocates.
    void read(float *out, int frames) noexcept;
    // Device thread, before read(): when fewer than `wanted` frames (at most aheadFrames() less
    // a quantum) are held and the rendering thread is not inside a render, renders the rest here,
    // never holding more than aheadFrames(). A thread that is due to run can be kept off its
    // processor for 100 ms and more (a busy host pausing a virtual processor, a kernel that does
    // not preempt); the device's thread then renders in its place. Never waits and never
    // allocates; returns heldFrames().
    int fill(int wanted) noexcept;

    // Frames rendered and not yet read: what lies between the graph and the device.
    int heldFrames() const;
    int aheadFrames() const { return m_ahead; }
    // Frames the device got as silence because the rendering side was late.
    int64_t missedFrames() const { return m_missed.load(std::memory_order_relaxed); }

    static constexpr int kDefaultQuantum = 256;

    // Test hook: runs on the rendering thread before each turn at the graph.
    void setTurnHook(std::function<void()> hook) { m_turnHook = std::move(hook); }

private:
    void run();
    // Renders quanta into the ring until `target` frames are held; the caller holds m_rendering.
    void renderUpTo(uint64_t target, std::vector<float> &scratch) noexcept;

    Render m_render;
    const int m_ahead;
    const int m_quantum;
    std::vector<float> m_ring; // interleaved stereo, a power of two frames
    std::size_t m_mask = 0;
    alignas(64) std::atomic<uint64_t> m_written{0}; // frames, counted from the start
    alignas(64) std::atomic<uint64_t> m_read{0};
    std::atomic<int64_t> m_missed{0};
    std::atomic<bool> m_stop{true};
    std::atomic<pid_t> m_threadId{0};
    // Whoever renders holds it: the rendering thread, or the device's thread in its place.
    std::atomic<bool> m_rendering{false};
    std::vector<float> m_deviceScratch; // the device thread's quantum
    std::function<void()> m_turnHook;
    // POSIX semaphores: posting one never waits, so the device's thread may wake the rendering one.
    sem_t m_wake{};
    sem_t m_filled{};
    std::thread m_thread;
};

} // namespace brisola
