// The players against a sound server and a system bus that take connections and never answer, as
// hung ones do: nothing the window's thread runs at opening a player, at Play or at closing it waits
// on them. A program of its own: they are the process's sound server and system bus.
#include "AnyPlayer.h"
#include "HungSocket.h"
#include "LogCapture.h"
#include "OpenDescriptors.h"
#include "SoundServer.h"
#include "TestAudio.h"
#include "WithoutRealtimeRights.h"

#include "TestLoop.h"

#include "playback/PracticePlaybackEngine.h"
#include "playback/PulseAudioOutput.h"
#include "playback/RealtimeThread.h"
#include "playback/StemsPlaybackEngine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include <sched.h>

using namespace brisola;
using namespace brisola::test;

namespace {

const QString kNoDevice = QStringLiteral("No audio output device is available.");

// Far beyond the output's own waits and libpulse's own timeout: how long the output waits where a
// test shows that nothing waits on a service.
constexpr std::chrono::milliseconds kFar{60000};
// Half of the least a call that waited on the hung server or bus would take (libpulse's own timeout,
// the output's waits being longer still), and far more than a busy machine adds to anything here: a
// call done within it did not wait on them.
constexpr std::chrono::milliseconds kWithoutWaiting = kClientLibraryTimeout / 2;

class HungServices : public testing::Environment {
public:
    void SetUp() override
    {
        sound = std::make_unique<HungSocket>(dir.path() + "/pulse");
        bus = std::make_unique<HungSocket>(dir.path() + "/bus");
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir.path() + "/bus").toUtf8());
    }
    void TearDown() override
    {
        sound.reset();
        bus.reset();
    }
    QByteArray soundServer() const { return ("unix:" + dir.path() + "/pulse").toUtf8(); }

    QTemporaryDir dir;
    std::unique_ptr<HungSocket> sound;
    std::unique_ptr<HungSocket> bus;
};
HungServices *const hung = static_cast<HungServices *>(testing::AddGlobalTestEnvironment(new HungServices));

// The window's event loop: a timer of the test that ticks while the players work.
class Ticker {
public:
    Ticker()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longestGap = std::max(m_longestGap, m_sinceTick.restart());
            ++m_ticks;
        });
        m_sinceTick.start();
        m_timer.start();
    }
    // The longest the loop went without turning, up to now.
    qint64 longestGap() const { return std::max(m_longestGap, m_sinceTick.elapsed()); }
    int ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longestGap = 0;
    int m_ticks = 0;
};

// The sound card, waiting on the server (for each answer, and in all) and on RealtimeKit as given.
std::unique_ptr<AudioOutput> soundCard(std::chrono::milliseconds serverPatience,
                                       std::chrono::milliseconds startLimit,
                                       std::chrono::milliseconds realtimeKitTimeout)
{
    return std::make_unique<PulseAudioOutput>(
        PulseAudioOutput::kSampleRate,
        PulseAudioOutput::Waits{serverPatience, startLimit, realtimeKitTimeout});
}

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Whether the process has a thread of one of these names; one that was joined is listed a little longer.
bool hasThreadNamed(const QStringList &names)
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + "/comm"));
        if (comm.open(QIODevice::ReadOnly) && names.contains(QString::fromUtf8(comm.readAll()).trimmed()))
            return true;
    }
    return false;
}

qint64 timed(const std::function<void()> &call)
{
    QElapsedTimer clock;
    clock.start();
    call();
    return clock.elapsed();
}

} // namespace

// Opening a player, Play and closing it return at once, and the window's loop turns while the server
// holds the start: given far more patience here than its own, the output would have made any of
// them wait until libpulse gave up. With its own patience, the start ends after it with the sentence
// (and the practice player's log line), far before anything else would end it; Play after Play adds
// no threads or descriptors.
TEST(UnansweredServices, playersNeverWaitOnASoundServerThatDoesNotAnswer)
{
    ASSERT_TRUE(hung->sound->isListening());
    qputenv("PULSE_SERVER", hung->soundServer());
    const qint64 patience = PulseAudioOutput::kServerPatience.count();
    QTemporaryDir dir;
    const QString path = dir.path() + "/tone.wav";
    ASSERT_TRUE(writeWav(path, 48000, 2, sine(48000, 2, 1.0, 440, 0.3f)));
    for (const bool stems : {false, true}) {
        SCOPED_TRACE(stems ? "stems player" : "practice player");
        {
            Ticker ticker;
            AnyPlayer player;
            EXPECT_LT(timed([&] { player = openPlayer(stems, soundCard(kFar, kFar, kFar), path); }),
                      kWithoutWaiting.count());
            const int taken = hung->sound->taken();
            EXPECT_LT(timed(player.play), kWithoutWaiting.count()) << "Play waited on the server";
            EXPECT_TRUE(player.output().isStarting());
            EXPECT_TRUE(waitUntil([&] { return hung->sound->taken() > taken; }))
                << "the start reached the server";
            const int ticks = ticker.ticks();
            EXPECT_TRUE(waitUntil([&] { return ticker.ticks() >= ticks + 3; }));
            EXPECT_TRUE(player.output().isStarting()) << "the server holds the start while the loop turns";
            EXPECT_LT(timed([&] { player = {}; }), kWithoutWaiting.count())
                << "closing the player waited on the server";
            EXPECT_LT(ticker.longestGap(), kWithoutWaiting.count()) << "the window's loop stood still";
        }

        // The start limit is far beyond libpulse's own timeout here: only the patience ends a start soon.
        LogCapture log("com.brisola.mac.PracticePlayback");
        AnyPlayer player = openPlayer(stems, soundCard(PulseAudioOutput::kServerPatience, kFar, kFar), path);
        int threads = 0;
        std::vector<std::string> descriptors;
        constexpr int kPlays = 3;
        for (int attempt = 1; attempt <= kPlays; ++attempt) {
            SCOPED_TRACE(attempt);
            QElapsedTimer sincePlay;
            sincePlay.start();
            player.play();
            EXPECT_TRUE(player.output().isStarting());
            EXPECT_TRUE(waitUntil([&] { return !player.output().isStarting(); }));
            const qint64 took = sincePlay.elapsed();
            EXPECT_GE(took, patience) << "given up before the server was silent for the patience";
            EXPECT_LT(took, kClientLibraryTimeout.count() / 2)
                << "given up only " << took << " ms after Play";
            EXPECT_FALSE(player.isPlaying());
            EXPECT_EQ(player.errorMessage(), kNoDevice);
            EXPECT_EQ(log.messages().size(), stems ? 0 : attempt);
            if (attempt == 1) {
                EXPECT_TRUE(waitUntil([] { return !hasThreadNamed({QStringLiteral("AudioRender")}); }))
                    << "the start's rendering thread ends";
                threads = threadCount();
                descriptors = descriptorsAboveStandardError();
            }
        }
        // Once the last start's rendering thread has gone: a real leak never settles.
        EXPECT_TRUE(waitUntil([&] { return threadCount() == threads; }))
            << "Play after Play adds no threads: " << threadCount() << " against " << threads;
        EXPECT_TRUE(waitUntil([&] { return descriptorsAboveStandardError() == descriptors; }))
            << "nor descriptors";
    }
}

// Where the process may not raise its threads itself, it asks RealtimeKit on the system bus; a bus
// that never answers holds up neither the window nor the sound, which plays at normal priority.
// Opening, playing and closing again adds no threads or descriptors once the asking is over.
TEST(UnansweredServices, aSystemBusThatDoesNotAnswerHoldsUpNeitherTheWindowNorTheSound)
{
    ASSERT_TRUE(hung->bus->isListening());
    SoundServer server;
    if (!server.start())
        GTEST_SKIP() << "no PulseAudio server could be started";
    WithoutRealtimeRights asAnOrdinaryUser;
    ASSERT_FALSE(WithoutRealtimeRights::mayUseRealtimeScheduling());
    QTemporaryDir dir;
    const QString path = dir.path() + "/tone.wav";
    // Short enough to be decoded at once: a long song's decoding thread and its cache file would
    // come and go beside what is counted.
    ASSERT_TRUE(writeWav(path, 48000, 2, sine(48000, 2, 10, 440, 0.3f)));
    int threads = 0;
    std::vector<std::string> descriptors;
    for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE(cycle);
        // The first asks RealtimeKit far longer than its own timeout: the bus holds the question
        // until the test lets go. The failure that follows answers the next ones at once for a
        // while; should one reach the bus, RealtimeKit's own timeout ends it.
        const bool held = cycle == 1;
        Ticker ticker;
        AnyPlayer player;
        const int taken = hung->bus->taken();
        EXPECT_LT(timed([&] {
                      player = openPlayer(
                          false, soundCard(kFar, kFar, held ? kFar : RealtimeThread::kRealtimeKitTimeout),
                          path);
                  }),
                  kWithoutWaiting.count());
        EXPECT_LT(timed(player.play), kWithoutWaiting.count()) << "Play waited on the bus";
        EXPECT_TRUE(waitUntil([&] { return !player.output().isStarting(); }));
        EXPECT_LT(ticker.longestGap(), kWithoutWaiting.count())
            << "the window's loop stood still as the sound started";
        ASSERT_TRUE(player.isPlaying()) << player.errorMessage().toStdString();
        const auto &output = static_cast<const PulseAudioOutput &>(player.output());
        const auto asking = [&] {
            const auto outcomes = output.realtimeOutcomes();
            return std::ranges::count(outcomes, RealtimeThread::Outcome::Asking);
        };
        if (held) {
            EXPECT_TRUE(waitUntil([&] { return hung->bus->taken() > taken; }))
                << "RealtimeKit is asked on the bus";
        }
        // The sound flows at normal priority.
        const int64_t from = player.graph().currentFrame();
        EXPECT_TRUE(waitUntil([&] { return player.graph().currentFrame() - from > 48000 / 4; }));
        EXPECT_EQ(sched_getscheduler(output.clientThread()) & ~SCHED_RESET_ON_FORK, SCHED_OTHER);
        if (held) {
            EXPECT_EQ(asking(), 2) << "the bus still holds the question";
            EXPECT_LT(timed([&] { player = {}; }), kWithoutWaiting.count())
                << "closing the player waited on the bus";
            hung->bus->letGo();
        } else {
            EXPECT_TRUE(waitUntil([&] { return !output.realtimeOutcomes().empty() && asking() == 0; }))
                << "the asking ends";
            EXPECT_EQ(output.realtimeOutcomes(),
                      std::vector<RealtimeThread::Outcome>(output.realtimeOutcomes().size(),
                                                           RealtimeThread::Outcome::Unchanged));
            EXPECT_LT(timed([&] { player = {}; }), kWithoutWaiting.count())
                << "closing the player waited on the bus";
        }
        EXPECT_LT(ticker.longestGap(), kWithoutWaiting.count()) << "the window's loop stood still";
        if (cycle == 2) {
            EXPECT_TRUE(waitUntil([] {
                return !hasThreadNamed({QStringLiteral("AudioRender"), QStringLiteral("AudioOutput")});
            })) << "the player's threads end";
            threads = threadCount();
            descriptors = descriptorsAboveStandardError();
        }
    }
    // Once the last player's threads have gone: a real leak never settles.
    EXPECT_TRUE(waitUntil([&] { return threadCount() == threads; }))
        << "opening and playing again adds no threads: " << threadCount() << " against " << threads;
    EXPECT_TRUE(waitUntil([&] { return descriptorsAboveStandardError() == descriptors; }))
        << "nor descriptors";
}
