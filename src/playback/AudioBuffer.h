#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace brisola {

// Interleaved PCM: 32-bit float, or 16-bit integers (full scale 32768) when samples16 is filled,
// which halves the memory of long 16-bit sources. Shared immutable once built: the render thread
// reads it through raw pointers while the main thread keeps the owning reference alive.
struct AudioBuffer {
    double sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;
    std::vector<int16_t> samples16{}; // used instead of samples when not empty

    bool isSixteenBit() const { return !samples16.empty(); }
    int64_t frames() const
    {
        return channels > 0 ? int64_t(isSixteenBit() ? samples16.size() : samples.size()) / channels : 0;
    }
    const float *frame(int64_t index) const { return samples.data() + index * channels; }
    const int16_t *frame16(int64_t index) const { return samples16.data() + index * channels; }
};

using AudioBufferPtr = std::shared_ptr<const AudioBuffer>;

} // namespace brisola
