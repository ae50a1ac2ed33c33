// Sound comes back when the server does: a server that starts after Play found none, and one that
// ends and starts again on the same address, are used by the next Play of the same players.
#include "SoundServer.h"
#include "TestAudio.h"

#include "playback/AudioOutputFactory.h"
#include "playback/PracticePlaybackEngine.h"
#include "playback/StemsPlaybackEngine.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace brisola;
using namespace brisola::test;

namespace {

const QString kNoDevice = QStringLiteral("No audio output device is available.");

// A practice player and a stems player on the sound card, each with a tone of `seconds`.
struct Players {
    QTemporaryDir dir;
    AudioOutputFactory factory{AudioOutputFactory::Kind::SoundCard};
    PracticePlaybackEngine practice{factory.makeOutput()};
    StemsPlaybackEngine stems{factory.makeOutput()};

    explicit Players(double seconds)
    {
        const QString path = dir.path() + "/tone.wav";
        EXPECT_TRUE(writeWav(path, 48000, 2, sine(48000, 2, seconds, 440, 0.3f)));
        practice.load(path, {{0.1, true}}, {});
        stems.load({ProjectStem{QStringLiteral("vocals"), QUrl::fromLocalFile(path)}}, std::nullopt,
                   std::nullopt);
        EXPECT_TRUE(waitUntil([&] { return !practice.isLoading() && !stems.isLoading(); }));
    }

    // Presses Play on both and waits for the answer of the output.
    void play()
    {
        practice.play();
        stems.play();
        EXPECT_TRUE(waitUntil([&] {
            return !practice.output().isStarting() && !stems.output().isStarting();
        })) << "every start is answered";
    }
};

} // namespace

TEST(SoundServerComesBack, aServerStartedAfterAFailedPlayIsUsedByTheNextOne)
{
    SoundServer server;
    // Where the server will listen: nothing answers there yet.
    qputenv("PULSE_SERVER", ("unix:" + server.socket).toUtf8());
    Players players(0.3);
    players.play();
    ASSERT_FALSE(players.practice.isPlaying());
    ASSERT_FALSE(players.stems.isPlaying());
    ASSERT_EQ(players.practice.errorMessage(), kNoDevice);
    ASSERT_EQ(players.stems.errorMessage(), kNoDevice);

    // Another failure shown since (the studio writes its export's) is not the player's to clear.
    const QString exportFailure = QStringLiteral("The stems could not be exported.");
    players.stems.setErrorMessage(exportFailure);

    if (!server.start())
        GTEST_SKIP() << "no PulseAudio server could be started";
    players.play();
    EXPECT_TRUE(players.practice.isPlaying());
    EXPECT_TRUE(players.practice.output().isRunning());
    EXPECT_TRUE(players.practice.errorMessage().isNull()) << "the failure no longer holds";
    EXPECT_TRUE(players.stems.isPlaying());
    EXPECT_TRUE(players.stems.output().isRunning());
    EXPECT_EQ(players.stems.errorMessage(), exportFailure);
    EXPECT_EQ(server.streamCount(), 2) << "both players play into the server that came later";
    EXPECT_TRUE(waitUntil([&] { return !players.practice.isPlaying() && !players.stems.isPlaying(); }))
        << "the device pulled the whole tone";
}

// A server that ends while the players play (a crash, an update, a headset switch) stops them with
// the sentence; while it is gone Play says so again; once it answers on the same address again, the
// next Play of each player plays into it, without a new player.
TEST(SoundServerComesBack, aServerEndedAndStartedAgainIsUsedByTheNextPlay)
{
    SoundServer server;
    if (!server.start())
        GTEST_SKIP() << "no PulseAudio server could be started";
    Players players(30);
    players.play();
    ASSERT_TRUE(players.practice.isPlaying());
    ASSERT_TRUE(players.stems.isPlaying());
    ASSERT_EQ(server.streamCount(), 2);

    server.stop();
    EXPECT_TRUE(waitUntil([&] { return !players.practice.isPlaying() && !players.stems.isPlaying(); }))
        << "the players stop when the server goes away";
    EXPECT_EQ(players.practice.errorMessage(), kNoDevice);
    EXPECT_EQ(players.stems.errorMessage(), kNoDevice);

    players.play();
    EXPECT_FALSE(players.practice.isPlaying());
    EXPECT_FALSE(players.stems.isPlaying());
    EXPECT_EQ(players.practice.errorMessage(), kNoDevice);
    EXPECT_EQ(players.stems.errorMessage(), kNoDevice);

    ASSERT_TRUE(server.start()) << "the server starts again on its address";
    players.play();
    EXPECT_TRUE(players.practice.isPlaying());
    EXPECT_TRUE(players.stems.isPlaying());
    EXPECT_TRUE(players.practice.errorMessage().isNull());
    EXPECT_TRUE(players.stems.errorMessage().isNull());
    EXPECT_EQ(server.streamCount(), 2) << "both players play into the server that came back";
    // The server takes their sound: each graph renders on well past what it renders ahead.
    const auto heardFor = [](auto &player, double seconds) {
        const int64_t from = player.graph().currentFrame();
        return waitUntil([&] { return player.graph().currentFrame() - from > seconds * 48000; });
    };
    EXPECT_TRUE(heardFor(players.practice, 0.5));
    EXPECT_TRUE(heardFor(players.stems, 0.5));
}
