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

// What a caller that must not be held by a large file lets it read: the open, the probe and every
// read after them together. A file's header may state a tag or a cover picture of hundreds of
// megabytes, which the readers read whole while opening. The caller keeps it for as long as the
// file is open.
struct ReadBound {
    explicit ReadBound(int64_t bytes) : bytes(bytes) {}
    const int64_t bytes;
    bool exceeded = false;                             // a read was refused for it
    std::chrono::steady_clock::time_point probeEnds{}; // the opener's own
};

// As open(), within `bound`: once the file has read that much, its reads fail and bound.exceeded
// is set, so that a failure can be told from a file that is not audio.
AVFormatContext *open(const QString &path, ReadBound &bound);

} // namespace AudioOpener
} // namespace brisola
