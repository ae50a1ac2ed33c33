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

#include "playback/AudioOutputFactory.h"
#include "playback/PracticePlaybackEngine.h"
#include "playback/PulseAudioOutput.h"
#include "playback/RealtimeThread.h"
#include "playback/StemsPlaybackEngine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

#include <sched.h>

using namespace brisola;
using namespace brisola::test;

namespace {

const QString kNoDevice = QStringLiteral("No audio output device is available.");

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

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

qint64 timed(const std::function<void()> &call)
{
    QElapsedTimer clock;
    clock.start();
    call();
    return clock.elapsed();
}

} // namespace

// Opening a player, Play and closing it return at once; the start ends after the server's patience
// with the sentence (and the practice player's log line), the window's loop turning meanwhile; and
// Play after Play adds no threads or descriptors.
TEST(UnansweredServices, playersNeverWaitOnASoundServerThatDoesNotAnswer)
{
    ASSERT_TRUE(hung->sound->isListening());
    qputenv("PULSE_SERVER", hung->soundServer());
    const qint64 patience = PulseAudioOutput::kServerPatience.count();
    QTemporaryDir dir;
    const QString path = dir.path() + "/tone.wav";
    ASSERT_TRUE(writeWav(path, 48000, 2, sine(48000, 2, 1.0, 440, 0.3f)));
    AudioOutputFactory factory(AudioOutputFactory::Kind::SoundCard);
    for (const bool stems : {false, true}) {
        SCOPED_TRACE(stems ? "stems player" : "practice player");
        LogCapture log("com.brisola.mac.PracticePlayback");
        AnyPlayer player;
        EXPECT_LT(timed([&] { player = openPlayer(stems, factory.makeOutput(), path); }), patience);
        int threads = 0;
        std::vector<std::string> descriptors;
        constexpr int kPlays = 3;
        for (int attempt = 1; attempt <= kPlays; ++attempt) {
            SCOPED_TRACE(attempt);
            Ticker ticker;
            QElapsedTimer sincePlay;
            sincePlay.start();
            EXPECT_LT(timed(player.play), patience) << "Play waited on the server";
            EXPECT_TRUE(player.output().isStarting());
            EXPECT_TRUE(waitUntil([&] { return !player.output().isStarting(); }));
            // A server that never answers counts as none after the patience, not the whole start's limit.
            EXPECT_LT(sincePlay.elapsed(), PulseAudioOutput::kStartLimit.count());
            EXPECT_GT(ticker.ticks(), 0);
            EXPECT_LT(ticker.longestGap(), patience) << "the window's loop stood still";
            EXPECT_FALSE(player.isPlaying());
            EXPECT_EQ(player.errorMessage(), kNoDevice);
            EXPECT_EQ(log.messages().size(), stems ? 0 : attempt);
            if (attempt == 1) {
                threads = threadCount();
                descriptors = descriptorsAboveStandardError();
            }
        }
        EXPECT_EQ(threadCount(), threads) << "Play after Play adds no threads";
        EXPECT_EQ(descriptorsAboveStandardError(), descriptors) << "nor descriptors";

        player.play();
        ASSERT_TRUE(player.output().isStarting());
        EXPECT_LT(timed([&] { player = {}; }), patience) << "closing the player waited on the server";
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
    const qint64 patience = RealtimeThread::kRealtimeKitTimeout.count();
    QTemporaryDir dir;
    const QString path = dir.path() + "/tone.wav";
    // Short enough to be decoded at once: a long song's decoding thread and its cache file would
    // come and go beside what is counted.
    ASSERT_TRUE(writeWav(path, 48000, 2, sine(48000, 2, 10, 440, 0.3f)));
    AudioOutputFactory factory(AudioOutputFactory::Kind::SoundCard);
    int threads = 0;
    std::vector<std::string> descriptors;
    for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE(cycle);
        Ticker ticker;
        AnyPlayer player;
        EXPECT_LT(timed([&] { player = openPlayer(false, factory.makeOutput(), path); }), patience);
        EXPECT_LT(timed(player.play), patience) << "Play waited on the bus";
        EXPECT_TRUE(waitUntil([&] { return !player.output().isStarting(); }));
        ASSERT_TRUE(player.isPlaying()) << player.errorMessage().toStdString();
        const auto &output = static_cast<const PulseAudioOutput &>(player.output());
        const auto settled = [&] {
            const auto outcomes = output.realtimeOutcomes();
            return !outcomes.empty() && std::none_of(outcomes.begin(), outcomes.end(), [](auto outcome) {
                return outcome == RealtimeThread::Outcome::Asking;
            });
        };
        EXPECT_TRUE(waitUntil(settled)) << "the asking ends";
        EXPECT_EQ(output.realtimeOutcomes(),
                  std::vector<RealtimeThread::Outcome>(output.realtimeOutcomes().size(),
                                                       RealtimeThread::Outcome::Unchanged));
        // The sound flows at normal priority.
        const int64_t from = player.graph().currentFrame();
        EXPECT_TRUE(waitUntil([&] { return player.graph().currentFrame() - from > 48000 / 4; }));
        EXPECT_EQ(sched_getscheduler(output.clientThread()) & ~SCHED_RESET_ON_FORK, SCHED_OTHER);
        EXPECT_LT(ticker.longestGap(), patience) << "the window's loop stood still";
        EXPECT_LT(timed([&] { player = {}; }), patience) << "closing the player waited on the bus";
        if (cycle == 1) {
            threads = threadCount();
            descriptors = descriptorsAboveStandardError();
        }
    }
    EXPECT_EQ(threadCount(), threads) << "opening and playing again adds no threads";
    EXPECT_EQ(descriptorsAboveStandardError(), descriptors) << "nor descriptors";
}
