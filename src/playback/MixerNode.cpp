#include "playback/MixerNode.h"

#include <algorithm>

namespace brisola::MixerNode {

ChannelGains gains(float volume, float pan)
{
    const float p = std::clamp(pan, -1.0f, 1.0f);
    return {volume * std::min(1.0f, 1.0f - p), volume * std::min(1.0f, 1.0f + p)};
}

void mixInto(float *bus, const float *src, int srcChannels, int frames, ChannelGains g)
{
    if (srcChannels == 1) {
        for (int i = 0; i < frames; ++i) {
            bus[2 * i] += src[i] * g.left;
            bus[2 * i + 1] += src[i] * g.right;
        }
    } else {
        for (int i = 0; i < frames; ++i) {
            bus[2 * i] += src[srcChannels * i] * g.left;
            bus[2 * i + 1] += src[srcChannels * i + 1] * g.right;
        }
    }
}

void mixInto(float *bus, const int16_t *src, int srcChannels, int frames, ChannelGains g)
{
    constexpr float scale = 1.0f / 32768.0f;
    g.left *= scale;
    g.right *= scale;
    if (srcChannels == 1) {
        for (int i = 0; i < frames; ++i) {
            bus[2 * i] += float(src[i]) * g.left;
            bus[2 * i + 1] += float(src[i]) * g.right;
        }
    } else {
        for (int i = 0; i < frames; ++i) {
            bus[2 * i] += float(src[srcChannels * i]) * g.left;
            bus[2 * i + 1] += float(src[srcChannels * i + 1]) * g.right;
        }
    }
}

} // namespace brisola::MixerNode
