// Real-time scheduling through RealtimeKit, against a stand-in for it on a private bus that takes
// the system bus's place. A program of its own: Qt connects to the system bus once per process.
#include "TestLoop.h"

#include "playback/RealtimeThread.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QProcess>
#include <QStandardPaths>

#include <atomic>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

using namespace brisola;
using namespace brisola::test;

namespace {

// What RealtimeKit answers with on a desktop: its limits, and a thread made real-time or refused.
class FakeRealtimeKit : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.RealtimeKit1")
    Q_PROPERTY(int MaxRealtimePriority READ maxRealtimePriority)
    Q_PROPERTY(qlonglong RTTimeUSecMax READ rtTimeUSecMax)

public:
    int maxRealtimePriority() const { return 5; }
    qlonglong rtTimeUSecMax() const { return 200000; }

    bool refuse = false;
    quint64 thread = 0;
    quint32 priority = 0;
    rlim_t runTimeLimit = 0; // the caller's RLIMIT_RTTIME when it asked

public slots:
    void MakeThreadRealtime(quint64 thread, quint32 priority)
    {
        rlimit limit{};
        getrlimit(RLIMIT_RTTIME, &limit);
        runTimeLimit = limit.rlim_max;
        this->thread = thread;
        this->priority = priority;
        if (refuse)
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Operation not permitted"));
    }
};

struct PrivateSystemBus {
    QProcess daemon;

    bool start()
    {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            return false;
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        if (!daemon.waitForStarted(5000))
            return false;
        QByteArray address;
        if (!waitUntil([&] {
                address += daemon.readAllStandardOutput();
                return address.contains('\n');
            }))
            return false;
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.trimmed());
        return QDBusConnection::systemBus().isConnected();
    }
    ~PrivateSystemBus()
    {
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
};

// Asks on a thread of its own while this one answers as RealtimeKit.
RealtimeThread::Outcome askFromAThread(quint64 &tid)
{
    std::atomic<bool> done{false};
    RealtimeThread::Outcome outcome = RealtimeThread::Outcome::Unchanged;
    std::thread asking([&] {
        tid = quint64(gettid());
        outcome = RealtimeThread::raiseThroughRealtimeKit(RealtimeThread::kRenderPriority);
        done = true;
    });
    // Each of its three calls waits at most the product's own limit.
    waitUntil([&] { return done.load(); }, int(3 * RealtimeThread::kRealtimeKitTimeout.count()));
    asking.join();
    return outcome;
}

} // namespace

TEST(RealtimeThread, asksRealtimeKitWithinItsLimitsAndTakesItsRefusal)
{
    PrivateSystemBus bus;
    if (!bus.start())
        GTEST_SKIP() << "no private bus could be started";
    FakeRealtimeKit kit;
    QDBusConnection system = QDBusConnection::systemBus();
    ASSERT_TRUE(system.registerService("org.freedesktop.RealtimeKit1"));
    ASSERT_TRUE(
        system.registerObject("/org/freedesktop/RealtimeKit1", &kit,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));

    quint64 tid = 0;
    EXPECT_EQ(askFromAThread(tid), RealtimeThread::Outcome::RealtimeKit);
    EXPECT_EQ(kit.thread, tid) << "the asking thread itself, by its kernel id";
    EXPECT_EQ(kit.priority, 5u) << "no more than RealtimeKit allows";
    EXPECT_EQ(kit.runTimeLimit, rlim_t(200000)) << "the process agreed to RealtimeKit's limit first";

    kit.refuse = true;
    EXPECT_EQ(askFromAThread(tid), RealtimeThread::Outcome::Unchanged);
}

#include "RealtimeThreadTest.moc"
