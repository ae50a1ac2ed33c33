#include "playback/AudioOpener.h"

#include <QFile>

#include <cstdint>
#include <sys/stat.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace brisola::AudioOpener {

namespace {

// The readers of WAV, MP3, MPEG-4 audio (M4A), AIFF, CAF and FLAC.
constexpr const char *kFormats = "wav,mp3,mov,aiff,caf,flac";

// The file's reader keeps its own copy of the interrupt callback for as long as the file is open,
// so the callback points at the context itself (which outlives that reader) and reads the
// deadline from the context's user data: the steady clock's count, or null once the probe is over.
int interrupted(void *opaque)
{
    const auto *context = static_cast<const AVFormatContext *>(opaque);
    const auto end = reinterpret_cast<std::intptr_t>(context->opaque);
    return end != 0 && std::chrono::steady_clock::now().time_since_epoch().count() >= end ? 1 : 0;
}

// The same for a bounded open, whose user data is the caller's ReadBound.
int interruptedWithin(void *opaque)
{
    const auto *context = static_cast<const AVFormatContext *>(opaque);
    auto *bound = static_cast<ReadBound *>(context->opaque);
    bound->seen = context->pb ? context->pb->bytes_read : 0;
    if (bound->spent + bound->seen > bound->bytes) {
        bound->exceeded = true;
        return 1;
    }
    const auto end = bound->probeEnds;
    return end != std::chrono::steady_clock::time_point{} && std::chrono::steady_clock::now() >= end ? 1 : 0;
}

// The file's reads are checked against a bound before each of them: a reader that asks for a whole
// tag in one read gets it in pieces this large, so the bound is not passed by more than one.
constexpr int64_t kBoundedReadBytes = 1 << 20;

// Opens and probes the file with `interrupt` asked before every read; null on any failure.
AVFormatContext *openWith(const QString &path, int (*interrupt)(void *), void *state, int64_t readBytes)
{
    // A FIFO or a device would wait for a writer that may never come.
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    if (::stat(encoded.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;

    AVFormatContext *context = avformat_alloc_context();
    if (!context)
        return nullptr;
    context->opaque = state;
    context->interrupt_callback = {interrupt, context};
    AVDictionary *options = nullptr;
    av_dict_set(&options, "format_whitelist", kFormats, 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    if (readBytes > 0)
        av_dict_set_int(&options, "blocksize", readBytes, 0);
    // Named as a file URL, so that no part of the name is taken for another protocol.
    const QByteArray url = QByteArrayLiteral("file:") + encoded;
    const int opened = avformat_open_input(&context, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        // avformat_open_input frees the context on failure, and its reader with it: what that read is
        // known up to the read after the last check.
        if (interrupt == &interruptedWithin) {
            auto *bound = static_cast<ReadBound *>(state);
            bound->spent += bound->seen + readBytes;
            bound->seen = 0;
        }
        return nullptr;
    }
    if (avformat_find_stream_info(context, nullptr) < 0 || interrupt(context)) {
        close(context);
        return nullptr;
    }
    return context;
}

} // namespace

AVFormatContext *open(const QString &path, std::chrono::milliseconds timeLimit)
{
    const auto end = std::chrono::steady_clock::now() + timeLimit;
    AVFormatContext *context =
        openWith(path, &interrupted,
                 reinterpret_cast<void *>(static_cast<std::intptr_t>(end.time_since_epoch().count())), 0);
    // The deadline ends here; decoding after the probe takes as long as the file is.
    if (context)
        context->opaque = nullptr;
    return context;
}

AVFormatContext *open(const QString &path, ReadBound &bound)
{
    bound.exceeded = false;
    bound.seen = 0;
    bound.probeEnds = std::chrono::steady_clock::now() + kProbeTimeLimit;
    AVFormatContext *context = openWith(path, &interruptedWithin, &bound, kBoundedReadBytes);
    bound.probeEnds = {};
    return context;
}

void close(AVFormatContext *context)
{
    if (!context)
        return;
    if (context->interrupt_callback.callback == &interruptedWithin && context->pb) {
        auto *bound = static_cast<ReadBound *>(context->opaque);
        bound->spent += context->pb->bytes_read;
        bound->seen = 0;
    }
    avformat_close_input(&context);
}

} // namespace brisola::AudioOpener
