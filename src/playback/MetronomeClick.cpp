/*
 * Builds one click sound as a decaying sine in a newly made buffer, copied to every channel.
 */
#include "playback/MetronomeClick.h"

#include <cmath>
#include <numbers>

namespace brisola::MetronomeClick {

AudioBufferPtr makeClickBuffer(const AudioFormat &format, double frequency, float amplitude)
{
    // Anything outside these bounds gets no buffer; the channel and rate caps keep the sample
    // count bounded.
    if (!format.floatSamples || format.channels < 1 || format.channels > 64 ||
        !std::isfinite(format.sampleRate) || format.sampleRate < 1 || format.sampleRate > 1e6)
        return nullptr;
    // 35 ms of frames, truncated: at 48000 Hz that is 1680.
    const auto length = int64_t(format.sampleRate * 0.035);
    auto buffer = std::make_shared<AudioBuffer>();
    buffer->sampleRate = format.sampleRate;
    buffer->channels = format.channels;
    buffer->samples.resize(std::size_t(length) * std::size_t(format.channels));
    for (int64_t j = 0; j < length; ++j) {
        // Phase and envelope in double, sine and products in float.
        const auto phase = float(2.0 * std::numbers::pi * frequency * double(j) / format.sampleRate);
        // Falls from 1 at the first frame towards 0 at the last; halfway it is 0.5^5 = 0.03125.
        const auto envelope = float(std::pow(1.0 - double(j) / double(length), 5.0));
        const float sample = amplitude * std::sin(phase) * envelope;
        for (int c = 0; c < format.channels; ++c)
            buffer->samples[std::size_t(j) * std::size_t(format.channels) + std::size_t(c)] = sample;
    }
    return buffer;
}

} // namespace brisola::MetronomeClick
