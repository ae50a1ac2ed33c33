#pragma once

#include <chrono>
#include <vector>

#include <sys/types.h>

namespace brisola {

// Real-time scheduling for the threads that feed the sound device, so that a busy desktop does
// not keep them from running: SCHED_FIFO where the process may set it itself, else through
// RealtimeKit on the system bus, else the thread keeps its priority.
namespace RealtimeThread {

enum class Outcome { Direct, RealtimeKit, Unchanged };

// The device's own thread preempts the thread that renders for it.
constexpr int kDevicePriority = 10;
constexpr int kRenderPriority = 9;
// The longest a thread waits for RealtimeKit's answers before it goes on at its own priority.
constexpr std::chrono::milliseconds kRealtimeKitTimeout{1000};

// Raises the calling thread; never throws.
Outcome raiseCurrent(int priority);
// Raises a thread of this process by its kernel id; never throws.
Outcome raise(pid_t thread, int priority);
// The threads of this process with this name (as the kernel knows it).
std::vector<pid_t> threadsNamed(const char *name);
// Asks RealtimeKit alone (after agreeing to its limit on processor time without a pause, which
// it requires of the whole process); RealtimeKit or Unchanged.
Outcome raiseThroughRealtimeKit(int priority, pid_t thread = 0); // 0: the calling thread

} // namespace RealtimeThread

} // namespace brisola
