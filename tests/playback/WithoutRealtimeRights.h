#pragma once

#include <thread>

#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace brisola::test {

// While it lives, the calling thread, and the threads it starts, may not set real-time scheduling
// themselves, as in an ordinary user's session: the thread's effective capabilities lose
// CAP_SYS_NICE and the process's real-time priority limit is 0 (both are given back after).
class WithoutRealtimeRights {
public:
    WithoutRealtimeRights()
    {
        getrlimit(RLIMIT_RTPRIO, &m_priorityLimit);
        rlimit none = m_priorityLimit;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_RTPRIO, &none);
        if (syscall(SYS_capget, &m_header, m_capabilities) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_capabilities[0], m_capabilities[1]};
        lowered[CAP_TO_INDEX(CAP_SYS_NICE)].effective &= ~CAP_TO_MASK(CAP_SYS_NICE);
        m_lowered = syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~WithoutRealtimeRights()
    {
        if (m_lowered)
            syscall(SYS_capset, &m_header, m_capabilities);
        setrlimit(RLIMIT_RTPRIO, &m_priorityLimit);
    }
    WithoutRealtimeRights(const WithoutRealtimeRights &) = delete;
    WithoutRealtimeRights &operator=(const WithoutRealtimeRights &) = delete;

    // Whether a thread that the calling one starts now may set SCHED_FIFO itself.
    static bool mayUseRealtimeScheduling()
    {
        bool allowed = false;
        std::thread probe([&] {
            sched_param param{};
            param.sched_priority = 1;
            allowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
        });
        probe.join();
        return allowed;
    }

private:
    rlimit m_priorityLimit{};
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_capabilities[2]{};
    bool m_lowered = false;
};

} // namespace brisola::test
