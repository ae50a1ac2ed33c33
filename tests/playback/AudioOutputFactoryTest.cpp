#include "TestAudio.h"

#include "playback/AudioOutputFactory.h"
#include "playback/ManualOutput.h"
#include "playback/NullOutput.h"
#include "playback/PracticePlaybackEngine.h"
#include "playback/QtAudioOutput.h"
#include "playback/StemsPlaybackEngine.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace brisola;
using namespace brisola::test;

TEST(AudioOutputFactory, makesTheOutputOfItsKind)
{
    using Kind = AudioOutputFactory::Kind;
    enum class Made { SoundCard, Silent, Manual };
    struct Case {
        Kind kind;
        bool hasDevice;
        Made made;
    };
    const Case cases[] = {
        {Kind::SoundCard, true, Made::SoundCard},
        {Kind::SoundCard, false, Made::Silent},
        {Kind::Silent, true, Made::Silent},
        {Kind::Manual, true, Made::Manual},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.kind) * 2 + int(c.hasDevice));
        AudioOutputFactory factory(c.kind, [&] { return c.hasDevice; });
        const std::unique_ptr<AudioOutput> output = factory.makeOutput();
        ASSERT_TRUE(output);
        EXPECT_EQ(dynamic_cast<QtAudioOutput *>(output.get()) != nullptr, c.made == Made::SoundCard);
        EXPECT_EQ(dynamic_cast<NullOutput *>(output.get()) != nullptr, c.made == Made::Silent);
        EXPECT_EQ(dynamic_cast<ManualOutput *>(output.get()) != nullptr, c.made == Made::Manual);
        EXPECT_EQ(factory.lastManualOutput(), c.made == Made::Manual ? output.get() : nullptr);
        EXPECT_FALSE(output->isRunning());
    }
}

TEST(AudioOutputFactory, asksForTheSoundDeviceAtEachOutput)
{
    bool hasDevice = false;
    AudioOutputFactory factory(AudioOutputFactory::Kind::SoundCard, [&] { return hasDevice; });
    EXPECT_TRUE(dynamic_cast<NullOutput *>(factory.makeOutput().get()));
    hasDevice = true;
    EXPECT_TRUE(dynamic_cast<QtAudioOutput *>(factory.makeOutput().get()));
}

// With no sound server the system offers no output device: the players still run, so that the
// cursor moves, and each shows why nothing is heard where a screen shows a player's errors.
TEST(AudioOutputFactory, playersWithoutASoundDeviceSayWhyNothingIsHeard)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/tone.wav";
    ASSERT_TRUE(writeWav(path, 48000, 2, sine(48000, 2, 0.5, 440, 0.5f)));
    AudioOutputFactory factory(AudioOutputFactory::Kind::SoundCard, [] { return false; });

    PracticePlaybackEngine practice(factory.makeOutput());
    practice.load(path, {{0.0, true}}, {});
    QSignalSpy practiceError(&practice, &PracticePlayer::errorMessageChanged);
    practice.play();
    EXPECT_TRUE(practice.isPlaying());
    EXPECT_EQ(practice.errorMessage(), "No audio output device is available.");
    EXPECT_EQ(practiceError.count(), 1);

    StemsPlaybackEngine stems(factory.makeOutput());
    stems.load({ProjectStem{QStringLiteral("vocals"), QUrl::fromLocalFile(path)}}, std::nullopt,
               std::nullopt);
    ASSERT_TRUE(stems.errorMessage().isNull());
    stems.play();
    EXPECT_TRUE(stems.isPlaying());
    EXPECT_EQ(stems.errorMessage(), "No audio output device is available.");
}

// A screen drives its player only through the seam and binds its properties by name.
TEST(PracticePlayer, aPlaybackEngineOnAManualOutputPlaysThroughTheSeam)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/tone.wav";
    ASSERT_TRUE(writeWav(path, 48000, 2, sine(48000, 2, 0.5, 440, 0.5f)));
    AudioOutputFactory factory(AudioOutputFactory::Kind::Manual);
    std::unique_ptr<PracticePlayer> player = std::make_unique<PracticePlaybackEngine>(factory.makeOutput());
    ManualOutput *output = factory.lastManualOutput();
    ASSERT_TRUE(output);
    auto &graph = static_cast<PracticePlaybackEngine &>(*player).graph();

    QSignalSpy playing(player.get(), &PracticePlayer::isPlayingChanged);
    QSignalSpy duration(player.get(), &PracticePlayer::durationChanged);
    QSignalSpy pitch(player.get(), &PracticePlayer::pitchChanged);
    QSignalSpy click(player.get(), &PracticePlayer::clickEnabledChanged);

    EXPECT_TRUE(player->setProperty("pitch", 3.0f));
    EXPECT_TRUE(player->setProperty("clickEnabled", false));
    EXPECT_EQ(player->pitch(), 3.0f);
    EXPECT_FALSE(player->clickEnabled());
    EXPECT_EQ(pitch.count(), 1);
    EXPECT_EQ(click.count(), 1);

    player->load(path, {{0.0, true}}, {});
    EXPECT_EQ(duration.count(), 1);
    EXPECT_DOUBLE_EQ(player->property("duration").toDouble(), 0.5);
    EXPECT_FALSE(player->property("isLoading").toBool());
    ASSERT_TRUE(QMetaObject::invokeMethod(player.get(), "play"));
    EXPECT_TRUE(player->property("isPlaying").toBool());

    const auto heard = renderAndDeliver(*output, graph, 1.0, 48000);
    EXPECT_GT(rms(heard, 2, 0, 4800, 19200), 0.2);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(playing.count(), 2);
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.5);
    EXPECT_TRUE(player->property("errorMessage").toString().isNull());
}
