// Real-time scheduling directly and through RealtimeKit, against a stand-in for it on a private bus
// that takes the system bus's place. A program of its own: the private bus stands in for the system
// bus for the whole process, and the run-time limit is the process's.
#include "IdleThread.h"
#include "PrivateSystemBus.h"
#include "TestLoop.h"
#include "WithoutRealtimeRights.h"

#include "playback/RealtimeThread.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace brisola;
using namespace brisola::test;

namespace {

// RealtimeKit's timeout here: far longer than its own, so that a busy machine never makes the asking
// give up on the stand-in, which answers at once unless told to hold its answer.
constexpr std::chrono::milliseconds kFar{60000};

// What RealtimeKit answers with on a desktop: its limits, and a thread made real-time or refused.
// Like RealtimeKit it may raise the thread itself, and it may hold its answer back until told.
class FakeRealtimeKit : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.RealtimeKit1")
    Q_PROPERTY(int MaxRealtimePriority READ maxRealtimePriority)
    Q_PROPERTY(qlonglong RTTimeUSecMax READ rtTimeUSecMax)

public:
    int maxRealtimePriority() const { return 5; }
    qlonglong rtTimeUSecMax() const { return 200000; }

    bool refuse = false;
    bool holdAnswer = false;
    bool raise = false;
    bool raised = false; // it raised the thread itself
    int calls = 0;
    quint64 thread = 0;
    quint32 priority = 0;
    rlim_t runTimeLimit = 0; // the caller's RLIMIT_RTTIME when it asked

    // Sends the answer held back.
    void answer()
    {
        applyRaise();
        m_heldOn.send(m_held.createReply());
    }

public slots:
    void MakeThreadRealtime(quint64 thread, quint32 priority)
    {
        rlimit limit{};
        getrlimit(RLIMIT_RTTIME, &limit);
        runTimeLimit = limit.rlim_max;
        this->thread = thread;
        this->priority = priority;
        ++calls;
        if (refuse) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Operation not permitted"));
        } else if (holdAnswer) {
            setDelayedReply(true);
            m_held = message();
            m_heldOn = connection();
        } else {
            applyRaise();
        }
    }

private:
    void applyRaise()
    {
        if (!raise)
            return;
        sched_param param{};
        param.sched_priority = int(priority);
        raised = sched_setscheduler(pid_t(thread), SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0;
    }

    QDBusMessage m_held;
    QDBusConnection m_heldOn{QString()};
};

// One private bus and one stand-in for the whole program: Qt connects to the system bus once.
class RealtimeKitEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        m_bus = std::make_unique<PrivateSystemBus>();
        m_started = m_bus->start() && service().registerService("org.freedesktop.RealtimeKit1");
    }
    void TearDown() override
    {
        m_kit.reset();
        if (m_started)
            QDBusConnection::disconnectFromBus(service().name());
        m_bus.reset();
    }
    // A stand-in as new, or none when no private bus could be started.
    FakeRealtimeKit *kit()
    {
        if (!m_started)
            return nullptr;
        m_kit = std::make_unique<FakeRealtimeKit>();
        service().registerObject("/org/freedesktop/RealtimeKit1", m_kit.get(),
                                 QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
        return m_kit.get();
    }

private:
    QDBusConnection service() const { return m_bus->serviceConnection(QStringLiteral("realtimekit")); }

    std::unique_ptr<PrivateSystemBus> m_bus;
    std::unique_ptr<FakeRealtimeKit> m_kit;
    bool m_started = false;
};

RealtimeKitEnvironment *const realtimeKit =
    static_cast<RealtimeKitEnvironment *>(testing::AddGlobalTestEnvironment(new RealtimeKitEnvironment));

// Asks and waits for the answer.
std::optional<RealtimeThread::Outcome> ask(pid_t thread)
{
    // The answer comes on the bus's thread, perhaps after this gave up waiting.
    const auto outcome = std::make_shared<std::atomic<std::optional<RealtimeThread::Outcome>>>();
    RealtimeThread::askRealtimeKit(
        thread, RealtimeThread::kRenderPriority,
        [outcome](RealtimeThread::Outcome answer) { *outcome = answer; }, kFar);
    waitUntil([&] { return outcome->load().has_value(); });
    return outcome->load();
}

const char *const kNoRealtimeRights =
    "this process may not set SCHED_FIFO itself (it needs CAP_SYS_NICE or a real-time priority limit)";

} // namespace

// The run-time limit after a thread of a new process with these limits raised itself (fork: the
// limit is the process's, and this one may not be able to loosen its own again).
std::optional<rlimit> limitAfterADirectRaise(rlimit before)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        rlimit after{};
        if (setrlimit(RLIMIT_RTTIME, &before) == 0 &&
            RealtimeThread::raiseDirectly(gettid(), RealtimeThread::kRenderPriority) ==
                RealtimeThread::Outcome::Direct &&
            getrlimit(RLIMIT_RTTIME, &after) == 0 && write(pipe[1], &after, sizeof after) == sizeof after)
            _exit(0);
        _exit(1);
    }
    close(pipe[1]);
    rlimit after{};
    const bool read = child > 0 && ::read(pipe[0], &after, sizeof after) == sizeof after;
    close(pipe[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return read ? std::optional(after) : std::nullopt;
}

// Whichever way a thread is raised, one that loops without a pause must not take the machine:
// before raising a thread itself, the process limits the run time as RealtimeKit would have it,
// and keeps a stricter limit it already has.
TEST(RealtimeThread, limitsTheRunTimeBeforeRaisingAThreadItself)
{
    if (!WithoutRealtimeRights::mayUseRealtimeScheduling())
        GTEST_SKIP() << kNoRealtimeRights;
    rlimit current{};
    ASSERT_EQ(getrlimit(RLIMIT_RTTIME, &current), 0);
    if (current.rlim_max != RLIM_INFINITY)
        GTEST_SKIP() << "the run-time limit was set before this test, and without CAP_SYS_RESOURCE it stays";
    const rlim_t limit = rlim_t(RealtimeThread::kRunTimeLimit.count());
    struct Case {
        rlim_t soft, hard, expectedSoft, expectedHard;
    };
    for (const Case &c :
         {Case{RLIM_INFINITY, RLIM_INFINITY, limit, limit}, Case{limit / 4, limit / 4, limit / 4, limit / 4},
          Case{limit / 2, RLIM_INFINITY, limit / 2, limit}}) {
        SCOPED_TRACE(testing::Message() << "soft " << c.soft << ", hard " << c.hard);
        const std::optional<rlimit> after = limitAfterADirectRaise({c.soft, c.hard});
        ASSERT_TRUE(after) << "the thread was not raised";
        EXPECT_EQ(after->rlim_cur, c.expectedSoft);
        EXPECT_EQ(after->rlim_max, c.expectedHard);
    }
}

TEST(RealtimeThread, asksRealtimeKitWithinItsLimitsAndTakesItsRefusal)
{
    FakeRealtimeKit *kit = realtimeKit->kit();
    if (!kit)
        GTEST_SKIP() << "no private bus could be started";
    IdleThread thread;

    EXPECT_EQ(ask(thread.id), RealtimeThread::Outcome::RealtimeKit);
    EXPECT_EQ(kit->thread, quint64(thread.id.load())) << "the thread by its kernel id";
    EXPECT_EQ(kit->priority, 5u) << "no more than RealtimeKit allows";
    EXPECT_LE(kit->runTimeLimit, rlim_t(200000)) << "the process agreed to RealtimeKit's limit first";

    kit->refuse = true;
    EXPECT_EQ(ask(thread.id), RealtimeThread::Outcome::Unchanged);
}

// A thread several outputs use (the sound server's client library's) stays raised until the last
// of them lets go, and then goes back as it was; one that was real-time already is left alone.
TEST(RealtimeThread, aHeldThreadGoesBackAsItWasWhenTheLastHoldLetsGo)
{
    if (!WithoutRealtimeRights::mayUseRealtimeScheduling())
        GTEST_SKIP() << kNoRealtimeRights;
    IdleThread thread;
    {
        RealtimeThread::Hold first(thread.id, RealtimeThread::kDevicePriority);
        EXPECT_EQ(first.outcome(), RealtimeThread::Outcome::Direct);
        EXPECT_EQ(thread.policy(), SCHED_FIFO);
        {
            RealtimeThread::Hold second(thread.id, RealtimeThread::kDevicePriority);
            std::vector<RealtimeThread::Hold> moved;
            moved.push_back(std::move(second));
        }
        EXPECT_EQ(thread.policy(), SCHED_FIFO) << "another still holds it";
    }
    EXPECT_EQ(thread.policy(), SCHED_OTHER);

    sched_param param{};
    param.sched_priority = 3;
    ASSERT_EQ(sched_setscheduler(thread.id, SCHED_RR, &param), 0);
    {
        RealtimeThread::Hold hold(thread.id, RealtimeThread::kDevicePriority);
    }
    ASSERT_EQ(sched_getparam(thread.id, &param), 0);
    EXPECT_EQ(thread.policy(), SCHED_RR);
    EXPECT_EQ(param.sched_priority, 3);
}

// RealtimeKit's answer comes when it comes: an output that stopped before must not leave the thread
// (or a later one given its id) raised.
TEST(RealtimeThread, anAnswerThatComesAfterTheLastHoldLetGoIsUndone)
{
    if (!WithoutRealtimeRights::mayUseRealtimeScheduling())
        GTEST_SKIP() << kNoRealtimeRights << ", as the stand-in for RealtimeKit must";
    FakeRealtimeKit *kit = realtimeKit->kit();
    if (!kit)
        GTEST_SKIP() << "no private bus could be started";
    kit->holdAnswer = true;
    kit->raise = true;
    IdleThread thread;
    std::optional<RealtimeThread::Hold> hold;
    {
        WithoutRealtimeRights asAnOrdinaryUser;
        hold.emplace(thread.id, RealtimeThread::kDevicePriority, kFar);
    }
    EXPECT_EQ(hold->outcome(), RealtimeThread::Outcome::Asking) << "nothing waits for the answer";
    ASSERT_TRUE(waitUntil([&] { return kit->calls == 1; })) << "RealtimeKit was not asked";
    hold.reset();
    kit->answer();
    EXPECT_TRUE(kit->raised) << "RealtimeKit raised it";
    // Answers come in order: once a later question is answered, the first answer was taken.
    kit->holdAnswer = kit->raise = false;
    IdleThread other;
    ASSERT_EQ(ask(other.id), RealtimeThread::Outcome::RealtimeKit);
    EXPECT_EQ(thread.policy(), SCHED_OTHER);
}

#include "RealtimeThreadTest.moc"
