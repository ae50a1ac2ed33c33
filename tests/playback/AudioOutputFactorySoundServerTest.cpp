// A program of its own: the private server is the process's sound server while it runs.
#include "SoundServer.h"
#include "TestAudio.h"

#include "playback/AudioOutputFactory.h"
#include "playback/PracticePlaybackEngine.h"
#include "playback/StemsPlaybackEngine.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

using namespace brisola;
using namespace brisola::test;

namespace {

// A gtest environment's SetUp runs before the first test and TearDown after the last, so one
// server serves every test of this program.
class PrivateSoundServer : public ::testing::Environment {
public:
    void SetUp() override
    {
        sound = std::make_unique<SoundServer>();
        // A server that fails to start leaves `sound` null, and each test skips on that rather
        // than failing.
        if (!sound->start())
            sound.reset();
    }
    void TearDown() override { sound.reset(); }

    static inline std::unique_ptr<SoundServer> sound;
};
// gtest takes ownership of the environment; the constant only makes the registration run during
// static initialisation, before the tests.
const auto *const kPrivateSoundServer = ::testing::AddGlobalTestEnvironment(new PrivateSoundServer);

} // namespace

TEST(AudioOutputFactory, playersWithASoundDevicePlayThroughIt)
{
    const std::unique_ptr<SoundServer> &server = PrivateSoundServer::sound;
    if (!server)
        GTEST_SKIP() << "no PulseAudio server could be started";
    // No stream exists before the players start, so the counts of 1 and 2 below come only from
    // them.
    ASSERT_EQ(server->streamCount(), 0);
    QTemporaryDir dir;
    const QString path = dir.path() + "/tone.wav";
    ASSERT_TRUE(writeWav(path, 48000, 2, sine(48000, 2, 0.3, 440, 0.3f)));
    AudioOutputFactory factory(AudioOutputFactory::Kind::SoundCard);

    PracticePlaybackEngine practice(factory.makeOutput());
    practice.load(path, {{0.1, true}}, {});
    practice.play();
    // The output starts asynchronously; the checks below only mean something once its start has
    // been answered.
    EXPECT_TRUE(waitUntil([&] { return !practice.output().isStarting(); }));
    EXPECT_TRUE(practice.errorMessage().isNull()) << practice.errorMessage().toStdString();
    EXPECT_TRUE(practice.isPlaying());
    EXPECT_TRUE(practice.output().isRunning());
    EXPECT_EQ(server->streamCount(), 1) << "the practice player plays into the server";
    EXPECT_TRUE(waitUntil([&] { return !practice.isPlaying(); })) << "the device pulled the whole tone";
    // The device pulled every frame, so the cursor stands at the end of the 0.3-second tone.
    EXPECT_DOUBLE_EQ(practice.currentTime(), 0.3);

    StemsPlaybackEngine stems(factory.makeOutput());
    stems.load({ProjectStem{QStringLiteral("vocals"), QUrl::fromLocalFile(path)}}, std::nullopt,
               std::nullopt);
    stems.play();
    EXPECT_TRUE(waitUntil([&] { return !stems.output().isStarting(); }));
    EXPECT_TRUE(stems.errorMessage().isNull()) << stems.errorMessage().toStdString();
    EXPECT_TRUE(stems.isPlaying());
    EXPECT_TRUE(stems.output().isRunning());
    // The practice player's stream is still counted after its tone ended, so the stems player's
    // stream makes two.
    EXPECT_EQ(server->streamCount(), 2) << "the stems player plays into the server beside it";
    EXPECT_TRUE(waitUntil([&] { return !stems.isPlaying(); })) << "the device pulled the whole tone";
    EXPECT_DOUBLE_EQ(stems.currentTime(), stems.duration());
}
