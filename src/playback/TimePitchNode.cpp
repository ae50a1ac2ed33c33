#include "playback/TimePitchNode.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>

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
    : m_sampleRate(sampleRate), m_maxFrames(maxFrames),
      m_stretcher(std::make_unique<RubberBandStretcher>(std::size_t(sampleRate), 2, kOptions)),
      m_probe(std::make_unique<RubberBandStretcher>(std::size_t(sampleRate), 2, kOptions))
{
    m_stretcher->setMaxProcessSize(std::size_t(maxFrames));
    m_unityDelay = int(m_stretcher->getStartDelay());
    m_delay.assign(std::size_t(m_unityDelay) * 2, 0.0f);
    m_in.assign(std::size_t(maxFrames) * 2, 0.0f);
    m_fade.assign(std::size_t(m_unityDelay + kFadeFrames + 4 * maxFrames) * 2, 0.0f);
    for (auto &channel : m_planar)
        channel.assign(std::size_t(maxFrames), 0.0f);
    prewarm(*m_stretcher);
}

// Rubber Band sizes some of its buffers on first use at a ratio; running it once at the extremes
// here, on the main thread, means a later change while playing finds them all in place.
void TimePitchNode::prewarm(RubberBand::RubberBandStretcher &stretcher)
{
    const std::pair<double, double> extremes[] = {{4.0, 4.0}, {0.25, 0.25}, {4.0, 0.25}, {0.25, 4.0}};
    std::vector<float> input(std::size_t(m_maxFrames), 0.0f);
    for (int i = 0; i < m_maxFrames; ++i)
        input[std::size_t(i)] = 0.25f * float(std::sin(0.05 * i));
    const float *in[2] = {input.data(), input.data()};
    float *out[2] = {m_planar[0].data(), m_planar[1].data()};
    for (const auto &[pitch, ratio] : extremes) {
        stretcher.reset();
        stretcher.setPitchScale(pitch);
        stretcher.setTimeRatio(ratio);
        for (int pass = 0; pass < 16; ++pass) {
            stretcher.process(in, std::size_t(m_maxFrames), false);
            while (stretcher.available() > 0)
                stretcher.retrieve(out, std::size_t(std::min<int>(stretcher.available(), m_maxFrames)));
        }
    }
    stretcher.reset();
    stretcher.setPitchScale(1.0);
    stretcher.setTimeRatio(1.0);
}

TimePitchNode::~TimePitchNode() = default;

void TimePitchNode::setPitchCents(float cents)
{
    if (std::isfinite(cents))
        m_cents.store(std::clamp(cents, -2400.0f, 2400.0f), std::memory_order_relaxed);
}

void TimePitchNode::setRate(double rate)
{
    if (std::isfinite(rate))
        m_rate.store(std::clamp(rate, 0.25, 4.0), std::memory_order_relaxed);
}

double TimePitchNode::latency() const
{
    const float cents = pitchCents();
    const double rate = this->rate();
    if (cents == 0 && rate == 1.0)
        return m_unityDelay / m_sampleRate;
    if (cents != m_probeCents || rate != m_probeRate || m_probeLatency == 0) {
        m_probe->setPitchScale(pitchScale(cents));
        m_probe->setTimeRatio(1.0 / rate);
        m_probeCents = cents;
        m_probeRate = rate;
        m_probeLatency = double(m_probe->getStartDelay()) / m_sampleRate;
    }
    return m_probeLatency;
}

void TimePitchNode::reset()
{
    m_appliedCents = pitchCents();
    m_appliedRate = rate();
    m_bypass = m_appliedCents == 0 && m_appliedRate == 1.0;
    std::fill(m_delay.begin(), m_delay.end(), 0.0f);
    m_delayPos = 0;
    m_fadeLeft = 0;
    if (!m_bypass) {
        m_stretcher->reset();
        m_stretcher->setPitchScale(pitchScale(m_appliedCents));
        m_stretcher->setTimeRatio(1.0 / m_appliedRate);
        std::fill(m_in.begin(), m_in.end(), 0.0f);
        for (int left = int(m_stretcher->getPreferredStartPad()); left > 0;) {
            const int n = std::min(left, m_maxFrames);
            process(m_in.data(), n);
            left -= n;
        }
    }
}

void TimePitchNode::applySettings()
{
    const float cents = pitchCents();
    const double rate = this->rate();
    if (cents == m_appliedCents && rate == m_appliedRate)
        return;
    m_appliedCents = cents;
    m_appliedRate = rate;
    if (m_bypass) {
        // Leaving the pass-through while playing: the stretcher starts from the delayed history
        // instead of silence, so the sound continues from where the delay line was.
        m_bypass = false;
        m_stretcher->reset();
        m_stretcher->setPitchScale(pitchScale(cents));
        m_stretcher->setTimeRatio(1.0 / rate);
        const int pad = int(m_stretcher->getPreferredStartPad());
        std::fill(m_in.begin(), m_in.end(), 0.0f);
        for (int left = std::max(0, pad - m_unityDelay); left > 0;) {
            const int n = std::min(left, m_maxFrames);
            process(m_in.data(), n);
            left -= n;
        }
        for (int i = 0; i < m_unityDelay; ++i) {
            const int at = (m_delayPos + i) % m_unityDelay;
            m_fade[2 * std::size_t(i)] = m_delay[2 * std::size_t(at)];
            m_fade[2 * std::size_t(i) + 1] = m_delay[2 * std::size_t(at) + 1];
        }
        for (int done = 0; done < m_unityDelay;) {
            const int n = std::min(m_unityDelay - done, m_maxFrames);
            process(m_fade.data() + 2 * std::size_t(done), n);
            done += n;
        }
        m_fadeRead = 0;
        m_fadeWrite = m_unityDelay;
        m_fadeLeft = kFadeFrames;
        return;
    }
    m_stretcher->setPitchScale(pitchScale(cents));
    m_stretcher->setTimeRatio(1.0 / rate);
}

void TimePitchNode::process(const float *interleaved, int frames)
{
    for (int i = 0; i < frames; ++i) {
        m_planar[0][i] = interleaved[2 * i];
        m_planar[1][i] = interleaved[2 * i + 1];
    }
    const float *channels[2] = {m_planar[0].data(), m_planar[1].data()};
    m_stretcher->process(channels, std::size_t(frames), false);
}

void TimePitchNode::render(float *out, int frames, const Pull &pull)
{
    applySettings();
    if (m_bypass) {
        pull(frames, m_in.data());
        if (m_unityDelay == 0) {
            std::copy_n(m_in.data(), std::size_t(frames) * 2, out);
            return;
        }
        for (int i = 0; i < frames; ++i) {
            float *slot = &m_delay[2 * std::size_t(m_delayPos)];
            out[2 * i] = slot[0];
            out[2 * i + 1] = slot[1];
            slot[0] = m_in[2 * i];
            slot[1] = m_in[2 * i + 1];
            m_delayPos = (m_delayPos + 1) % m_unityDelay;
        }
        return;
    }
    while (m_stretcher->available() < frames) {
        std::size_t wanted = m_stretcher->getSamplesRequired();
        const int n = int(std::clamp<std::size_t>(wanted, 64, std::size_t(m_maxFrames)));
        pullInput(n, pull);
    }
    float *channels[2] = {m_planar[0].data(), m_planar[1].data()};
    const int got = int(m_stretcher->retrieve(channels, std::size_t(frames)));
    for (int i = 0; i < got; ++i) {
        out[2 * i] = m_planar[0][i];
        out[2 * i + 1] = m_planar[1][i];
    }
    std::fill(out + 2 * std::size_t(std::max(got, 0)), out + 2 * std::size_t(frames), 0.0f);
    for (int i = 0; i < frames && m_fadeLeft > 0; ++i, --m_fadeLeft) {
        // Equal-power crossfade: the two signals are unrelated (different pitch).
        const float w = float(kFadeFrames - m_fadeLeft + 1) / float(kFadeFrames) * 1.5707964f;
        const float gainIn = std::sin(w);
        const float gainOut = std::cos(w);
        const bool have = m_fadeRead < m_fadeWrite;
        const float *old = &m_fade[2 * std::size_t(m_fadeRead)];
        out[2 * i] = out[2 * i] * gainIn + (have ? old[0] * gainOut : 0.0f);
        out[2 * i + 1] = out[2 * i + 1] * gainIn + (have ? old[1] * gainOut : 0.0f);
        m_fadeRead += have ? 1 : 0;
    }
}

void TimePitchNode::pullInput(int frames, const Pull &pull)
{
    pull(frames, m_in.data());
    process(m_in.data(), frames);
    if (m_fadeLeft <= 0)
        return;
    const int room = int(m_fade.size() / 2) - m_fadeWrite;
    const int n = std::min(frames, room);
    std::copy_n(m_in.data(), std::size_t(std::max(n, 0)) * 2, m_fade.data() + 2 * std::size_t(m_fadeWrite));
    m_fadeWrite += std::max(n, 0);
}

} // namespace brisola
