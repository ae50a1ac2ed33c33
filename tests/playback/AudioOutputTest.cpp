/*
 * Plays a 0.2-second silent file through a NullOutput, with no sound device at all, and checks
 * that playback still ends on its own, takes about as long as the audio lasts, and renders no more
 * of the graph than the wall-clock time allows plus 0.1 second.
 */
#include "TestAudio.h"

#include "TestLoop.h"

#include "playback/AudioGraph.h"
#include "playback/NullOutput.h"
#include "playback/PracticePlaybackEngine.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

using namespace brisola;
using namespace brisola::test;

TEST(NullOutput, rendersInRealTimeSoPlaybackRunsHeadless)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/short.wav";
    // 48000 / 5 * 2 = 19200 samples, which at two channels is 9600 frames, or 0.2 second at 48000
    // Hz.
    ASSERT_TRUE(writeWav(path, 48000, 2, std::vector<float>(48000 / 5 * 2, 0.0f)));
    PracticePlaybackEngine engine(std::make_unique<NullOutput>(48000));
    engine.load(path, {{0.1, true}}, {});
    QElapsedTimer clock;
    clock.start();
    engine.play();
    ASSERT_TRUE(engine.isPlaying());
    EXPECT_TRUE(waitUntil([&] { return !engine.isPlaying(); }));
    // 150 ms sits below the 0.2 s of audio, which leaves room for timer slack while still failing
    // a render that runs unpaced.
    EXPECT_GE(clock.elapsed(), 150) << "not faster than real time";
    EXPECT_DOUBLE_EQ(engine.currentTime(), 0.2);
    const double rendered = double(engine.graph().currentFrame()) / 48000;
    EXPECT_LT(rendered, double(clock.elapsed()) / 1000 + 0.1);
}
