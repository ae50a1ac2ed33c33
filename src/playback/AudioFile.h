#pragma once

#include "playback/AudioBuffer.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace brisola {

// A whole audio file decoded into memory. The file's own ("processing") rate and its length in
// frames at that rate stay visible because the players do their frame arithmetic at that rate;
// the samples themselves are converted once to the rate the graph runs at.
class AudioFile {
public:
    // float32 keeps float samples; compact stores 16-bit samples when the file's own are 16 bits
    // or fewer (nothing is lost but resampling rounding) and float otherwise; mapped keeps float
    // samples in an unnamed file in the temporary folder, mapped for reading, so that only the
    // pages around the playing position take memory (see AudioBuffer::keepNear); where the folder
    // has no room for it, the samples stay in memory as with compact.
    enum class Storage { float32, compact, mapped };

    // Decodes every format ffmpeg reads (WAV, MP3, M4A, AIF(F), CAF) with encoder delay and
    // padding removed. targetRate 0 keeps the file's rate. More than two channels are mixed down
    // to stereo. Throws AudioError with a readable text for anything that is not decodable audio,
    // and for a song longer than SourceLimits::songSeconds (before decoding when the container
    // says so); a mapped song that falls back to memory is bounded by SourceLimits::songMemoryBytes.
    // `cancelled`, when given, is polled while decoding: once set, open() throws.
    static AudioFile open(const QString &path, double targetRate = 0, Storage storage = Storage::float32,
                          const std::atomic<bool> *cancelled = nullptr);
    // Opens the file as open() does, without decoding: its length as the container states it
    // (0 when unknown). Throws what open() throws for a file that is not audio or states a length
    // longer than the players play.
    static double probeDuration(const QString &path);

    QString path() const { return m_path; }
    double sampleRate() const { return m_sampleRate; } // the file's own rate
    int64_t length() const { return m_length; }        // frames at sampleRate()
    double duration() const { return m_sampleRate > 0 ? double(m_length) / m_sampleRate : 0; }
    const AudioBufferPtr &pcm() const { return m_pcm; } // at the target rate

    // A frame position at the file's rate converted by time to a frame of pcm(), clamped to it.
    int64_t pcmFrame(int64_t fileFrame) const;

private:
    static AudioFile decode(const QString &path, double targetRate, Storage storage,
                            const std::atomic<bool> *cancelled, int limitSeconds,
                            std::optional<std::size_t> memoryBudget);

    QString m_path;
    double m_sampleRate = 0;
    int64_t m_length = 0;
    AudioBufferPtr m_pcm;
};

} // namespace brisola
