#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace brisola {

// Interleaved 32-bit float PCM. Shared immutable once built: the render thread reads it through
// raw pointers while the main thread keeps the owning reference alive.
struct AudioBuffer {
    double sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;

    int64_t frames() const { return channels > 0 ? int64_t(samples.size()) / channels : 0; }
    const float *frame(int64_t index) const { return samples.data() + index * channels; }
};

using AudioBufferPtr = std::shared_ptr<const AudioBuffer>;

} // namespace brisola
