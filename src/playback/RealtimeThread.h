#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <sys/types.h>

namespace brisola {

// Real-time scheduling for the threads that feed the sound device, so that a busy desktop does
// not keep them from running: SCHED_FIFO where the process may set it itself, else through
// RealtimeKit on the system bus, else the thread keeps its priority.
namespace RealtimeThread {

enum class Outcome { Asking, Direct, RealtimeKit, Unchanged };

// The device's own thread preempts the thread that renders for it.
constexpr int kDevicePriority = 10;
constexpr int kRenderPriority = 9;
// The longest RealtimeKit is waited for at each step before a thread stays at its own priority.
constexpr std::chrono::milliseconds kRealtimeKitTimeout{1000};
// After the system bus could not be reached or it or RealtimeKit did not answer in time, the bus is
// tried again no sooner than this; threads asked for meanwhile keep their priority.
constexpr std::chrono::milliseconds kRealtimeKitPause{5000};
// The processor time a real-time thread of this process may take without a pause before the kernel
// ends the process (RLIMIT_RTTIME): RealtimeKit's usual limit, so that a thread that loops cannot
// take the machine, whichever way it was raised.
constexpr std::chrono::microseconds kRunTimeLimit{200000};

// Lowers the process's run-time limit to `limit` (never raises a lower one); false when it cannot.
bool limitRunTime(std::chrono::microseconds limit);
// Sets SCHED_FIFO on a thread of this process itself, after limiting the run time; Direct or Unchanged.
Outcome raiseDirectly(pid_t thread, int priority);
// Asks RealtimeKit to raise a thread of this process (after agreeing to its limit on run time, which
// it requires of the whole process) without waiting for it: `answered` runs later with RealtimeKit or
// Unchanged, on the one thread of the process that talks to the system bus (at once where that
// thread cannot be started). Each step of the asking waits at most `timeout`; only tests change it.
void askRealtimeKit(pid_t thread, int priority, std::function<void(Outcome)> answered,
                    std::chrono::milliseconds timeout = kRealtimeKitTimeout);

// Keeps a thread of this process raised while it is held: directly where the process may, else
// through RealtimeKit, whose answer comes later (nothing waits for it). Letting go puts a thread
// that is still there back as it was unless another Hold keeps it, and an answer that comes after
// the last Hold let go is undone, whichever thread then has the id. A thread that was real-time
// already is left as it is.
class Hold {
public:
    // `realtimeKitTimeout` as askRealtimeKit's `timeout`.
    Hold(pid_t thread, int priority, std::chrono::milliseconds realtimeKitTimeout = kRealtimeKitTimeout);
    ~Hold();
    Hold(Hold &&) noexcept;
    Hold &operator=(Hold &&) noexcept;
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

    Outcome outcome() const;

    struct Entry;

private:
    std::shared_ptr<Entry> m_entry;
};

} // namespace RealtimeThread

} // namespace brisola
