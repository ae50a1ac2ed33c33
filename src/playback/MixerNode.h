#pragma once

#include <cstdint>

namespace brisola {

// Sums inputs into an interleaved stereo bus with a gain and a pan per input.
// Pan law (balance, unity in the middle): left gain = min(1, 1 - pan), right gain = min(1, 1 + pan),
// pan in -1...1. A mono input is first copied to both channels, so at pan 0 a mono file and its
// stereo copy sound equally loud; a stereo input's pan acts as a balance control.
namespace MixerNode {

struct ChannelGains {
    float left = 1;
    float right = 1;
};

ChannelGains gains(float volume, float pan);

// Adds frames of src (1 or 2 interleaved channels) into the stereo bus.
void mixInto(float *bus, const float *src, int srcChannels, int frames, ChannelGains gains);
void mixInto(float *bus, const int16_t *src, int srcChannels, int frames, ChannelGains gains);

} // namespace MixerNode

} // namespace brisola
