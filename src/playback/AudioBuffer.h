#pragma once

#include "playback/MappedSamples.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace brisola {

// Interleaved PCM: 32-bit float, or 16-bit integers (full scale 32768) when samples16 is filled,
// which halves the memory of long 16-bit sources, or float kept in a mapped temporary file when
// mapped is set, which keeps a long song out of memory. Shared immutable once built: the render
// thread reads it through raw pointers while the main thread keeps the owning reference alive.
struct AudioBuffer {
    double sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;
    std::vector<int16_t> samples16{};              // used instead of samples when not empty
    std::shared_ptr<const MappedSamples> mapped{}; // used instead of both when set

    bool isSixteenBit() const { return !mapped && !samples16.empty(); }
    int64_t frames() const
    {
        if (channels <= 0)
            return 0;
        const std::size_t count = mapped           ? mapped->size()
                                  : isSixteenBit() ? samples16.size()
                                                   : samples.size();
        return int64_t(count) / channels;
    }
    const float *frame(int64_t index) const
    {
        return (mapped ? mapped->data() : samples.data()) + index * channels;
    }
    const int16_t *frame16(int64_t index) const { return samples16.data() + index * channels; }

    // Main thread, while playing around `frame`: keeps a mapped song's pages near it read in.
    void keepNear(int64_t frame, double seconds) const
    {
        if (mapped && frame >= 0)
            mapped->keepNear(std::size_t(frame) * std::size_t(channels),
                             std::size_t(sampleRate) * std::size_t(channels),
                             std::size_t(seconds * sampleRate) * std::size_t(channels));
    }
};

using AudioBufferPtr = std::shared_ptr<const AudioBuffer>;

} // namespace brisola
