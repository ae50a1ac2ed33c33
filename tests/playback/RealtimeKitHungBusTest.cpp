// Asking RealtimeKit where the system bus takes connections and never answers, as a hung bus daemon
// does, in a process that may not raise its threads itself. A program of its own: the hung bus takes
// the system bus's place for the whole process.
#include "HungSocket.h"
#include "IdleThread.h"
#include "OpenDescriptors.h"
#include "TestLoop.h"
#include "WithoutRealtimeRights.h"

#include "playback/RealtimeThread.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace brisola;
using namespace brisola::test;

namespace {

// RealtimeKit's timeout where a test shows that nothing waits on the bus: a wait on it would take
// this long, as the bus holds every question until the test lets go.
constexpr std::chrono::milliseconds kFar{60000};
// Far more than a busy machine adds to anything here, and far less than kFar.
constexpr std::chrono::milliseconds kWithoutWaiting = kFar / 4;

class HungBusEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        const QString path = QDir(dir.path()).filePath(QStringLiteral("system_bus_socket"));
        bus = std::make_unique<HungSocket>(path);
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + QFile::encodeName(path));
    }
    void TearDown() override { bus.reset(); }

    QTemporaryDir dir;
    std::unique_ptr<HungSocket> bus;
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

// What the sound output does on Play: three threads held at once. Their question is on the bus,
// which holds it until the test lets go, RealtimeKit being given far longer than its own timeout
// here: the Holds return at once and the window's own timer keeps firing meanwhile. Once the bus
// let go they settle unchanged; the three shared one connection, closed again.
TEST(RealtimeKitHungBus, holdsReturnAtOnceAndSettleUnchangedWhileTheWindowKeepsTurning)
{
    ASSERT_TRUE(environment->bus->isListening()) << "no listening socket could be made";
    HungSocket &bus = *environment->bus;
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
        QElapsedTimer holding;
        holding.start();
        for (const IdleThread *thread : {&render, &output, &clientLibrary})
            holds.emplace_back(thread->id, RealtimeThread::kDevicePriority, kFar);
        EXPECT_LT(holding.elapsed(), kWithoutWaiting.count()) << "the Holds waited on the bus";
    }
    const auto asking = [&] {
        return std::ranges::none_of(holds, [](const RealtimeThread::Hold &hold) { return settled(hold); });
    };
    EXPECT_TRUE(asking()) << "nothing waits for the answer";
    ASSERT_TRUE(waitUntil([&] { return bus.taken() > takenBefore; })) << "RealtimeKit is asked on the bus";
    const int ticksWhenAsked = ticks;
    EXPECT_TRUE(waitUntil([&] { return ticks >= ticksWhenAsked + 3; }));
    EXPECT_TRUE(asking()) << "the bus holds the question while the window turns";
    bus.letGo();
    QElapsedTimer sinceLetGo;
    sinceLetGo.start();
    ASSERT_TRUE(waitUntil([&] { return std::ranges::all_of(holds, settled); }))
        << "RealtimeKit's answer never came";
    const qint64 settledAfter = sinceLetGo.elapsed();
    longestGap = std::max(longestGap, clock.elapsed() - lastTick);
    timer.stop();
    for (const RealtimeThread::Hold &hold : holds)
        EXPECT_EQ(hold.outcome(), RealtimeThread::Outcome::Unchanged);
    EXPECT_LT(longestGap, kWithoutWaiting.count()) << "the window stood still for " << longestGap << " ms";

    ASSERT_TRUE(waitUntil([&] { return bus.open() == 0; })) << "the connection to the bus was never closed";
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
    ASSERT_TRUE(environment->bus->isListening()) << "no listening socket could be made";
    HungSocket &bus = *environment->bus;
    IdleThread thread;
    QElapsedTimer sinceStart;
    sinceStart.start();
    const int takenAtStart = bus.taken();
    ASSERT_EQ(settledHold(thread.id), RealtimeThread::Outcome::Unchanged);
    // Once answered, the thread that asks holds no connection: the attempt failed.
    const std::vector<std::string> threads = threadsOfThisProcess();
    const std::vector<std::string> descriptors = descriptorsAboveStandardError();

    int holds = 1;
    while (bus.taken() < takenAtStart + 2 && sinceStart.elapsed() < testTimeLimitMs()) {
        ASSERT_EQ(settledHold(thread.id), RealtimeThread::Outcome::Unchanged) << "Hold " << holds;
        ++holds;
    }
    const qint64 triedAgainAfter = sinceStart.elapsed();
    ASSERT_GE(bus.taken(), takenAtStart + 2) << "the bus was never tried again, after " << holds << " Holds";
    // The second attempt comes a pause after the first failed, which was after the test began.
    EXPECT_GE(triedAgainAfter, RealtimeThread::kRealtimeKitPause.count());
    ASSERT_TRUE(waitUntil([&] { return bus.open() == 0; })) << "a connection to the bus was never closed";
    EXPECT_LE(bus.mostOpenAtOnce(), 1);
    EXPECT_EQ(threadsOfThisProcess(), threads);
    EXPECT_EQ(descriptorsAboveStandardError(), descriptors);
}

// Exit never waits on the bus: a program that returns from main while RealtimeKit is being asked
// ends at once. One that waited for the question to end would wait out its timeout, far longer than
// RealtimeKit's own here, as the bus holds the question.
TEST(RealtimeKitHungBus, aProgramThatReturnsWhileAskingEndsAtOnce)
{
    ASSERT_TRUE(environment->bus->isListening()) << "no listening socket could be made";
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(BRISOLA_REALTIME_EXIT_PROBE), {QString::number(kFar.count())});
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
    EXPECT_LT(ended, kWithoutWaiting.count())
        << "the program ended " << ended << " ms after it returned from main";
}
