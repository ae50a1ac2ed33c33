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

} // namespace

TimePitchNode::TimePitchNode(double sampleRate, int maxFrames)
    : m_sampleRate(sampleRate), m_maxFrames(maxFrames)
{
    m_history.assign(std::size_t(kHistory) * 2, 0.0f);
    m_in.assign(std::size_t(kChunk) * 2, 0.0f);
    for (auto &channel : m_planar)
        channel.assign(std::size_t(kChunk), 0.0f);
    m_mix.assign(std::size_t(maxFrames) * 2, 0.0f);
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
    rb.setPitchScale(pitchScale(cents));
    rb.setTimeRatio(1.0 / rate);
    stretcher.rate = rate;
    // Its start pad and some silence after it are given here, until it has output something: the
    // resampler builds its filters for a new ratio on first use, in both directions, and that must
    // not happen on the render thread. The render thread then drops what lines the stretcher's
    // output up with the first input it gives it.
    stretcher.startDelay = readyStretcher(rb, rate);
    stretcher.state.store(Offered, std::memory_order_release);
    slot.store(index, std::memory_order_release);
}

void TimePitchNode::reclaim(std::atomic<int> &slot)
{
    const int previous = slot.exchange(kNoOffer, std::memory_order_acq_rel);
    if (previous >= 0)
        m_pool[std::size_t(previous)].state.store(Free, std::memory_order_release);
}

// Returns the output frames to drop once real input follows.
int64_t TimePitchNode::readyStretcher(RubberBandStretcher &rb, double rate)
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
    // After the pad, output frame startDelay + t carries input frame t × rate.
    return std::max<int64_t>(0, int64_t(rb.getStartDelay()) + std::llround(double(fed) / rate) - retrieved);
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
    m_active = Path{index, 0, 0};
    return true;
}

// Lines a readied stretcher up with input frame `at`: its input continues from there and its
// start delay is dropped from its output.
void TimePitchNode::prime(Path &path, int64_t at)
{
    path.fed = at;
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
        stretcher.startDelay = readyStretcher(*stretcher.rb, stretcher.rate);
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

void TimePitchNode::feed(Path &path, int64_t upTo)
{
    RubberBandStretcher &rb = *m_pool[std::size_t(path.source)].rb;
    while (path.fed < upTo) {
        const int n = int(std::min<int64_t>(upTo - path.fed, kChunk));
        for (int i = 0; i < n; ++i) {
            const auto slot = std::size_t((path.fed + i) & (kHistory - 1));
            m_planar[0][std::size_t(i)] = m_history[2 * slot];
            m_planar[1][std::size_t(i)] = m_history[2 * slot + 1];
        }
        const float *channels[2] = {m_planar[0].data(), m_planar[1].data()};
        rb.process(channels, std::size_t(n), false);
        path.fed += n;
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
        const int n = int(std::clamp<std::size_t>(rb.getSamplesRequired(), 256, kChunk));
        ensureInput(path.fed + n, pull);
        feed(path, path.fed + n);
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
            stretcher.rb->setTimeRatio(1.0 / rate);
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
