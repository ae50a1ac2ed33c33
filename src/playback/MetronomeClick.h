#pragma once

#include "playback/AudioBuffer.h"

namespace brisola {

// The format a click buffer is made for: the click player's output format.
struct AudioFormat {
    double sampleRate = 0;
    int channels = 0;
    bool floatSamples = true;
};

// The metronome's two sounds, the same in both players.
namespace MetronomeClick {

constexpr double kNormalFrequency = 1000;
constexpr float kNormalAmplitude = 0.55f;
constexpr double kAccentedFrequency = 1500;
constexpr float kAccentedAmplitude = 0.85f;

// A 35 ms sine burst with a (1 - j/N)^5 decay, the same on every channel; none when the format
// cannot hold it (no float samples, no channels, no usable rate).
AudioBufferPtr makeClickBuffer(const AudioFormat &format, double frequency, float amplitude);

} // namespace MetronomeClick

} // namespace brisola
