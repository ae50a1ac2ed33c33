#pragma once

#include "playback/AudioError.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brisola {

// Float samples kept in an unnamed temporary file and mapped for reading, so that a long song
// costs the process only the pages around where it plays: written once by the decoder, then
// read by the render thread through data(). The file disappears with the object (or the process).
class MappedSamples {
public:
    // The temporary file cannot be made, written or mapped (no such folder, a full disk).
    class Unavailable : public AudioError {
    public:
        using AudioError::AudioError;
    };

    // Throws Unavailable when no temporary file can be made in `folder`.
    explicit MappedSamples(const QString &folder);
    ~MappedSamples();
    MappedSamples(const MappedSamples &) = delete;
    MappedSamples &operator=(const MappedSamples &) = delete;

    // Decoding thread, before finish(). Throws Unavailable when the disk is full or fails.
    void append(const float *samples, std::size_t count);
    void truncate(std::size_t count);
    // Maps what was written; throws Unavailable when it cannot.
    void finish();

    const float *data() const { return m_data; }
    std::size_t size() const { return m_size; }

    // Main thread: the pages from a little before `sample` to `ahead` samples after it are read
    // in ahead of the render thread; the pages it left behind are given back.
    void keepNear(std::size_t sample, std::size_t behind, std::size_t ahead) const;

private:
    void flush();

    int m_fd = -1;
    std::vector<float> m_batch;
    std::size_t m_size = 0;
    const float *m_data = nullptr;
    std::size_t m_mappedBytes = 0;
    mutable std::size_t m_heldFrom = 0; // byte range last read in, page aligned
    mutable std::size_t m_heldTo = 0;
};

} // namespace brisola
