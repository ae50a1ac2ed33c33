// Asking RealtimeKit where the system bus takes connections and never answers, as a hung bus daemon
// does, in a process that may not raise its threads itself. A program of its own: the hung bus takes
// the system bus's place for the whole process.
#include "IdleThread.h"
#include "OpenDescriptors.h"
#include "TestLoop.h"
#include "WithoutRealtimeRights.h"

#include "playback/RealtimeThread.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using namespace brisola;
using namespace brisola::test;

namespace {

// A listening socket of the test's own in a child process that takes every connection, reads what
// it is sent and never answers; it drops a connection only after a quarter of the test's time, so
// that a client that waits for it without end is seen to have waited. It tells the test of each
// connection it took ('a') and each one that ended ('c').
class HungSystemBus {
public:
    bool start()
    {
        if (!m_dir.isValid())
            return false;
        const std::string path =
            QDir(m_dir.path()).filePath(QStringLiteral("system_bus_socket")).toStdString();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path)
            return false;
        std::strcpy(address.sun_path, path.c_str());
        const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int events[2];
        if (listening < 0 || ::bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listening, 64) != 0 || ::pipe2(events, O_CLOEXEC) != 0)
            return false;
        const long long patienceMs = testTimeLimitMs() / 4;
        // The child only makes system calls: no allocation after fork() in a threaded process.
        std::array<pollfd, 32> watched{};
        std::array<long long, 32> dropAt{};
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(events[0]);
            const auto tell = [&](const char *event) {
                [[maybe_unused]] const ssize_t told = ::write(events[1], event, 1);
            };
            const auto drop = [&](std::size_t slot) {
                ::close(watched[slot].fd);
                watched[slot].fd = -1;
                tell("c");
            };
            watched.fill({-1, POLLIN, 0});
            watched[0].fd = listening;
            for (;;) { // ends when killed
                long long next = -1;
                for (std::size_t i = 1; i < watched.size(); ++i) {
                    if (watched[i].fd >= 0)
                        next = next < 0 ? dropAt[i] : std::min(next, dropAt[i]);
                }
                const int ready = ::poll(watched.data(), watched.size(),
                                         next < 0 ? -1 : int(std::max(0LL, next - monotonicMs())));
                if (ready < 0)
                    continue;
                for (std::size_t i = 1; i < watched.size(); ++i) {
                    char discarded[256];
                    if (watched[i].fd < 0)
                        continue;
                    if (watched[i].revents != 0 && ::read(watched[i].fd, discarded, sizeof discarded) <= 0)
                        drop(i);
                    else if (monotonicMs() >= dropAt[i])
                        drop(i);
                }
                if (watched[0].revents == 0)
                    continue;
                const int taken = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
                if (taken < 0)
                    continue;
                tell("a");
                const auto free = std::find_if(watched.begin() + 1, watched.end(),
                                               [](const pollfd &slot) { return slot.fd < 0; });
                if (free == watched.end()) {
                    ::close(taken);
                    tell("c");
                } else {
                    free->fd = taken;
                    dropAt[std::size_t(free - watched.begin())] = monotonicMs() + patienceMs;
                }
            }
        }
        ::close(listening);
        ::close(events[1]);
        m_events = events[0];
        ::fcntl(m_events, F_SETFL, O_NONBLOCK);
        if (m_pid < 0)
            return false;
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", QByteArray("unix:path=") + path.c_str());
        return true;
    }
    ~HungSystemBus()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_events >= 0)
            ::close(m_events);
    }

    // Takes in what the child told since.
    void update()
    {
        char event = 0;
        while (::read(m_events, &event, 1) == 1) {
            m_taken += event == 'a';
            m_open += event == 'a' ? 1 : -1;
            m_mostOpen = std::max(m_mostOpen, m_open);
        }
    }
    int taken() const { return m_taken; }
    int open() const { return m_open; }
    int mostOpenAtOnce() const { return m_mostOpen; }

private:
    QTemporaryDir m_dir;
    pid_t m_pid = -1;
    int m_events = -1;
    int m_taken = 0;
    int m_open = 0;
    int m_mostOpen = 0;

    static long long monotonicMs()
    {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
    }
};

class HungBusEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        bus = std::make_unique<HungSystemBus>();
        started = bus->start();
    }
    void TearDown() override { bus.reset(); }

    std::unique_ptr<HungSystemBus> bus;
    bool started = false;
};

HungBusEnvironment *const environment =
    static_cast<HungBusEnvironment *>(testing::AddGlobalTestEnvironment(new HungBusEnvironment));

std::vector<std::string> threadsOfThisProcess()
{
    std::vector<std::string> threads;
    for (const QString &task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        threads.push_back(task.toStdString());
    return threads;
}

bool settled(const RealtimeThread::Hold &hold)
{
    return hold.outcome() != RealtimeThread::Outcome::Asking;
}

// A Hold made as an ordinary user, once RealtimeKit's answer came.
RealtimeThread::Outcome settledHold(pid_t thread)
{
    WithoutRealtimeRights asAnOrdinaryUser;
    RealtimeThread::Hold hold(thread, RealtimeThread::kDevicePriority);
    waitUntil([&] { return settled(hold); });
    return hold.outcome();
}

} // namespace

// What the sound output does on Play: three threads held at once. The window's own timer keeps
// firing while RealtimeKit is asked, and the three share one connection to the bus, closed again
// once the bus did not answer.
TEST(RealtimeKitHungBus, holdsReturnAtOnceAndSettleUnchangedWhileTheWindowKeepsTurning)
{
    ASSERT_TRUE(environment->started) << "no listening socket could be made";
    HungSystemBus &bus = *environment->bus;
    bus.update();
    const int takenBefore = bus.taken();
    const std::vector<std::string> descriptorsBefore = descriptorsAboveStandardError();
    IdleThread render, output, clientLibrary;

    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
        ++ticks;
    });
    clock.start();
    timer.start();
    std::vector<RealtimeThread::Hold> holds;
    {
        WithoutRealtimeRights asAnOrdinaryUser;
        ASSERT_FALSE(WithoutRealtimeRights::mayUseRealtimeScheduling());
        for (const IdleThread *thread : {&render, &output, &clientLibrary})
            holds.emplace_back(thread->id, RealtimeThread::kDevicePriority);
    }
    ASSERT_TRUE(waitUntil([&] { return std::ranges::all_of(holds, settled); }))
        << "RealtimeKit's answer never came";
    const qint64 settledAfter = clock.elapsed();
    longestGap = std::max(longestGap, settledAfter - lastTick);
    timer.stop();
    for (const RealtimeThread::Hold &hold : holds)
        EXPECT_EQ(hold.outcome(), RealtimeThread::Outcome::Unchanged);
    EXPECT_GT(ticks, 0) << "the window's timer never fired";
    EXPECT_LT(longestGap, RealtimeThread::kRealtimeKitTimeout.count())
        << "the window stood still for " << longestGap << " ms";

    ASSERT_TRUE(waitUntil([&] {
        bus.update();
        return bus.taken() > takenBefore && bus.open() == 0;
    })) << "the connection to the bus was never closed";
    EXPECT_LE(bus.mostOpenAtOnce(), 1);
    // A failed bus is not tried again before the pause is over.
    if (settledAfter < RealtimeThread::kRealtimeKitPause.count()) {
        EXPECT_EQ(bus.taken(), takenBefore + 1) << "one connection for the three";
    }
    EXPECT_EQ(descriptorsAboveStandardError(), descriptorsBefore);
}

// Plays one after another against the hung bus: it is tried again only after the pause, one
// connection at a time, and the process keeps its threads and descriptors.
TEST(RealtimeKitHungBus, repeatedHoldsTryTheBusAfterAPauseAndAddNoThreadsOrDescriptors)
{
    ASSERT_TRUE(environment->started) << "no listening socket could be made";
    HungSystemBus &bus = *environment->bus;
    IdleThread thread;
    QElapsedTimer sinceStart;
    sinceStart.start();
    bus.update();
    const int takenAtStart = bus.taken();
    ASSERT_EQ(settledHold(thread.id), RealtimeThread::Outcome::Unchanged);
    // Once answered, the thread that asks holds no connection: the attempt failed.
    const std::vector<std::string> threads = threadsOfThisProcess();
    const std::vector<std::string> descriptors = descriptorsAboveStandardError();

    int holds = 1;
    while (bus.taken() < takenAtStart + 2 && sinceStart.elapsed() < testTimeLimitMs()) {
        ASSERT_EQ(settledHold(thread.id), RealtimeThread::Outcome::Unchanged) << "Hold " << holds;
        ++holds;
        bus.update();
    }
    const qint64 triedAgainAfter = sinceStart.elapsed();
    ASSERT_GE(bus.taken(), takenAtStart + 2) << "the bus was never tried again, after " << holds << " Holds";
    // The second attempt comes a pause after the first failed, which was after the test began.
    EXPECT_GE(triedAgainAfter, RealtimeThread::kRealtimeKitPause.count());
    ASSERT_TRUE(waitUntil([&] {
        bus.update();
        return bus.open() == 0;
    })) << "a connection to the bus was never closed";
    EXPECT_LE(bus.mostOpenAtOnce(), 1);
    EXPECT_EQ(threadsOfThisProcess(), threads);
    EXPECT_EQ(descriptorsAboveStandardError(), descriptors);
}

// Exit never waits on the bus: a program that returns from main while RealtimeKit is being asked
// ends at once. One that waited for the question to end would wait out the rest of its timeout.
TEST(RealtimeKitHungBus, aProgramThatReturnsWhileAskingEndsAtOnce)
{
    ASSERT_TRUE(environment->started) << "no listening socket could be made";
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(BRISOLA_REALTIME_EXIT_PROBE), {});
    QByteArray printed;
    ASSERT_TRUE(waitUntil([&] {
        printed += probe.readAllStandardOutput();
        return printed.contains("returning\n") || probe.state() == QProcess::NotRunning;
    }));
    QElapsedTimer sinceReturning;
    sinceReturning.start();
    ASSERT_TRUE(waitUntil([&] { return probe.state() == QProcess::NotRunning; }));
    const qint64 ended = sinceReturning.elapsed();
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit) << probe.errorString().toStdString();
    ASSERT_EQ(probe.exitCode(), 0) << "the probe's question never reached the bus";
    EXPECT_LT(ended, RealtimeThread::kRealtimeKitTimeout.count() / 2)
        << "the program ended " << ended << " ms after it returned from main";
}
