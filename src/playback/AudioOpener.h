#pragma once

#include <QString>

#include <chrono>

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

} // namespace AudioOpener
} // namespace brisola
