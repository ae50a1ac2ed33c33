#include "TestAudio.h"

#include "TestLoop.h"

#include "playback/AudioError.h"
#include "playback/AudioGraph.h"
#include "playback/NullOutput.h"
#include "playback/PracticePlaybackEngine.h"
#include "playback/QtAudioOutput.h"

#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QTemporaryDir>

using namespace brisola;
using namespace brisola::test;

TEST(QtAudioOutput, failsCleanlyWithoutAnOutputDevice)
{
    if (!QMediaDevices::defaultAudioOutput().isNull())
        GTEST_SKIP() << "this machine has a sound output";
    QtAudioOutput output;
    AudioGraph graph(output.sampleRate());
    try {
        output.start(graph);
        FAIL() << "started without a device";
    } catch (const AudioError &error) {
        EXPECT_EQ(error.text(), "No audio output device is available.");
    }
    EXPECT_FALSE(output.isRunning());
}

TEST(NullOutput, rendersInRealTimeSoPlaybackRunsHeadless)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/short.wav";
    ASSERT_TRUE(writeWav(path, 48000, 2, std::vector<float>(48000 / 5 * 2, 0.0f)));
    PracticePlaybackEngine engine(std::make_unique<NullOutput>(48000));
    engine.load(path, {{0.1, true}}, {});
    QElapsedTimer clock;
    clock.start();
    engine.play();
    ASSERT_TRUE(engine.isPlaying());
    EXPECT_TRUE(waitUntil([&] { return !engine.isPlaying(); }));
    EXPECT_GE(clock.elapsed(), 150) << "not faster than real time";
    EXPECT_DOUBLE_EQ(engine.currentTime(), 0.2);
    const double rendered = double(engine.graph().currentFrame()) / 48000;
    EXPECT_LT(rendered, double(clock.elapsed()) / 1000 + 0.1);
}
