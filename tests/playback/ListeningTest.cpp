// What a musician hears from the practice player, rendered offline and measured: pitch changes
// while playing, loop passes and the reported position against the sound.
#include "HeardSound.h"
#include "PracticeEngineFixture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <numbers>

using namespace brisola;
using namespace brisola::test;
using namespace brisola::test::HeardSound;

namespace {

constexpr int kRate = PracticeEngineFixture::kRate;

struct ListeningTest : PracticeEngineFixture {
    QString file(const QString &name, const std::vector<float> &stereo) { return wavFile(name, stereo); }
};

} // namespace

TEST_F(ListeningTest, pitchChangesWhilePlayingNeitherClickNorDip)
{
    std::vector<float> stereo(std::size_t(8 * kRate) * 2, 0.0f);
    tone(stereo, kRate, 0, 8, 440, 0.5f);
    engine->load(file("tone.wav", stereo), {}, {});
    engine->play();
    std::vector<float> heard = render(0.5);
    for (float pitch : {3.0f, 5.0f, 0.0f, -2.0f, 0.0f}) {
        engine->setPitch(pitch);
        const auto part = render(0.6);
        heard.insert(heard.end(), part.begin(), part.end());
    }
    EXPECT_LT(worstStep(heard, kRate, 440 * std::pow(2.0, 5.0 / 12)), 1.15);
    const int64_t frames = int64_t(heard.size() / 2);
    EXPECT_GT(lowestRms(heard, 4800, frames, 480), 0.5 * 0.5 / std::sqrt(2.0)) << "a dip in the sound";
}

TEST_F(ListeningTest, aLoopPassEndsWithTheRegionsEndAndReturnsWithoutSilence)
{
    // A tone throughout, with a marker tone in the loop region's last 20 ms.
    std::vector<float> stereo(std::size_t(3 * kRate) * 2, 0.0f);
    tone(stereo, kRate, 0, 3, 440, 0.4f);
    tone(stereo, kRate, 0.98, 1.0, 1320, 0.4f);
    const QString path = file("marked.wav", stereo);
    for (float pitch : {0.0f, 3.0f}) {
        SCOPED_TRACE(pitch);
        engine->stop(true);
        engine->setLoop(std::nullopt);
        engine->load(path, {}, {});
        engine->setPitch(pitch);
        engine->setLoop(TimeRange{0.5, 1.0});
        engine->play();
        const auto heard = render(2.1);
        const double marker = 1320 * std::pow(2.0, pitch / 12);
        for (int pass = 0; pass < 4; ++pass) {
            const int64_t end = int64_t(kRate / 2) * (pass + 1); // each pass is 0.5 s of the song
            EXPECT_GT(shareAt(heard, kRate, end - 864, end - 96, marker), 0.5) << "pass " << pass;
        }
        EXPECT_GT(lowestRms(heard, 4800, int64_t(heard.size() / 2), 96), 0.25 * 0.4 / std::sqrt(2.0))
            << "a gap in the sound";
        EXPECT_TRUE(engine->isPlaying());
        EXPECT_EQ(engine->scheduledStart(), 0.5) << "the passes need no restart";
        engine->updateCurrentTime();
        EXPECT_NEAR(engine->currentTime(), 0.5 + 0.1, 0.002) << "2.1 s in: the fifth pass, 0.1 s along";
    }

    // A tone whose cycles do not fit the pass: every return, the first one included, is a jump
    // in the waveform that the seam must smooth.
    std::vector<float> plain(std::size_t(3 * kRate) * 2, 0.0f);
    tone(plain, kRate, 0, 3, 437.3, 0.4f);
    engine->stop(true);
    engine->setLoop(std::nullopt);
    engine->setPitch(0);
    engine->load(file("plain.wav", plain), {}, {});
    engine->setLoop(TimeRange{0.5, 1.0});
    engine->play();
    const auto heard = render(2.1);
    EXPECT_LT(worstStep(heard, kRate, 437.3), 1.15);
}

TEST_F(ListeningTest, thePositionIsTheTimeOfTheSoundBeingHeard)
{
    // Silence, then a tone from 1.0 s: the position must reach 1.0 as the tone is heard.
    std::vector<float> stereo(std::size_t(2 * kRate) * 2, 0.0f);
    tone(stereo, kRate, 1.0, 2.0, 440, 0.5f);
    const QString path = file("onset.wav", stereo);
    output->setPresentationLatency(0.01);
    for (float pitch : {0.0f, 3.0f, -5.0f}) {
        SCOPED_TRACE(pitch);
        engine->load(path, {}, {});
        engine->setPitch(pitch);
        engine->play();
        std::vector<float> heard;
        const int64_t reachedAt = renderUntilPosition(*engine, *output, 1.0, int64_t(1.5 * kRate), heard);
        ASSERT_GE(reachedAt, 0);
        // The tone is heard from the middle of its rise; it leaves the output 10 ms after it was
        // rendered.
        const int64_t onset = heardOnset(heard, 0.5, kRate);
        ASSERT_GE(onset, 0);
        EXPECT_NEAR(double(reachedAt), double(onset + kRate / 100), 0.002 * kRate);
        engine->stop(true);
    }
}
