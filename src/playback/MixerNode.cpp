/*
 * Computes a per-input gain set from volume and pan, then adds float or 16-bit input frames into
 * the stereo bus with those gains.
 */
#include "playback/MixerNode.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brisola::MixerNode {

ChannelGains gains(float volume, float pan)
{
    const float p = std::clamp(pan, -1.0f, 1.0f);
    ChannelGains g;
    // Pan 0.5 at volume 1: left 0.5, right min(1, 1.5) = 1.
    g.left = volume * std::min(1.0f, 1.0f - p);
    g.right = volume * std::min(1.0f, 1.0f + p);
    // Both as sines, so that the ends are exact: all stays at 0, all crosses at full pan.
    const double quarter = std::numbers::pi / 2;
    // Pan 0.5: both are sin(pi/4) ≈ 0.707, so the moving channel splits with squares summing to 1.
    const auto stays = float(std::sin((1 - double(std::abs(p))) * quarter));
    const auto crosses = float(std::sin(double(std::abs(p)) * quarter));
    g.leftToLeft = volume * (p > 0 ? stays : 1.0f);
    g.leftToRight = volume * (p > 0 ? crosses : 0.0f);
    g.rightToLeft = volume * (p < 0 ? crosses : 0.0f);
    g.rightToRight = volume * (p < 0 ? stays : 1.0f);
    return g;
}

namespace {

template <typename Sample>
void mix(float *bus, const Sample *src, int srcChannels, int frames, ChannelGains g)
{
    if (srcChannels == 1) {
        for (int i = 0; i < frames; ++i) {
            bus[2 * i] += float(src[i]) * g.left;
            bus[2 * i + 1] += float(src[i]) * g.right;
        }
    } else {
        for (int i = 0; i < frames; ++i) {
            const float l = float(src[srcChannels * i]);
            // Only the first two channels of each frame are read; srcChannels sets the stride.
            const float r = float(src[srcChannels * i + 1]);
            bus[2 * i] += l * g.leftToLeft + r * g.rightToLeft;
            bus[2 * i + 1] += l * g.leftToRight + r * g.rightToRight;
        }
    }
}

} // namespace

void mixInto(float *bus, const float *src, int srcChannels, int frames, ChannelGains g)
{
    mix(bus, src, srcChannels, frames, g);
}

void mixInto(float *bus, const int16_t *src, int srcChannels, int frames, ChannelGains g)
{
    // The 1/32768 conversion is folded into the gains, so -32768 comes out as -1.0 with no extra
    // multiply per sample.
    mix(bus, src, srcChannels, frames, g.scaled(1.0f / 32768.0f));
}

} // namespace brisola::MixerNode
