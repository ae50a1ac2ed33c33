// A program of its own: the process must find no sound server when it first asks for sound, and a
// server must appear later.
#include "SoundServer.h"
#include "TestAudio.h"

#include "playback/AudioOutputFactory.h"
#include "playback/PracticePlaybackEngine.h"
#include "playback/StemsPlaybackEngine.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace brisola;
using namespace brisola::test;

// A sound server started after Play found none is used by the next Play of the same players.
TEST(AudioOutputFactory, aSoundServerStartedAfterAFailedPlayIsUsedByTheNextOne)
{
    SoundServer server;
    // Where the server will listen: nothing answers there yet.
    qputenv("PULSE_SERVER", ("unix:" + server.socket).toUtf8());
    QTemporaryDir dir;
    const QString path = dir.path() + "/tone.wav";
    ASSERT_TRUE(writeWav(path, 48000, 2, sine(48000, 2, 0.3, 440, 0.3f)));
    AudioOutputFactory factory(AudioOutputFactory::Kind::SoundCard);
    PracticePlaybackEngine practice(factory.makeOutput());
    practice.load(path, {{0.1, true}}, {});
    StemsPlaybackEngine stems(factory.makeOutput());
    stems.load({ProjectStem{QStringLiteral("vocals"), QUrl::fromLocalFile(path)}}, std::nullopt,
               std::nullopt);

    practice.play();
    stems.play();
    ASSERT_FALSE(practice.isPlaying());
    ASSERT_FALSE(stems.isPlaying());
    ASSERT_EQ(practice.errorMessage(), "No audio output device is available.");
    ASSERT_EQ(stems.errorMessage(), "No audio output device is available.");

    // Another failure shown since (the studio writes its export's) is not the player's to clear.
    const QString exportFailure = QStringLiteral("The stems could not be exported.");
    stems.setErrorMessage(exportFailure);

    if (!server.start())
        GTEST_SKIP() << "no PulseAudio server could be started";
    practice.play();
    EXPECT_TRUE(practice.isPlaying());
    EXPECT_TRUE(practice.output().isRunning());
    EXPECT_TRUE(practice.errorMessage().isNull()) << "the failure no longer holds";
    stems.play();
    EXPECT_TRUE(stems.isPlaying());
    EXPECT_TRUE(stems.output().isRunning());
    EXPECT_EQ(stems.errorMessage(), exportFailure);
    EXPECT_EQ(server.streamCount(), 2) << "both players play into the server that came later";
    EXPECT_TRUE(waitUntil([&] { return !practice.isPlaying() && !stems.isPlaying(); }))
        << "the device pulled the whole tone";
}
