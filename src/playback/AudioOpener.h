#pragma once

#include <QString>

#include <chrono>
#include <cstdint>

struct AVFormatContext;

namespace brisola {

// The one way the application opens an audio file with libavformat. Audio files come from the
// user's disk and may be anything with an audio name: only a regular file is opened, only through
// the `file` protocol, and only by the readers of the formats the application accepts (so a
// playlist or concat list cannot send the reader elsewhere); the open and the stream probe are
// cut off after a time limit.
namespace AudioOpener {

// Long enough for any real file on a slow disk.
inline constexpr std::chrono::milliseconds kProbeTimeLimit{10'000};

// The opened and probed file (close with avformat_close_input), or null when it is no regular file,
// is of no accepted format, fails to open or probe, or the time ran out.
AVFormatContext *open(const QString &path, std::chrono::milliseconds timeLimit = kProbeTimeLimit);

// What a caller that must not be held by large files lets them read: the opens, the probes and every
// read after them, of all the files opened within it together. A file's header may state a tag or a
// cover picture of hundreds of megabytes, which the readers read whole while opening. The caller
// keeps it for as long as its files are open, and opens them one at a time.
struct ReadBound {
    explicit ReadBound(int64_t bytes) : bytes(bytes) {}
    const int64_t bytes;
    int64_t spent = 0;     // by the files closed so far (for one that failed to open, at most that)
    bool exceeded = false; // a read of the file opened last was refused for it
    // The opener's own.
    std::chrono::steady_clock::time_point probeEnds{};
    int64_t seen = 0; // by the open file, as of its last read
};

// As open(), within what is left of `bound`: once all its files have read that much, reads fail and
// bound.exceeded is set, so that a failure can be told from a file that is not audio. Close the file
// with close(), which counts what it read.
AVFormatContext *open(const QString &path, ReadBound &bound);

// Closes a file either open() opened; one opened within a bound adds what it read to the bound.
void close(AVFormatContext *context);
struct Closer {
    void operator()(AVFormatContext *context) const { close(context); }
};

} // namespace AudioOpener
} // namespace brisola
