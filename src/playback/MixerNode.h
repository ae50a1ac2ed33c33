#pragma once

#include <cstdint>

namespace brisola {

// Sums inputs into an interleaved stereo bus with a gain and a pan per input, pan in -1...1,
// unity in the middle. A mono input is copied to both channels and its pan is a balance:
// left gain = min(1, 1 - pan), right gain = min(1, 1 + pan). A stereo input is panned with both
// channels kept: the channel on the side the pan moves towards stays where it is, the other one
// moves across with an equal-power law, arriving there whole at full pan.
namespace MixerNode {

struct ChannelGains {
    // Mono input: into the left and the right output.
    float left = 1;
    float right = 1;
    // Stereo input: its left channel into the left and right outputs, its right channel likewise.
    float leftToLeft = 1;
    float leftToRight = 0;
    float rightToLeft = 0;
    float rightToRight = 1;

    ChannelGains scaled(float factor) const
    {
        return {left * factor,        right * factor,       leftToLeft * factor,
                leftToRight * factor, rightToLeft * factor, rightToRight * factor};
    }
};

ChannelGains gains(float volume, float pan);

// Adds frames of src (1 or 2 interleaved channels) into the stereo bus.
void mixInto(float *bus, const float *src, int srcChannels, int frames, ChannelGains gains);
void mixInto(float *bus, const int16_t *src, int srcChannels, int frames, ChannelGains gains);

} // namespace MixerNode

} // namespace brisola
