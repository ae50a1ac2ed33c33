#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace brisola::engine {

// A failure whose text is shown to the musician as it is.
class EngineFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decoded audio: interleaved float samples at the file's own rate, one or two channels.
struct AudioBuffer {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;

    std::size_t frames() const
    {
        return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
    }
    double duration() const { return sampleRate > 0 ? static_cast<double>(frames()) / sampleRate : 0.0; }
    std::vector<float> mono() const;
    std::vector<float> channel(int index) const;
};

// The rates a recording may have, and the longest one the engine analyses at ordinary rates.
constexpr int minSampleRate = 8000;
constexpr int maxSampleRate = 384000;
constexpr int maxDurationSeconds = 2 * 60 * 60;

// Decodes the containers the application sends (WAV, MP3, MP4/M4A, AIFF, CAF) from a local file;
// more than two channels are mixed down to stereo.
AudioBuffer decodeAudioFile(const std::string &path);

// Band-limited resampling of a mono signal.
std::vector<float> resample(const std::vector<float> &input, int fromRate, int toRate);

// Writes 16-bit PCM WAV; samples are interleaved and clipped to [-1, 1].
void writeWav(const std::string &path, const std::vector<float> &interleaved, int sampleRate, int channels);

} // namespace brisola::engine
