#pragma once

#include "core/SourceLimits.h"
#include "playback/AudioBuffer.h"
#include "playback/AudioOpener.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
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

    // What the decoded samples of one load may take in memory, shared by the files it opens and
    // counted as they decode, so that a song of many long tracks cannot add up to more than one
    // song's share. It bounds the peak: while a file's samples grow (or shrink) they are copied, and
    // the copy is counted beside them for that moment. Used by one thread at a time.
    class MemoryBudget {
    public:
        explicit MemoryBudget(std::size_t bytes) : m_left(bytes) {}
        std::size_t left() const { return m_left; }
        bool take(std::size_t bytes)
        {
            if (bytes > m_left)
                return false;
            m_left -= bytes;
            return true;
        }
        void giveBack(std::size_t bytes) { m_left += bytes; }

    private:
        std::size_t m_left;
    };

    // Thrown by a decode on the caller's thread (Options::atOnceSeconds) that would take more than
    // it was allowed there: the caller decodes the file the long way instead.
    struct NotAtOnce {};

    // How far a file may hold more than its container states and still be decoded at once: stated
    // lengths are rounded, and an encoder's last frame can run past them.
    static constexpr double kStatedLengthMarginSeconds = 1;
    // What the probes and the decodes at once of one load may read on the caller's thread, of all
    // its files together, their headers included: many times what a short song's files and their
    // covers take, a few milliseconds of reading. Files that ask for more (a tag or a cover picture
    // of hundreds of megabytes) are opened the long way, where reading them holds no window.
    static constexpr int64_t kAtOnceReadBytes = int64_t(32) << 20;

    struct Options {
        Storage storage = Storage::float32;
        // Polled while decoding: once set, open() throws.
        const std::atomic<bool> *cancelled = nullptr;
        // Taken from SourceLimits when the options are made, on the thread that starts the load.
        int songSeconds = SourceLimits::current().songSeconds;
        std::shared_ptr<MemoryBudget> memory =
            std::make_shared<MemoryBudget>(SourceLimits::current().songMemoryBytes);
        // Set for a decode on the caller's thread, from the length the container states (plus
        // kStatedLengthMarginSeconds): a file that holds more, whose samples do not fit the budget,
        // or that reads more than is left of `reads`, throws NotAtOnce instead of holding that
        // thread and that memory.
        std::optional<double> atOnceSeconds;
        // With atOnceSeconds: the load's bound on what its caller's thread reads, shared with its
        // probes (probeDuration) and its other decodes at once; kAtOnceReadBytes of its own if null.
        std::shared_ptr<AudioOpener::ReadBound> reads;
    };

    // Decodes every format ffmpeg reads (WAV, MP3, M4A, AIF(F), CAF) with encoder delay and
    // padding removed. targetRate 0 keeps the file's rate. More than two channels are mixed down
    // to stereo. Throws AudioError with a readable text for anything that is not decodable audio,
    // and for a song longer than Options::songSeconds (before decoding when the container says
    // so), counted in time across changes of sample rate. Samples held in memory (float32, compact,
    // and mapped where the cache folder has no room) are bounded by Options::memory.
    static AudioFile open(const QString &path, double targetRate, const Options &options);
    // The same with the limits in force and a budget of its own.
    static AudioFile open(const QString &path, double targetRate = 0, Storage storage = Storage::float32,
                          const std::atomic<bool> *cancelled = nullptr);
    // Opens the file as open() does, without decoding and reading no more than what is left of
    // `reads`: its length as the container states it (0 when unknown, or when the header alone is
    // larger than that). Throws what open() throws for a file that is not audio or states a length
    // longer than the players play.
    static double probeDuration(const QString &path, AudioOpener::ReadBound &reads);
    // The same within kAtOnceReadBytes of its own.
    static double probeDuration(const QString &path);

    QString path() const { return m_path; }
    double sampleRate() const { return m_sampleRate; } // the file's own (first) rate
    int64_t length() const { return m_length; }        // frames at sampleRate(), by time
    double duration() const { return m_sampleRate > 0 ? double(m_length) / m_sampleRate : 0; }
    const AudioBufferPtr &pcm() const { return m_pcm; } // at the target rate

    // A frame position at the file's rate converted by time to a frame of pcm(), clamped to it.
    int64_t pcmFrame(int64_t fileFrame) const;

private:
    static AudioFile decode(const QString &path, double targetRate, Storage storage, const Options &options);

    QString m_path;
    double m_sampleRate = 0;
    int64_t m_length = 0;
    AudioBufferPtr m_pcm;
};

} // namespace brisola
