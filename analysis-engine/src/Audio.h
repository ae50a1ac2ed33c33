#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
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

// Where the mixture is read from, a block at a time, so that a long song need not be held whole.
class AudioSource {
public:
    virtual ~AudioSource() = default;
    virtual int sampleRate() const = 0;
    virtual int channels() const = 0;
    // What the container announces, for progress only: 0 when unknown, and the real length may differ.
    virtual std::size_t expectedFrames() const = 0;
    // Appends up to maxFrames interleaved frames to out; returns how many, 0 at the end.
    virtual std::size_t read(std::vector<float> &out, std::size_t maxFrames) = 0;
};

// Decodes the containers the application sends (WAV, MP3, MP4/M4A, AIFF, CAF) from a local file, a
// block at a time; more than two channels are mixed down to stereo. Throws EngineFailure.
class AudioDecoder final : public AudioSource {
public:
    explicit AudioDecoder(const std::string &path);
    ~AudioDecoder() override;
    AudioDecoder(const AudioDecoder &) = delete;
    AudioDecoder &operator=(const AudioDecoder &) = delete;

    int sampleRate() const override;
    int channels() const override;
    std::size_t expectedFrames() const override;
    std::size_t read(std::vector<float> &out, std::size_t maxFrames) override;

private:
    struct State;
    std::unique_ptr<State> m;
};

// An AudioSource over a buffer already in memory.
class BufferSource final : public AudioSource {
public:
    explicit BufferSource(const AudioBuffer &buffer) : m_buffer(buffer) {}
    int sampleRate() const override { return m_buffer.sampleRate; }
    int channels() const override { return m_buffer.channels; }
    std::size_t expectedFrames() const override { return m_buffer.frames(); }
    std::size_t read(std::vector<float> &out, std::size_t maxFrames) override;

private:
    const AudioBuffer &m_buffer;
    std::size_t m_at = 0; // frames already read
};

// The whole recording in memory.
AudioBuffer decodeAudioFile(const std::string &path);

// A recording mixed to mono and resampled, with the length of the original.
struct MonoSignal {
    int sampleRate = 0;
    std::vector<float> samples;
    double duration = 0; // seconds of the recording as decoded
};

// Decodes, mixes to mono and resamples to the rate a block at a time, so that only the mono signal at
// that rate is ever held whole; the same signal as mono() of the decoded file resampled.
MonoSignal decodeMono(const std::string &path, int rate);

// Band-limited resampling of a mono signal fed in consecutive blocks.
class Resampler {
public:
    Resampler(int fromRate, int toRate);
    ~Resampler();
    Resampler(const Resampler &) = delete;
    Resampler &operator=(const Resampler &) = delete;
    // Appends what the block yields to out; an empty block at the end flushes the filter's delay.
    void push(const float *input, std::size_t count, std::vector<float> &out);
    void finish(std::vector<float> &out) { push(nullptr, 0, out); }

private:
    struct State;
    std::unique_ptr<State> m;
};

// Band-limited resampling of a mono signal.
std::vector<float> resample(const std::vector<float> &input, int fromRate, int toRate);

// Writes 16-bit PCM WAV a block at a time; the header gets its sizes when the file is finished.
class WavWriter {
public:
    WavWriter(const std::string &path, int sampleRate, int channels);
    void write(const float *interleaved, std::size_t count); // count samples, clipped to [-1, 1]
    void finish();

private:
    std::ofstream m_file;
    int m_sampleRate;
    int m_channels;
    std::uint64_t m_dataBytes = 0;
    std::vector<std::int16_t> m_pcm;
};

// Writes 16-bit PCM WAV; samples are interleaved and clipped to [-1, 1].
void writeWav(const std::string &path, const std::vector<float> &interleaved, int sampleRate, int channels);

} // namespace brisola::engine
