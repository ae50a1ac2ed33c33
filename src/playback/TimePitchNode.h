#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace RubberBand {
class RubberBandStretcher;
}

namespace brisola {

// Pitch shift and tempo change of everything routed through it, on Rubber Band 3 in real-time
// mode with the finer engine, short window and channels processed together (clean enough for
// practice and fast enough for several times real time). At pitch 0 and rate 1 it passes the
// sound through a delay line as long as the stretcher's own delay, so timing does not depend on
// whether it is working. It is reset at every start, so no tail of an old position is heard.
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

    // Seconds between a frame entering and leaving the node at the current settings.
    double latency() const;

    // Render thread: pull(frames, out) renders `frames` stereo frames of input into out.
    using Pull = std::function<void(int, float *)>;
    void reset();
    void render(float *out, int frames, const Pull &pull);

private:
    void prewarm(RubberBand::RubberBandStretcher &stretcher);
    void applySettings();
    void feedPad(const float *interleaved, int frames);
    void process(const float *interleaved, int frames);
    void pullInput(int frames, const Pull &pull);

    double m_sampleRate;
    int m_maxFrames;
    std::atomic<float> m_cents{0};
    std::atomic<double> m_rate{1.0};

    std::unique_ptr<RubberBand::RubberBandStretcher> m_stretcher;     // render thread
    mutable std::unique_ptr<RubberBand::RubberBandStretcher> m_probe; // main thread: latency queries
    mutable float m_probeCents = 0;
    mutable double m_probeRate = 1.0;
    mutable double m_probeLatency = 0;
    int m_unityDelay = 0;
    bool m_bypass = true;
    float m_appliedCents = 0;
    double m_appliedRate = 1.0;

    std::vector<float> m_delay; // interleaved stereo ring of m_unityDelay frames
    int m_delayPos = 0;
    std::vector<float> m_in; // interleaved scratch

    // Leaving the pass-through while playing: the stretcher fades its first window in, so the
    // delayed input is crossfaded into its output over a short stretch.
    static constexpr int kFadeFrames = 1024;
    std::vector<float> m_fade; // delayed input, interleaved
    int m_fadeRead = 0;
    int m_fadeWrite = 0;
    int m_fadeLeft = 0;
    std::vector<float> m_planar[2]; // stretcher input/output scratch
};

} // namespace brisola
