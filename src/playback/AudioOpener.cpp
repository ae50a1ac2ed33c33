#include "playback/AudioOpener.h"

#include <QFile>

#include <sys/stat.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace brisola::AudioOpener {

namespace {

// The readers of WAV, MP3, MPEG-4 audio (M4A), AIFF, CAF and FLAC.
constexpr const char *kFormats = "wav,mp3,mov,aiff,caf,flac";

struct Deadline {
    std::chrono::steady_clock::time_point end;
};

int interrupted(void *opaque)
{
    return std::chrono::steady_clock::now() >= static_cast<const Deadline *>(opaque)->end ? 1 : 0;
}

} // namespace

AVFormatContext *open(const QString &path, std::chrono::milliseconds timeLimit)
{
    // A FIFO or a device would wait for a writer that may never come.
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    if (::stat(encoded.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;

    Deadline deadline{std::chrono::steady_clock::now() + timeLimit};
    AVFormatContext *context = avformat_alloc_context();
    if (!context)
        return nullptr;
    context->interrupt_callback = {&interrupted, &deadline};
    AVDictionary *options = nullptr;
    av_dict_set(&options, "format_whitelist", kFormats, 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // Named as a file URL, so that no part of the name is taken for another protocol.
    const QByteArray url = QByteArrayLiteral("file:") + encoded;
    const int opened = avformat_open_input(&context, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return nullptr; // avformat_open_input frees the context on failure
    if (avformat_find_stream_info(context, nullptr) < 0 || interrupted(&deadline)) {
        avformat_close_input(&context);
        return nullptr;
    }
    // The deadline ends here; decoding after the probe takes as long as the file is.
    context->interrupt_callback = {nullptr, nullptr};
    return context;
}

} // namespace brisola::AudioOpener
