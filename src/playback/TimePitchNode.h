#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace RubberBand {
class RubberBandStretcher;
}

namespace brisola {

// Pitch shift and tempo change of everything routed through it, on Rubber Band 3 in real-time
// mode with the finer engine, short window and channels processed together. Its input comes from
// memory, so instead of delaying the sound it reads ahead: output frame k carries input frame
// k × rate, at pitch 0 as at any shift, and heard() tells which input frame is being output.
//
// A pitch change never retunes the running stretcher (that glitches): the main thread readies a
// second one at the new pitch, the render thread primes it from the input history so that it
// lines up with the first, and crossfades into it. At pitch 0 and rate 1 the sound passes
// through untouched. Nothing is allocated on the render thread.
//
// As each stretcher keeps one pitch, a shift upwards is resampled here at that fixed ratio before
// stretching, where the library would do the same with a filter rebuilt for every sample in case
// the ratio changes: that filter alone cost about 40% of the render.
class TimePitchNode {
public:
    explicit TimePitchNode(double sampleRate, int maxFrames);
    ~TimePitchNode();
    TimePitchNode(const TimePitchNode &) = delete;
    TimePitchNode &operator=(const TimePitchNode &) = delete;

    // Main thread; non-finite values are ignored. Pitch in cents within -2400...2400, rate 0.25...4.
    void setPitchCents(float cents);
    void setRate(double rate);
    float pitchCents() const { return m_cents.load(std::memory_order_relaxed); }
    double rate() const { return m_rate.load(std::memory_order_relaxed); }

    // Seconds between a frame entering and leaving the node: none, since it reads ahead.
    double latency() const { return 0; }

    // Length of the crossfade of a pitch change.
    static constexpr double kPitchFadeSeconds = 0.03;

    // Main thread, before each start: readies a fresh stretcher (or the pass-through) for the next
    // reset().
    void readyForStart();

    // Render thread: pull(frames, out) renders `frames` stereo frames of input into out.
    using Pull = std::function<void(int, float *)>;
    void reset();
    void render(float *out, int frames, const Pull &pull);
    // Render thread: the input frame (counted from the last reset) the next output frame carries.
    double heard() const { return m_heard; }

    // Test hook: runs inside each set-up of a stretcher, on the thread that asked for it.
    void setSetUpHook(std::function<void()> hook) { m_setUpHook = std::move(hook); }

private:
    enum State : int { Free, Offered, Rendering };
    struct Stretcher {
        std::unique_ptr<RubberBand::RubberBandStretcher> rb;
        std::atomic<int> state{Free};
        double rate = 1.0; // the rate it last followed, render thread once rendering
        int64_t startDelay = 0;
        // Input frames per frame given to the stretcher: the pitch scale when it is resampled
        // here, else 1. The stretcher lengthens by the same factor to keep the tempo.
        double step = 1.0;
        int taps = 0;              // filter length of the resampling, 0 without it
        std::vector<float> filter; // (kPhases + 1) × taps windowed-sinc coefficients, each twice
                                   // to match interleaved stereo
    };
    // One way through the node: a stretcher, or the pass-through.
    struct Path {
        int source = kPassThrough;
        int64_t origin = 0;  // the input frame its first given frame carries
        int64_t fed = 0;     // frames given to the stretcher; frame j carries input origin + j × step
        int64_t discard = 0; // output frames still to drop to line up
    };
    static constexpr int kPassThrough = -1;
    static constexpr int kNoOffer = -2;
    static constexpr int kPoolSize = 4;
    static constexpr int kChunk = 4096;          // largest block given to a stretcher at once
    static constexpr int64_t kHistory = 1 << 15; // input frames kept for priming (power of two)
    static constexpr int kPhases = 128;          // filter phases between two input frames

    static int64_t readyStretcher(RubberBand::RubberBandStretcher &stretcher, double timeRatio);
    static void designFilter(Stretcher &stretcher, double pitchScale);
    void offer(float cents, double rate, std::atomic<int> &slot);
    void reclaim(std::atomic<int> &slot);
    bool takeOffer(std::atomic<int> &slot, bool crossfade);
    void release(int source);
    void prime(Path &path, int64_t at);
    void ensureInput(int64_t upTo, const Pull &pull);
    void feed(Path &path, int frames, const Pull &pull);
    void resample(const Stretcher &stretcher, const Path &path, int frames);
    void produce(Path &path, float *out, int frames, const Pull &pull);

    double m_sampleRate;
    int m_maxFrames;
    std::atomic<float> m_cents{0};
    std::atomic<double> m_rate{1.0};
    std::function<void()> m_setUpHook;

    std::array<Stretcher, kPoolSize> m_pool;
    // Each a stretcher index, kPassThrough or kNoOffer: what a pitch change crossfades into while
    // playing, and what the next start begins with.
    std::atomic<int> m_offer{kNoOffer};
    std::atomic<int> m_startOffer{kNoOffer};

    // Render thread.
    Path m_active;
    Path m_fading;
    bool m_isFading = false;
    int m_fadeFrames = 0;
    int m_fadeLeft = 0;
    std::vector<float> m_history; // interleaved stereo ring of kHistory frames
    int64_t m_input = 0;          // input frames pulled since the reset
    double m_heard = 0;
    std::vector<float> m_in;        // interleaved scratch
    std::vector<float> m_planar[2]; // stretcher input/output scratch
    std::vector<float> m_mix;       // the fading path's output
    std::vector<float> m_wrap;      // filter input that wraps round the history ring
};

} // namespace brisola
