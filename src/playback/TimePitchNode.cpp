#include "playback/TimePitchNode.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brisola {

namespace {

using RubberBand::RubberBandStretcher;

constexpr int kOptions = RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFiner |
                         RubberBandStretcher::OptionWindowShort | RubberBandStretcher::OptionChannelsTogether;

double pitchScale(float cents)
{
    return std::pow(2.0, double(cents) / 1200.0);
}

constexpr int kMaxTaps = 1024;

// The zeroth-order modified Bessel function, for the Kaiser window.
double besselI0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; k < 64 && term > 1e-12 * sum; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

} // namespace

TimePitchNode::TimePitchNode(double sampleRate, int maxFrames)
    : m_sampleRate(sampleRate), m_maxFrames(maxFrames)
{
    m_history.assign(std::size_t(kHistory) * 2, 0.0f);
    m_in.assign(std::size_t(kChunk) * 2, 0.0f);
    for (auto &channel : m_planar)
        channel.assign(std::size_t(kChunk), 0.0f);
    m_mix.assign(std::size_t(maxFrames) * 2, 0.0f);
    m_wrap.assign(std::size_t(kMaxTaps) * 2, 0.0f);
    for (Stretcher &stretcher : m_pool) {
        stretcher.rb = std::make_unique<RubberBandStretcher>(std::size_t(sampleRate), 2, kOptions);
        stretcher.rb->setMaxProcessSize(std::size_t(kChunk));
    }
}

TimePitchNode::~TimePitchNode() = default;

void TimePitchNode::setPitchCents(float cents)
{
    if (!std::isfinite(cents))
        return;
    cents = std::clamp(cents, -2400.0f, 2400.0f);
    if (cents == pitchCents())
        return;
    m_cents.store(cents, std::memory_order_relaxed);
    offer(cents, rate(), m_offer);
}

void TimePitchNode::setRate(double rate)
{
    if (!std::isfinite(rate))
        return;
    rate = std::clamp(rate, 0.25, 4.0);
    const double before = this->rate();
    if (rate == before)
        return;
    m_rate.store(rate, std::memory_order_relaxed);
    // A running stretcher follows the rate as it goes; only entering or leaving the
    // pass-through needs another path.
    const float cents = pitchCents();
    if ((cents == 0 && before == 1.0) != (cents == 0 && rate == 1.0))
        offer(cents, rate, m_offer);
}

// Main thread: readies a stretcher for the given settings (everything that allocates happens
// here) and hands it to the render thread, replacing an offer it has not taken yet.
void TimePitchNode::offer(float cents, double rate, std::atomic<int> &slot)
{
    reclaim(slot);
    if (cents == 0 && rate == 1.0) {
        slot.store(kPassThrough, std::memory_order_release);
        return;
    }
    // The render thread holds at most two stretchers (the running one and the one fading out),
    // and each of the two slots one more.
    int index = -1;
    for (int i = 0; i < kPoolSize && index < 0; ++i)
        if (m_pool[std::size_t(i)].state.load(std::memory_order_acquire) == Free)
            index = i;
    if (index < 0)
        return;
    Stretcher &stretcher = m_pool[std::size_t(index)];
    RubberBandStretcher &rb = *stretcher.rb;
    rb.reset();
    const double scale = pitchScale(cents);
    designFilter(stretcher, scale);
    rb.setPitchScale(stretcher.taps > 0 ? 1.0 : scale);
    rb.setTimeRatio(stretcher.step / rate);
    stretcher.rate = rate;
    // Its start pad and some silence after it are given here, until it has output something: the
    // resampler builds its filters for a new ratio on first use, in both directions, and that must
    // not happen on the render thread. The render thread then drops what lines the stretcher's
    // output up with the first input it gives it.
    stretcher.startDelay = readyStretcher(rb, stretcher.step / rate);
    if (m_setUpHook)
        m_setUpHook();
    stretcher.state.store(Offered, std::memory_order_release);
    slot.store(index, std::memory_order_release);
}

void TimePitchNode::reclaim(std::atomic<int> &slot)
{
    const int previous = slot.exchange(kNoOffer, std::memory_order_acq_rel);
    if (previous >= 0)
        m_pool[std::size_t(previous)].state.store(Free, std::memory_order_release);
}

// A shift downwards stays with the library, which resamples after stretching there.
void TimePitchNode::designFilter(Stretcher &stretcher, double scale)
{
    if (scale <= 1.0) {
        stretcher.step = 1.0;
        stretcher.taps = 0;
        return;
    }
    // Low-pass at 95% of the shifted sound's Nyquist frequency, about 80 dB down from the Nyquist
    // frequency on: nothing folds back, and the shifted sound rolls off only above about 20 kHz.
    const double cutoff = 0.475 / scale; // cycles per input frame
    const double transition = 0.05 / scale;
    const double beta = 7.857;
    // A multiple of four taps, the lanes resample() sums in.
    const int half = 2 * std::min(kMaxTaps / 4, int(std::ceil(72.0 / (14.36 * transition) / 4)));
    const int taps = 2 * half;
    stretcher.step = scale;
    stretcher.taps = taps;
    stretcher.filter.assign(std::size_t(kPhases + 1) * std::size_t(taps) * 2, 0.0f);
    std::vector<double> h(static_cast<std::size_t>(taps));
    for (int p = 0; p <= kPhases; ++p) {
        float *row = stretcher.filter.data() + std::size_t(p) * std::size_t(taps) * 2;
        double sum = 0;
        for (int i = 0; i < taps; ++i) {
            // Tap i reads input frame floor(position) - (half - 1) + i.
            const double t = double(i - (half - 1)) - double(p) / kPhases;
            const double x = t / half;
            const double window =
                std::abs(x) < 1 ? besselI0(beta * std::sqrt(1 - x * x)) / besselI0(beta) : 0;
            const double arg = std::numbers::pi * 2 * cutoff * t;
            const double sinc = t == 0 ? 1 : std::sin(arg) / arg;
            h[std::size_t(i)] = 2 * cutoff * sinc * window;
            sum += h[std::size_t(i)];
        }
        // Unity gain at every phase, so the level does not ripple with the fraction.
        for (int i = 0; i < taps; ++i)
            row[2 * i] = row[2 * i + 1] = float(h[std::size_t(i)] / sum);
    }
}

// Returns the output frames to drop once real input follows.
int64_t TimePitchNode::readyStretcher(RubberBandStretcher &rb, double timeRatio)
{
    const std::vector<float> silence(std::size_t(kChunk), 0.0f);
    std::vector<float> scratch(std::size_t(kChunk) * 2);
    const float *in[2] = {silence.data(), silence.data()};
    float *out[2] = {scratch.data(), scratch.data() + kChunk};
    rb.process(in, rb.getPreferredStartPad(), false);
    int64_t fed = 0; // beyond the pad
    int64_t retrieved = 0;
    for (int round = 0; round < 16 && (retrieved == 0 || round < 2); ++round) {
        rb.process(in, std::size_t(kChunk / 4), false);
        fed += kChunk / 4;
        while (rb.available() > 0)
            retrieved += int64_t(rb.retrieve(out, std::size_t(std::min<int>(rb.available(), kChunk))));
    }
    // After the pad, output frame startDelay + t carries the frame it was given at t / timeRatio.
    return std::max<int64_t>(0,
                             int64_t(rb.getStartDelay()) + std::llround(double(fed) * timeRatio) - retrieved);
}

void TimePitchNode::release(int source)
{
    if (source >= 0)
        m_pool[std::size_t(source)].state.store(Free, std::memory_order_release);
}

bool TimePitchNode::takeOffer(std::atomic<int> &slot, bool crossfade)
{
    const int index = slot.exchange(kNoOffer, std::memory_order_acq_rel);
    if (index == kNoOffer)
        return false;
    if (index >= 0)
        m_pool[std::size_t(index)].state.store(Rendering, std::memory_order_relaxed);
    if (crossfade) {
        m_fading = m_active;
        m_isFading = true;
        m_fadeFrames = std::max(1, int(std::lround(kPitchFadeSeconds * m_sampleRate)));
        m_fadeLeft = m_fadeFrames;
    } else {
        release(m_active.source);
    }
    m_active = Path{index, 0, 0, 0};
    return true;
}

// Lines a readied stretcher up with input frame `at`: its input continues from there and its
// start delay is dropped from its output.
void TimePitchNode::prime(Path &path, int64_t at)
{
    path.origin = at;
    path.fed = 0;
    path.discard = path.source < 0 ? 0 : m_pool[std::size_t(path.source)].startDelay;
}

void TimePitchNode::readyForStart()
{
    reclaim(m_offer); // the start takes the latest settings anyway
    offer(pitchCents(), rate(), m_startOffer);
}

void TimePitchNode::reset()
{
    // A stretcher that has rendered cannot be reset here without allocating: every start comes
    // with a fresh one readied by readyForStart(). Without one, the running stretcher starts over.
    if (!takeOffer(m_startOffer, false) && m_active.source >= 0) {
        Stretcher &stretcher = m_pool[std::size_t(m_active.source)];
        stretcher.rb->reset();
        stretcher.startDelay = readyStretcher(*stretcher.rb, stretcher.step / stretcher.rate);
    }
    if (m_isFading) {
        release(m_fading.source);
        m_isFading = false;
    }
    std::fill(m_history.begin(), m_history.end(), 0.0f);
    m_input = 0;
    m_heard = 0;
    prime(m_active, 0);
}

void TimePitchNode::ensureInput(int64_t upTo, const Pull &pull)
{
    while (m_input < upTo) {
        const int n = int(std::min<int64_t>(upTo - m_input, kChunk));
        pull(n, m_in.data());
        for (int i = 0; i < n; ++i) {
            const auto slot = std::size_t((m_input + i) & (kHistory - 1));
            m_history[2 * slot] = m_in[2 * std::size_t(i)];
            m_history[2 * slot + 1] = m_in[2 * std::size_t(i) + 1];
        }
        m_input += n;
    }
}

void TimePitchNode::feed(Path &path, int frames, const Pull &pull)
{
    const Stretcher &stretcher = m_pool[std::size_t(path.source)];
    while (frames > 0) {
        const int n = std::min(frames, kChunk);
        if (stretcher.taps > 0) {
            const double last = double(path.origin) + double(path.fed + n - 1) * stretcher.step;
            ensureInput(int64_t(std::floor(last)) + stretcher.taps / 2 + 1, pull);
            resample(stretcher, path, n);
        } else {
            const int64_t from = path.origin + path.fed;
            ensureInput(from + n, pull);
            for (int i = 0; i < n; ++i) {
                const auto slot = std::size_t((from + i) & (kHistory - 1));
                m_planar[0][std::size_t(i)] = m_history[2 * slot];
                m_planar[1][std::size_t(i)] = m_history[2 * slot + 1];
            }
        }
        const float *channels[2] = {m_planar[0].data(), m_planar[1].data()};
        stretcher.rb->process(channels, std::size_t(n), false);
        path.fed += n;
        frames -= n;
    }
}

// The path's next `frames` frames into the planar scratch: frame j is the input at
// origin + j × step, read through the filter centred there, so the resampling adds no delay.
void TimePitchNode::resample(const Stretcher &stretcher, const Path &path, int frames)
{
    const int taps = stretcher.taps;
    const int half = taps / 2;
    for (int k = 0; k < frames; ++k) {
        const double position = double(path.origin) + double(path.fed + k) * stretcher.step;
        const double base = std::floor(position);
        const double at = (position - base) * kPhases;
        const int phase = std::min(int(at), kPhases - 1);
        const auto mix = float(at - phase);
        const float *a = stretcher.filter.data() + std::size_t(phase) * std::size_t(taps) * 2;
        const float *b = a + 2 * taps;
        // Before the start the ring holds the silence reset() left there.
        const auto first = std::size_t((int64_t(base) - (half - 1)) & (kHistory - 1));
        const float *in = m_history.data() + 2 * first;
        if (first + std::size_t(taps) > std::size_t(kHistory)) {
            const std::size_t head = std::size_t(kHistory) - first;
            std::copy_n(in, 2 * head, m_wrap.data());
            std::copy_n(m_history.data(), 2 * (std::size_t(taps) - head), m_wrap.data() + 2 * head);
            in = m_wrap.data();
        }
        // Independent sums over four frames (left, right alternating), so that the compiler
        // can keep them in vector registers.
        std::array<float, 8> sums{};
        for (int i = 0; i < 2 * taps; i += 8) {
            for (int j = 0; j < 8; ++j)
                sums[std::size_t(j)] += (a[i + j] + mix * (b[i + j] - a[i + j])) * in[i + j];
        }
        m_planar[0][std::size_t(k)] = (sums[0] + sums[2]) + (sums[4] + sums[6]);
        m_planar[1][std::size_t(k)] = (sums[1] + sums[3]) + (sums[5] + sums[7]);
    }
}

void TimePitchNode::produce(Path &path, float *out, int frames, const Pull &pull)
{
    if (path.source < 0) {
        const auto from = int64_t(std::floor(m_heard));
        ensureInput(from + frames, pull);
        for (int i = 0; i < frames; ++i) {
            const auto slot = std::size_t((from + i) & (kHistory - 1));
            out[2 * i] = m_history[2 * slot];
            out[2 * i + 1] = m_history[2 * slot + 1];
        }
        return;
    }
    RubberBandStretcher &rb = *m_pool[std::size_t(path.source)].rb;
    // Bounded: a stretcher that stops producing leaves silence rather than a hung render thread.
    for (int round = 0; round < 256 && rb.available() < path.discard + frames; ++round) {
        feed(path, int(std::clamp<std::size_t>(rb.getSamplesRequired(), 256, kChunk)), pull);
    }
    float *channels[2] = {m_planar[0].data(), m_planar[1].data()};
    while (path.discard > 0) {
        const auto got = int64_t(rb.retrieve(channels, std::size_t(std::min<int64_t>(path.discard, kChunk))));
        if (got <= 0)
            break;
        path.discard -= got;
    }
    const int got = int(rb.retrieve(channels, std::size_t(frames)));
    for (int i = 0; i < got; ++i) {
        out[2 * i] = m_planar[0][std::size_t(i)];
        out[2 * i + 1] = m_planar[1][std::size_t(i)];
    }
    std::fill(out + 2 * std::size_t(std::max(got, 0)), out + 2 * std::size_t(frames), 0.0f);
}

void TimePitchNode::render(float *out, int frames, const Pull &pull)
{
    if (!m_isFading && takeOffer(m_offer, true))
        prime(m_active, int64_t(std::floor(m_heard)));
    const double rate = this->rate();
    for (Path *path : {&m_active, &m_fading}) {
        if (path->source < 0 || (path == &m_fading && !m_isFading))
            continue;
        Stretcher &stretcher = m_pool[std::size_t(path->source)];
        if (stretcher.rate != rate) {
            stretcher.rb->setTimeRatio(stretcher.step / rate);
            stretcher.rate = rate;
        }
    }

    produce(m_active, out, frames, pull);
    if (m_isFading) {
        produce(m_fading, m_mix.data(), frames, pull);
        for (int i = 0; i < frames && m_fadeLeft > 0; ++i, --m_fadeLeft) {
            // Equal power: the two stretchers' outputs are not in phase.
            const double w =
                (double(m_fadeFrames - m_fadeLeft) + 0.5) / double(m_fadeFrames) * std::numbers::pi / 2;
            const auto in = float(std::sin(w));
            const auto outGain = float(std::cos(w));
            out[2 * i] = out[2 * i] * in + m_mix[2 * std::size_t(i)] * outGain;
            out[2 * i + 1] = out[2 * i + 1] * in + m_mix[2 * std::size_t(i) + 1] * outGain;
        }
        if (m_fadeLeft == 0) {
            release(m_fading.source);
            m_isFading = false;
        }
    }
    m_heard += m_active.source < 0 ? double(frames) : double(frames) * rate;
}

} // namespace brisola
