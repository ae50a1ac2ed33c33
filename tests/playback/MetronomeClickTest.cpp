/*
 * Checks the metronome's click sound and the planner that turns beats into clicks. It covers the
 * click buffer's length, shape and exact samples for a format, and which formats give no buffer.
 * It also covers how beats and count-in beats within a window become ordered offsets or frame
 * positions with the output latency added.
 */
#include "playback/MetronomeClick.h"
#include "playback/PracticePlaybackPlanner.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace brisola;

TEST(MetronomeClick, lastsThirtyFiveMillisecondsStartingAtZeroAndDecayingToNothing)
{
    struct Case {
        double rate;
        int64_t frames;
    };
    // The length is 35 ms cut to whole frames: 0.035 × 44100 = 1543.5 gives 1543, and 0.035 ×
    // 48000 gives 1680.
    for (const Case c : {Case{44100, 1543}, Case{48000, 1680}}) {
        const AudioBufferPtr click = MetronomeClick::makeClickBuffer({c.rate, 2, true}, 1000, 0.55f);
        ASSERT_TRUE(click) << c.rate;
        EXPECT_EQ(click->frames(), c.frames);
        EXPECT_EQ(click->samples.front(), 0.0f);
        EXPECT_LT(std::abs(click->samples.back()), 1e-16f);
        float peak = 0;
        int64_t peakFrame = 0;
        for (int64_t j = 0; j < click->frames(); ++j) {
            EXPECT_EQ(click->frame(j)[0], click->frame(j)[1]);
            if (std::abs(click->frame(j)[0]) > peak) {
                peak = std::abs(click->frame(j)[0]);
                peakFrame = j;
            }
        }
        EXPECT_LT(peakFrame, int64_t(c.rate / 1000)) << "largest sample within the first millisecond";
        EXPECT_LE(peak, 0.55f);
    }
}

TEST(MetronomeClick, followsTheSynthesisFormulaInSinglePrecision)
{
    const AudioBufferPtr click = MetronomeClick::makeClickBuffer({44100, 1, true}, 1500, 0.85f);
    ASSERT_TRUE(click);
    for (int j : {1, 7, 100, 1000}) {
        // The phase and the envelope are each computed in double and cast to float before the
        // float product, so the comparison can be exact; 1543 is the click's length at 44100 Hz.
        const float phase = float(2.0 * M_PI * 1500.0 * j / 44100.0);
        const float envelope = float(std::pow(1.0 - j / 1543.0, 5.0));
        EXPECT_EQ(click->samples[std::size_t(j)], 0.85f * sinf(phase) * envelope) << j;
    }
}

TEST(MetronomeClick, formatsThatCannotHoldFloatSamplesGiveNoBuffer)
{
    // No float samples, no channels, or a rate that is not a number each give a null buffer.
    EXPECT_FALSE(MetronomeClick::makeClickBuffer({48000, 2, false}, 1000, 0.55f));
    EXPECT_FALSE(MetronomeClick::makeClickBuffer({48000, 0, true}, 1000, 0.55f));
    EXPECT_FALSE(MetronomeClick::makeClickBuffer({NAN, 2, true}, 1000, 0.55f));
}

TEST(PracticePlaybackPlanner, keepsBeatsInsideTheWindowWithATenthOfAMillisecondOfSlack)
{
    struct Case {
        double beat;
        bool kept;
    };
    // With the window from 10 to 20, 9.99995 (0.05 ms early) is kept and 9.9998 (0.2 ms early) is
    // dropped; at the end the slack cuts inward, so 19.99995 is dropped and 19.9998 kept.
    const Case cases[] = {{9.99995, true}, {9.9998, false}, {19.99995, false}, {19.9998, true}, {15, true}};
    for (const Case c : cases) {
        const auto clicks =
            PracticePlaybackPlanner::clicks(std::vector<PracticeBeat>{{c.beat, true}}, 10, 20, 0.03);
        ASSERT_EQ(clicks.size(), c.kept ? 1u : 0u) << c.beat;
        if (c.kept) {
            // The offset is the latency plus the time past the window's start, never less than the
            // latency.
            EXPECT_DOUBLE_EQ(clicks[0].offset, 0.03 + std::max(0.0, c.beat - 10)) << c.beat;
        }
    }
    const auto early =
        PracticePlaybackPlanner::clicks(std::vector<PracticeBeat>{{9.99995, true}}, 10, 20, 0.03);
    EXPECT_EQ(early[0], (ScheduledPracticeClick{0.03, true}))
        << "a beat just before the start sounds at once";
}

TEST(PracticePlaybackPlanner, placesCountInFirstOnTiesAndEverythingInOffsetOrder)
{
    const std::vector<PracticeBeat> beats{{2.0, false}, {1.0, true}, {0.5, false}};
    const std::vector<double> countIn{1.0, 0.25, 30.0};
    // At 48000 Hz, count-in 1.0 and the accented beat 1.0 both land on 48000, with the count-in
    // first; the 30 s count-in beat lies past the end of 10 and is not placed.
    const auto placed = PracticePlaybackPlanner::placeClicks(countIn, beats, 0, 10, 0.0, 48000);
    const std::vector<PlacedPracticeClick> expected{
        {12000, false}, {24000, false}, {48000, false}, {48000, true}, {96000, false}};
    EXPECT_EQ(placed, expected);
}

TEST(PracticePlaybackPlanner, countInBeatsAreNeverAccentedAndOffsetsIncludeTheLatency)
{
    const auto placed = PracticePlaybackPlanner::placeClicks({0.5}, {}, 0, 10, 0.0, 48000);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0], (PlacedPracticeClick{24000, false}));
    const auto late = PracticePlaybackPlanner::placeClicks({}, {{0.5, true}}, 0, 10, 0.25, 44100);
    // 0.5 s of beat plus 0.25 s of latency gives 33075 frames.
    EXPECT_EQ(late.front().sampleTime, int64_t(0.75 * 44100));
}

TEST(PracticePlaybackPlanner, leavesOutClicksWhoseSampleTimeCannotBeRepresented)
{
    // 1e300 s × 48000 does not fit a 64-bit frame count, so only the beat at 1 s is placed.
    const auto placed =
        PracticePlaybackPlanner::placeClicks({}, {{1e300, false}, {1.0, false}}, 0, INFINITY, 0.0, 48000);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].sampleTime, 48000);
    EXPECT_FALSE(PracticePlaybackPlanner::framePosition(NAN, 48000));
}
