// Both players on an output that answers its start later, as one on a sound server does: what
// shows while it is asked, and what its answer (or a loss of the device while playing) does.
#include "AnyPlayer.h"
#include "LogCapture.h"
#include "TestAudio.h"

#include "playback/ManualOutput.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

using namespace brisola;
using namespace brisola::test;

namespace {

constexpr int kRate = 48000;
const QString kNoDevice = QStringLiteral("No audio output device is available.");

// A player of the kind asked for on a manual output, and that output.
struct Player : AnyPlayer {
    ManualOutput *output = nullptr;
};

Player makePlayer(bool stems, const QString &path)
{
    auto manual = std::make_unique<ManualOutput>(kRate);
    Player player;
    player.output = manual.get();
    static_cast<AnyPlayer &>(player) = openPlayer(stems, std::move(manual), path);
    return player;
}

struct PlaybackTransportTest : ::testing::TestWithParam<bool> {
    QTemporaryDir dir;

    Player player(double seconds)
    {
        const QString path = dir.path() + "/tone.wav";
        EXPECT_TRUE(writeWav(path, kRate, 2, sine(kRate, 2, seconds, 440, 0.5f)));
        return makePlayer(GetParam(), path);
    }
    static std::vector<float> render(Player &p, double seconds)
    {
        return renderAndDeliver(*p.output, p.graph(), seconds, kRate);
    }
};

} // namespace

// Until the output has started nothing shows as playing; its start then plays what Play scheduled.
TEST_P(PlaybackTransportTest, aStartTheOutputAnswersLaterPlaysOnceItHasStarted)
{
    Player p = player(1.0);
    p.output->holdNextStart();
    p.play();
    EXPECT_TRUE(p.output->isStarting());
    EXPECT_FALSE(p.isPlaying());
    EXPECT_FALSE(p.hasTimer());
    EXPECT_TRUE(p.errorMessage().isNull());
    p.play(); // a second press while it is asked changes nothing
    EXPECT_FALSE(p.isPlaying());

    p.output->answerStart();
    EXPECT_TRUE(p.isPlaying());
    EXPECT_TRUE(p.hasTimer());
    const std::vector<float> heard = render(p, 0.5);
    EXPECT_GT(rms(heard, 2, 0, kRate / 5, kRate / 2), 0.2) << "the tone plays";
}

// A start that fails later shows as one that failed at once: stopped, with the sentence (and, for
// the practice player, its one log line). The next Play tries again and clears it.
TEST_P(PlaybackTransportTest, aStartThatFailsLaterLeavesThePlayerStoppedWithTheSentence)
{
    Player p = player(1.0);
    LogCapture log("com.brisola.mac.PracticePlayback");
    p.output->holdNextStart();
    p.play();
    p.output->failStart(kNoDevice);
    EXPECT_FALSE(p.isPlaying());
    EXPECT_FALSE(p.hasTimer());
    EXPECT_FALSE(p.output->isRunning());
    EXPECT_EQ(p.errorMessage(), kNoDevice);
    EXPECT_EQ(log.messages(),
              p.logsStartFailures ? QStringList{"Playback start failed: " + kNoDevice} : QStringList{});
    EXPECT_LT(rms(render(p, 0.2), 2, 0, 0, kRate / 5), 1e-6) << "nothing plays";

    p.play();
    EXPECT_TRUE(p.isPlaying());
    EXPECT_TRUE(p.errorMessage().isNull());
}

// Pausing while the output is asked means the answer starts nothing.
TEST_P(PlaybackTransportTest, aPauseWhileTheOutputIsAskedKeepsThePlayerStoppedWhenItAnswers)
{
    Player p = player(1.0);
    p.output->holdNextStart();
    p.play();
    p.pause();
    p.output->answerStart();
    EXPECT_FALSE(p.isPlaying());
    EXPECT_FALSE(p.hasTimer());
    EXPECT_LT(rms(render(p, 0.3), 2, 0, 0, kRate * 3 / 10), 1e-6) << "nothing plays";
}

// The output renders ahead of its device before it has started: a song that ends meanwhile ends
// once the start is answered, instead of leaving the player playing with nothing to play.
TEST_P(PlaybackTransportTest, aSongThatEndsBeforeTheOutputAnswersEndsWhenItDoes)
{
    Player p = player(0.05);
    p.output->holdNextStart();
    p.play();
    render(p, 0.3);
    QCoreApplication::processEvents();
    EXPECT_FALSE(p.isPlaying());

    p.output->answerStart();
    EXPECT_FALSE(p.isPlaying());
    EXPECT_FALSE(p.hasTimer());
    EXPECT_DOUBLE_EQ(p.currentTime(), p.duration());
}

// A device lost while playing (the sound server went away) stops the player where it was heard,
// says so, and logs no start failure; the next Play starts again.
TEST_P(PlaybackTransportTest, aDeviceLostWhilePlayingStopsThePlayerWithTheSentence)
{
    Player p = player(2.0);
    LogCapture log("com.brisola.mac.PracticePlayback");
    p.play();
    ASSERT_TRUE(p.isPlaying());
    render(p, 0.5);
    p.output->lose(kNoDevice);
    EXPECT_FALSE(p.isPlaying());
    EXPECT_FALSE(p.hasTimer());
    EXPECT_EQ(p.errorMessage(), kNoDevice);
    EXPECT_GT(p.currentTime(), 0.3) << "the position stays where the sound was";
    EXPECT_TRUE(log.messages().isEmpty());

    p.play();
    EXPECT_TRUE(p.isPlaying());
    EXPECT_TRUE(p.errorMessage().isNull());
}

INSTANTIATE_TEST_SUITE_P(BothPlayers, PlaybackTransportTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "stems" : "practice"; });
