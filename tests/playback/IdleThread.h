#pragma once

#include <atomic>
#include <semaphore>
#include <thread>

#include <sched.h>
#include <unistd.h>

namespace brisola::test {

// A thread that stays until the test lets it go, to be raised and looked at.
struct IdleThread {
    std::binary_semaphore done{0};
    std::atomic<pid_t> id{0};
    std::thread thread{[this] {
        id = gettid();
        done.acquire();
    }};

    IdleThread()
    {
        while (id == 0)
            std::this_thread::yield();
    }
    ~IdleThread()
    {
        done.release();
        thread.join();
    }
    int policy() const { return sched_getscheduler(id) & ~SCHED_RESET_ON_FORK; }
};

} // namespace brisola::test
