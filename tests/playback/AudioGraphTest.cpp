/*
 * Tests an audio graph by driving it through a manually clocked output: each test adds player
 * nodes, schedules buffers or segments on them, starts them with play, then pulls interleaved
 * stereo frames with render and checks onsets, levels, frequencies and sample times in what comes
 * out. The fixture starts the output on the graph before every test, so each render call advances
 * the graph's clock. Completion callbacks run only when deliverEvents or the Qt event loop runs.
 * Tests that loop over cases remove each player afterwards, so the next case's measurement
 * contains only the new player.
 */
#include "TestAudio.h"

#include "playback/AudioGraph.h"
#include "playback/ManualOutput.h"
#include "playback/MixerNode.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cmath>

using namespace brisola;
using namespace brisola::test;

namespace {

// Graph, output and every buffer share this rate, so frame counts here are also sample times, and
// 48000 frames is one second.
constexpr double kRate = 48000;

// Samples are interleaved, so a buffer of 10 frames and 2 channels holds 20 equal samples.
AudioBufferPtr constant(int frames, int channels, float value)
{
    auto buffer = std::make_shared<AudioBuffer>();
    buffer->sampleRate = kRate;
    buffer->channels = channels;
    buffer->samples.assign(std::size_t(frames) * std::size_t(channels), value);
    return buffer;
}

// A sine of amplitude 0.5 has an RMS of 0.5/sqrt(2), which is the "full" level the pan tests
// expect.
AudioBufferPtr sineBuffer(double seconds, double frequency, int channels = 2)
{
    auto buffer = std::make_shared<AudioBuffer>();
    buffer->sampleRate = kRate;
    buffer->channels = channels;
    buffer->samples = sine(int(kRate), channels, seconds, frequency, 0.5f);
    return buffer;
}

// Renders in uneven chunks so that quantum boundaries fall everywhere.
std::vector<float> renderFrames(ManualOutput &output, int frames)
{
    std::vector<float> out;
    static const int chunks[] = {300, 1024, 77, 2000, 513};
    // The output is stereo, so out.size()/2 counts the frames rendered so far. The chunk sizes
    // cycle, and the last chunk is clipped so that exactly frames frames come back. For example,
    // 555 frames render as 300 and then min(1024, 255).
    for (int i = 0; int(out.size()) / 2 < frames; ++i) {
        const int n = std::min(chunks[i % 5], frames - int(out.size()) / 2);
        const auto part = output.render(n);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

struct GraphFixture : ::testing::Test {
    AudioGraph graph{kRate};
    ManualOutput output{kRate};
    void SetUp() override { output.start(graph); }
};

using AudioGraphTest = GraphFixture;

} // namespace

// Buffer times count from the common start frame, not from the graph clock. Since out begins where
// play was called, a buffer at 1000 sounds at index 777 + 1000.
TEST_F(AudioGraphTest, scheduledBuffersSoundAtTheirSampleTimeFromTheCommonStartFrame)
{
    renderFrames(output, 555); // the graph clock is not at zero
    PlayerNode *first = graph.addPlayer();
    PlayerNode *second = graph.addPlayer();
    first->setPan(-1);
    second->setPan(1);
    first->scheduleBuffer(constant(10, 1, 1.0f), 1000);
    second->scheduleBuffer(constant(10, 2, 1.0f), 0);
    second->scheduleBuffer(constant(10, 2, 1.0f), 3001);
    graph.play({first, second}, graph.currentFrame() + 777);

    const auto out = renderFrames(output, 6000);
    EXPECT_EQ(firstOnset(out, 2, 0, 0.5f), 777 + 1000);
    EXPECT_EQ(firstOnset(out, 2, 1, 0.5f), 777);
    // Searching from frame 800 skips the 10-frame burst at 777 on the right and finds the one
    // scheduled at 3001.
    EXPECT_EQ(firstOnset(out, 2, 1, 0.5f, 800), 777 + 3001);
    // The player's timeline starts at the start frame, so after 6000 rendered frames it reads 6000
    // - 777.
    EXPECT_EQ(first->sampleTime(), 6000 - 777);
}

TEST_F(AudioGraphTest, aPlayerHasNoSampleTimeUntilItsLatestStartIsRendered)
{
    PlayerNode *player = graph.addPlayer();
    const AudioBufferPtr buffer = constant(48000, 2, 0.1f);
    player->scheduleSegment(buffer, 0, 48000);
    graph.play({player});
    renderFrames(output, 4800);
    ASSERT_EQ(player->sampleTime(), 4800);

    // The render thread has not taken the restart yet: 4800 belongs to the old start.
    player->scheduleSegment(buffer, 0, 48000);
    graph.play({player});
    // A second play discards the old sample time until a render takes the new start. After 100
    // frames the count restarts from zero.
    EXPECT_FALSE(player->hasSampleTime());
    output.render(100);
    EXPECT_EQ(player->sampleTime(), 100);

    // A stop clears the sample time, and later renders do not bring it back.
    graph.stop(player);
    EXPECT_FALSE(player->hasSampleTime());
    output.render(100);
    EXPECT_FALSE(player->hasSampleTime());
}

TEST_F(AudioGraphTest, segmentsCompleteWhenRenderedAndPendingOnesCompleteOnStop)
{
    PlayerNode *player = graph.addPlayer();
    const AudioBufferPtr buffer = constant(4000, 2, 0.25f);
    std::vector<int> completed;
    player->scheduleSegment(buffer, 0, 1000, [&] { completed.push_back(1); });
    player->scheduleSegment(buffer, 1000, 3000, [&] { completed.push_back(2); });
    graph.play({player});
    const auto out = renderFrames(output, 1500);
    // Frame 1499 lies past the first 1000-frame segment, so a full 0.25 there shows the second
    // segment continuing.
    EXPECT_NEAR(out[2 * 1499], 0.25f, 1e-6) << "the second segment follows the first without a gap";
    graph.deliverEvents();
    EXPECT_EQ(completed, std::vector<int>{1});

    // The second segment was still pending, so it completes once the stop has been rendered and
    // events are delivered.
    graph.stop(player);
    renderFrames(output, 10);
    graph.deliverEvents();
    EXPECT_EQ(completed, (std::vector<int>{1, 2}));

    // This player was never played, so its completion comes from the stop alone, with no render.
    PlayerNode *idle = graph.addPlayer();
    idle->scheduleSegment(buffer, 0, 10, [&] { completed.push_back(3); });
    graph.stop(idle);
    graph.deliverEvents();
    EXPECT_EQ(completed, (std::vector<int>{1, 2, 3})) << "a schedule discarded before playing completes too";
}

TEST_F(AudioGraphTest, completionsArriveThroughTheEventLoop)
{
    PlayerNode *player = graph.addPlayer();
    bool done = false;
    player->scheduleSegment(constant(100, 1, 0.1f), 0, 100, [&] { done = true; });
    graph.play({player});
    // Rendering 200 frames passes the end of the 100-frame segment, but the callback waits for
    // processEvents.
    output.render(200);
    EXPECT_FALSE(done) << "never inside render";
    QCoreApplication::processEvents();
    EXPECT_TRUE(done);
}

TEST_F(AudioGraphTest, volumeAndPanOfAMonoInputFollowTheBalanceLaw)
{
    struct Case {
        float volume;
        float pan;
        double left;
        double right;
    };
    // Under the balance law a centred mono input reaches both sides at full level. Moving the pan
    // toward one side scales the other side linearly, so pan 0.5 leaves the left at half.
    const double full = 0.5 / std::sqrt(2.0);
    const Case cases[] = {
        {1.0f, 0.0f, full, full},     {0.5f, 0.0f, full / 2, full / 2}, {1.0f, -1.0f, full, 0},
        {1.0f, 0.5f, full / 2, full}, {1.7f, -3.0f, full, 0}, // clamped to 1 and -1
        {0.0f, 0.0f, 0, 0},
    };
    for (const Case c : cases) {
        PlayerNode *player = graph.addPlayer();
        player->setVolume(c.volume);
        player->setPan(c.pan);
        // A NaN pan is dropped, so the pan set on the line above stays in force.
        player->setPan(NAN); // ignored
        player->scheduleSegment(sineBuffer(0.5, 1000, 1), 0, 24000);
        graph.play({player});
        const auto out = renderFrames(output, 24000);
        EXPECT_NEAR(rms(out, 2, 0, 0, 24000), c.left, 1e-3) << c.volume << " " << c.pan;
        EXPECT_NEAR(rms(out, 2, 1, 0, 24000), c.right, 1e-3) << c.volume << " " << c.pan;
        graph.removePlayer(player);
    }
}

TEST_F(AudioGraphTest, panningAStereoInputMovesBothChannelsWithEqualPower)
{
    // A stereo input with sound on one side only: wherever the pan goes, that sound keeps its
    // energy, split between the outputs by the equal-power law.
    struct Case {
        int soundingChannel;
        float volume;
        float pan;
        double left;
        double right;
    };
    // Equal power splits a one-sided sound at the middle position, so each side gets
    // full*sqrt(0.5) and half² + half² = full². A stereo input at pan 0 passes through unchanged.
    const double full = 0.5 / std::sqrt(2.0);
    const double half = full * std::sqrt(0.5);
    const Case cases[] = {
        {1, 1.0f, 0.0f, 0, full},  {1, 1.0f, -1.0f, full, 0},     {1, 1.0f, -0.5f, half, half},
        {1, 1.0f, 1.0f, 0, full},  {1, 0.5f, -1.0f, full / 2, 0}, {1, 1.7f, -3.0f, full, 0}, // clamped
        {0, 1.0f, 0.0f, full, 0},  {0, 1.0f, 1.0f, 0, full},      {0, 1.0f, 0.5f, half, half},
        {0, 1.0f, -1.0f, full, 0},
    };
    for (const Case c : cases) {
        auto buffer = std::make_shared<AudioBuffer>();
        buffer->sampleRate = kRate;
        buffer->channels = 2;
        // The mono sine goes into only the sounding channel of the interleaved stereo buffer, and
        // the other channel stays silent.
        const std::vector<float> mono = sine(int(kRate), 1, 0.5, 1000, 0.5f);
        buffer->samples.assign(mono.size() * 2, 0.0f);
        for (std::size_t i = 0; i < mono.size(); ++i)
            buffer->samples[2 * i + std::size_t(c.soundingChannel)] = mono[i];
        PlayerNode *player = graph.addPlayer();
        player->setVolume(c.volume);
        player->setPan(c.pan);
        player->scheduleSegment(buffer, 0, 24000);
        graph.play({player});
        const auto out = renderFrames(output, 24000);
        const auto trace = ::testing::Message()
                           << "channel " << c.soundingChannel << " volume " << c.volume << " pan " << c.pan;
        EXPECT_NEAR(rms(out, 2, 0, 0, 24000), c.left, 1e-3) << trace;
        EXPECT_NEAR(rms(out, 2, 1, 0, 24000), c.right, 1e-3) << trace;
        graph.removePlayer(player);
    }
}

TEST_F(AudioGraphTest, timePitchShiftsByCents)
{
    struct Case {
        float cents;
        double expected;
    };
    // 1200 cents is an octave. 300 cents is a quarter octave, so 440 Hz becomes 440 * 2^0.25,
    // about 523 Hz.
    for (const Case c :
         {Case{0, 440}, Case{1200, 880}, Case{-1200, 220}, Case{300, 440 * std::pow(2.0, 0.25)}}) {
        // The pitch is set on the shared time-pitch node before the player joins it through the
        // TimePitch route.
        graph.timePitch().setPitchCents(c.cents);
        PlayerNode *player = graph.addPlayer(PlayerNode::Route::TimePitch);
        player->scheduleSegment(sineBuffer(2.0, 440), 0, 96000);
        graph.play({player});
        const auto out = renderFrames(output, 72000);
        // The analysis starts at frame 24000 to skip the onset.
        EXPECT_NEAR(dominantFrequency(out, 2, 0, 24000, 32768, kRate), c.expected, 2.0) << c.cents;
        graph.removePlayer(player);
    }
}

// A shift upwards keeps a tone's level, and what would land above the Nyquist frequency is
// filtered out rather than folded back into the audible range.
TEST_F(AudioGraphTest, shiftingUpKeepsTheLevelAndFoldsNothingBack)
{
    struct Case {
        float cents;
        double frequency;
        double level; // output RMS against the input's
    };
    const double tone = 0.5 / std::sqrt(2.0);
    // 21500 Hz raised by 300 cents gives about 25570 Hz, and 13000 Hz raised an octave gives 26000
    // Hz. Both are above the 24000 Hz Nyquist frequency, so they must come out near silent. 3000
    // Hz raised 700 cents gives about 4490 Hz, which must keep its level.
    for (const Case c : {Case{100, 440, 1}, Case{300, 440, 1}, Case{700, 3000, 1}, Case{2400, 440, 1},
                         Case{300, 21500, 0}, Case{1200, 13000, 0}}) {
        graph.timePitch().setPitchCents(c.cents);
        PlayerNode *player = graph.addPlayer(PlayerNode::Route::TimePitch);
        player->scheduleSegment(sineBuffer(2.0, c.frequency), 0, 96000);
        graph.play({player});
        const auto out = renderFrames(output, 72000);
        // The RMS over frames 24000 to 72000 is divided by the input tone's RMS, so 1 means no
        // change. The audible cases must stay within 0.5 dB of that.
        const double level = rms(out, 2, 0, 24000, 72000) / tone;
        if (c.level > 0)
            EXPECT_NEAR(20 * std::log10(level), 0.0, 0.5) << c.cents << " " << c.frequency;
        else
            EXPECT_LT(level, 1e-3) << c.cents << " " << c.frequency;
        graph.removePlayer(player);
    }
}

// The node reads ahead of what it outputs instead of delaying it, at any pitch.
TEST_F(AudioGraphTest, timePitchOutputLinesUpWithItsInput)
{
    for (float cents : {0.0f, 300.0f, -500.0f}) {
        graph.timePitch().setPitchCents(cents);
        const double latency = graph.timePitch().latency();
        // The node reports zero latency at every pitch, so the burst placed at frame 24000 is
        // expected at output frame 24000.
        EXPECT_EQ(latency, 0.0);
        std::vector<float> samples(96000 * 2, 0.0f);
        const auto burst = sine(int(kRate), 2, 0.5, 440, 0.5f);
        std::copy(burst.begin(), burst.end(), samples.begin() + 24000 * 2);
        auto buffer = std::make_shared<AudioBuffer>(AudioBuffer{kRate, 2, samples});
        PlayerNode *player = graph.addPlayer(PlayerNode::Route::TimePitch);
        player->scheduleSegment(buffer, 0, buffer->frames());
        graph.play({player});
        const auto out = renderFrames(output, 60000);
        const int64_t expected = 24000 + std::lround(latency * kRate);
        if (cents == 0) // exact through the pass-through (the burst's first sample is 0)
            EXPECT_EQ(firstOnset(out, 2, 0, 0.01f), expected + 1);
        else // the stretcher smears an attack over a few milliseconds
            EXPECT_NEAR(double(firstOnset(out, 2, 0, 0.1f)), double(expected), 240.0) << cents;
        EXPECT_EQ(player->heardSampleTime(), 60000) << "heard is what was output, not what was read";
        if (cents != 0) {
            EXPECT_GT(player->sampleTime(), 60000) << "the stretcher has read ahead";
        }
        graph.removePlayer(player);
    }
}

TEST_F(AudioGraphTest, buffersAreReleasedOnceTheRenderThreadCanNoLongerSeeThem)
{
    PlayerNode *player = graph.addPlayer();
    auto buffer = constant(1000, 2, 0.5f);
    // The buffer is moved into the schedule, so the graph holds the only strong reference and the
    // weak pointer expires exactly when the graph lets it go.
    std::weak_ptr<const AudioBuffer> watch = buffer;
    player->scheduleSegment(std::move(buffer), 0, 1000);
    graph.play({player});
    output.render(100);
    graph.stop(player);
    graph.deliverEvents();
    // The graph releases the buffer only after a render has taken the stop and the next
    // deliverEvents has run.
    EXPECT_FALSE(watch.expired()) << "the stop has not been rendered yet";
    output.render(100);
    graph.deliverEvents();
    EXPECT_TRUE(watch.expired());
}

TEST_F(AudioGraphTest, commandsTakeEffectAtOnceWhileNothingRenders)
{
    // With the output stopped, play and stop apply at once, so the stop completes the segment
    // without any render.
    output.stop();
    PlayerNode *player = graph.addPlayer();
    bool done = false;
    player->scheduleSegment(constant(10, 1, 1.0f), 0, 10, [&] { done = true; });
    graph.play({player});
    graph.stop(player);
    graph.deliverEvents();
    EXPECT_TRUE(done);
}

TEST_F(AudioGraphTest, theRateOfTheTimePitchNodeShortensTheSpacingOfScheduledSounds)
{
    // Rate 2 halves the output spacing, so sounds scheduled 24000 frames apart arrive 12000 frames
    // apart.
    graph.timePitch().setRate(2.0);
    PlayerNode *player = graph.addPlayer(PlayerNode::Route::TimePitch);
    const AudioBufferPtr burst = sineBuffer(0.05, 1000);
    for (int64_t at : {0, 24000, 48000})
        player->scheduleBuffer(burst, at);
    graph.play({player});
    const auto out = renderFrames(output, 36000);
    const int64_t first = firstOnset(out, 2, 0, 0.1f);
    // A burst lasts 2400 input frames, or 1200 output frames at rate 2. Searching from 4000 frames
    // past an onset therefore skips the current burst and finds the next one.
    const int64_t second = firstOnset(out, 2, 0, 0.1f, first + 4000);
    const int64_t third = firstOnset(out, 2, 0, 0.1f, second + 4000);
    EXPECT_NEAR(double(second - first), 12000, 240);
    EXPECT_NEAR(double(third - second), 12000, 240);
    // 36000 output frames at rate 2 cover at least 60000 frames of the player's timeline.
    EXPECT_GE(player->sampleTime(), 60000) << "the player's timeline runs at the song's pace";
}

TEST_F(AudioGraphTest, commandsBeyondTheQueuesCapacityAreNeverLost)
{
    for (bool rendering : {true, false}) {
        // The queue is filled in two ways: once while the output is started but never rendered,
        // and once with it stopped and restarted.
        SCOPED_TRACE(rendering ? "stalled output" : "no output");
        if (!rendering)
            output.stop();
        PlayerNode *player = graph.addPlayer();
        const AudioBufferPtr buffer = constant(100, 1, 0.5f);
        int completed = 0;
        // Each round issues three commands, 9000 in all, and each of the 3000 scheduled segments
        // must still complete.
        for (int i = 0; i < 3000; ++i) { // more commands than the queue holds, nothing rendered
            player->scheduleSegment(buffer, 0, 100, [&] { ++completed; });
            graph.play({player});
            graph.stop(player);
        }
        player->scheduleSegment(buffer, 0, 100);
        graph.play({player});
        if (!rendering)
            output.start(graph);
        // At most four rounds of rendering and delivery are allowed to flush every queued
        // completion.
        for (int i = 0; i < 4 && completed < 3000; ++i) {
            output.render(64);
            graph.deliverEvents();
        }
        EXPECT_EQ(completed, 3000);
        const auto out = output.render(64);
        // A centred mono constant of 0.5 reaches the left at full level, so the first sample shows
        // the final play was applied.
        EXPECT_FLOAT_EQ(out[0], 0.5f) << "the last play is applied too";
        graph.removePlayer(player);
    }
}

TEST_F(AudioGraphTest, changingThePitchWhilePlayingShiftsWithoutAGap)
{
    PlayerNode *player = graph.addPlayer(PlayerNode::Route::TimePitch);
    player->scheduleSegment(sineBuffer(3.0, 440), 0, 144000);
    graph.play({player});
    renderFrames(output, 24000); // unshifted: through the pass-through
    graph.timePitch().setPitchCents(1200);
    const auto out = renderFrames(output, 48000);
    // Each 480-frame window (10 ms) must keep an RMS above 0.2, against about 0.354 for the
    // unshifted tone. A pitch change that drops the sound even briefly fails here.
    for (int64_t from = 0; from + 480 <= 48000; from += 480)
        EXPECT_GT(rms(out, 2, 0, from, from + 480), 0.2) << "no drop-out at frame " << from;
    // Raising the pitch by 1200 cents doubles 440 Hz to 880 Hz, measured from frame 12000 of this
    // second stretch.
    EXPECT_NEAR(dominantFrequency(out, 2, 0, 12000, 32768, kRate), 880, 2.0);
}
