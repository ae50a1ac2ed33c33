#include "playback/AudioFile.h"

#include "core/SourceLimits.h"
#include "playback/AudioError.h"
#include "playback/AudioOpener.h"
#include "playback/FfmpegHandles.h"
#include "playback/MappedSamples.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>

namespace brisola {

namespace {

// Decoded songs go to the user's cache folder: /tmp is memory itself on many systems, which would
// undo the point of keeping the song on disk.
QString decodedSongFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty()) {
        const QString folder = cache + QStringLiteral("/Brisola/Playback");
        if (QDir().mkpath(folder))
            return folder;
    }
    return QDir::tempPath();
}

using namespace FfmpegHandles;

QString unreadable(const QString &path)
{
    return QStringLiteral("The audio file \u201c%1\u201d could not be read.").arg(QFileInfo(path).fileName());
}

QString lengthText(int seconds)
{
    if (seconds % 3600 == 0)
        return seconds == 3600 ? QStringLiteral("1 hour") : QStringLiteral("%1 hours").arg(seconds / 3600);
    if (seconds % 60 == 0)
        return seconds == 60 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(seconds / 60);
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

QString tooLong(const QString &path, int limitSeconds)
{
    return QStringLiteral("The audio file \u201c%1\u201d is longer than Brisola plays (%2).")
        .arg(QFileInfo(path).fileName(), lengthText(limitSeconds));
}

QString tooLongForMemory(const QString &path)
{
    return QStringLiteral(
               "The audio file \u201c%1\u201d is too long to play from memory, and the cache folder "
               "has no room for it. Free some disk space and open it again.")
        .arg(QFileInfo(path).fileName());
}

// A second past the limit still plays, as the engine lets it through, so that every song the
// engine took plays.
int64_t allowedMicroseconds(int limitSeconds)
{
    return (int64_t(limitSeconds) + 1) * AV_TIME_BASE;
}

// The C allocator maps a block this large by itself and returns it to the system when it is freed;
// a smaller one it may keep for later, which would leave the old copy of every growth step resident.
constexpr std::size_t kLeastGrowthBytes = std::size_t(32) << 20;

// A song's samples held in memory within its load's budget, which counts what they take: the samples
// written, and while growing or shrinking copies them, the copy beside them. Room reserved and not
// yet written takes no memory (its pages are never touched) and is not counted.
class HeldSamples {
public:
    // `overBudget` throws.
    HeldSamples(AudioFile::MemoryBudget &budget, std::function<void()> overBudget)
        : m_budget(budget), m_overBudget(std::move(overBudget))
    {}
    ~HeldSamples()
    {
        if (!m_kept) // the decode failed and its samples go
            m_budget.giveBack(m_bytes);
    }
    HeldSamples(const HeldSamples &) = delete;
    HeldSamples &operator=(const HeldSamples &) = delete;

    // Room for `count` samples, as a growth step would take it: past half of all the budget could
    // hold, no later step could grow from it (its copy would not fit beside it), so the room is
    // all of that, which a header that understates its file a little still fits in.
    template <typename T> void reserve(std::vector<T> &samples, std::size_t count) const
    {
        const std::size_t most = samples.size() + m_budget.left() / sizeof(T);
        samples.reserve(count > most / 2 ? most : count);
    }

    template <typename T> void append(std::vector<T> &samples, const T *block, std::size_t count)
    {
        if (count > samples.capacity() - samples.size()) {
            const std::size_t most = samples.size() + m_budget.left() / sizeof(T);
            if (samples.size() + count > most || !affordsCopyOf(samples))
                m_overBudget();
            // Doubled while the copy of the next growth still fits beside what is held then; past
            // that, to all the budget could hold, so that no copy is refused that a larger step
            // taken earlier would have spared.
            std::size_t grown =
                std::max({samples.size() + count, 2 * samples.capacity(), kLeastGrowthBytes / sizeof(T)});
            if (grown > most / 2)
                grown = most;
            samples.reserve(grown);
        }
        if (!m_budget.take(count * sizeof(T)))
            m_overBudget();
        m_bytes += count * sizeof(T);
        samples.insert(samples.end(), block, block + count);
    }

    // Only where the reserve was far off: shrinking copies the whole song.
    template <typename T> void shrink(std::vector<T> &samples) const
    {
        if (samples.capacity() - samples.size() > samples.size() / 16 && affordsCopyOf(samples))
            samples.shrink_to_fit();
    }

    void keep() { m_kept = true; }

private:
    template <typename T> bool affordsCopyOf(const std::vector<T> &samples) const
    {
        return samples.size() * sizeof(T) <= m_budget.left();
    }

    AudioFile::MemoryBudget &m_budget;
    std::function<void()> m_overBudget;
    std::size_t m_bytes = 0;
    bool m_kept = false;
};

// Converts decoded frames to interleaved float at the target rate; rebuilt when the decoder's
// output format changes mid-stream.
class Converter {
public:
    // Writes into exactly one of out, out16 (through `held`) and mapped.
    Converter(int outChannels, int outRate, const QString &path, std::vector<float> *out,
              std::vector<int16_t> *out16, MappedSamples *mapped, HeldSamples &held)
        : m_out(out), m_out16(out16), m_mapped(mapped), m_held(held), m_outChannels(outChannels),
          m_outRate(outRate), m_path(path)
    {
        av_channel_layout_default(&m_outLayout, outChannels);
    }
    ~Converter()
    {
        av_channel_layout_uninit(&m_outLayout);
        av_channel_layout_uninit(&m_inLayout);
        av_channel_layout_uninit(&m_frameLayout);
    }

    void convert(const AVFrame *frame)
    {
        configureFor(frame);
        const int room = swr_get_out_samples(m_swr.get(), frame->nb_samples);
        if (room < 0)
            throw AudioError(unreadable(m_path));
        append(const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples, room);
    }

    void flush()
    {
        if (!m_swr)
            return;
        const int room = swr_get_out_samples(m_swr.get(), 0);
        if (room > 0)
            append(nullptr, 0, room);
    }

private:
    void configureFor(const AVFrame *frame)
    {
        if (m_swr && frame->format == m_inFormat && frame->sample_rate == m_inRate &&
            av_channel_layout_compare(&frame->ch_layout, &m_frameLayout) == 0)
            return;
        if (m_swr) // flush what the old configuration still holds before switching
            flush();
        av_channel_layout_uninit(&m_inLayout);
        av_channel_layout_uninit(&m_frameLayout);
        av_channel_layout_copy(&m_frameLayout, &frame->ch_layout);
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels <= 0)
            av_channel_layout_default(&m_inLayout, std::max(frame->ch_layout.nb_channels, 1));
        else
            av_channel_layout_copy(&m_inLayout, &frame->ch_layout);
        m_inFormat = frame->format;
        m_inRate = frame->sample_rate;
        SwrContext *swr = nullptr;
        if (m_inRate <= 0 ||
            swr_alloc_set_opts2(&swr, &m_outLayout, m_out16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT,
                                m_outRate, &m_inLayout, AVSampleFormat(m_inFormat), m_inRate, 0,
                                nullptr) < 0 ||
            // Resample in float for 16-bit output too: the integer path loses several bits.
            (m_out16 && av_opt_set_sample_fmt(swr, "internal_sample_fmt", AV_SAMPLE_FMT_FLTP, 0) < 0) ||
            swr_init(swr) < 0) {
            swr_free(&swr);
            throw AudioError(unreadable(m_path));
        }
        m_swr.reset(swr);
    }

    void append(const uint8_t **in, int inCount, int room)
    {
        if (m_out16)
            convertInto<int16_t>(in, inCount, room, [&](const int16_t *block, std::size_t count) {
                m_held.append(*m_out16, block, count);
            });
        else if (m_mapped)
            convertInto<float>(in, inCount, room, [&](const float *block, std::size_t count) {
                m_mapped->append(block, count);
            });
        else
            convertInto<float>(in, inCount, room, [&](const float *block, std::size_t count) {
                m_held.append(*m_out, block, count);
            });
    }

    // Through a small scratch block that stays in the cache: growing the song's buffer first
    // would zero-fill it only for the converter to overwrite it.
    template <typename T, typename Out> void convertInto(const uint8_t **in, int inCount, int room, Out &&out)
    {
        auto &scratch = std::get<std::vector<T>>(m_scratch);
        const std::size_t need = std::size_t(room) * std::size_t(m_outChannels);
        if (scratch.size() < need)
            scratch.resize(need);
        uint8_t *dst = reinterpret_cast<uint8_t *>(scratch.data());
        const int made = swr_convert(m_swr.get(), &dst, room, in, inCount);
        if (made < 0)
            throw AudioError(unreadable(m_path));
        out(scratch.data(), std::size_t(made) * std::size_t(m_outChannels));
    }

    std::vector<float> *m_out;
    std::vector<int16_t> *m_out16;
    MappedSamples *m_mapped;
    HeldSamples &m_held;
    int m_outChannels;
    int m_outRate;
    QString m_path;
    AVChannelLayout m_outLayout{};
    AVChannelLayout m_inLayout{};
    AVChannelLayout m_frameLayout{}; // as the decoder reports it, to notice changes
    int m_inFormat = -1;
    int m_inRate = 0;
    std::unique_ptr<SwrContext, SwrFreer> m_swr;
    std::tuple<std::vector<float>, std::vector<int16_t>> m_scratch;
};

// The length of what was decoded, in frames at the file's first rate, counted by time: a stream may
// change its rate part-way, and each frame lasts its own samples at its own rate.
class DecodedLength {
public:
    explicit DecodedLength(int fileRate) : m_fileRate(fileRate), m_runRate(fileRate) {}

    void add(int samples, int rate)
    {
        if (rate != m_runRate) {
            m_before = frames();
            m_run = 0;
            m_runRate = rate;
        }
        m_run += samples;
    }
    int64_t frames() const
    {
        return m_before + (m_runRate == m_fileRate ? m_run : av_rescale(m_run, m_fileRate, m_runRate));
    }

private:
    int m_fileRate;
    int m_runRate;
    int64_t m_before = 0; // the runs at earlier rates, rounded where each ended
    int64_t m_run = 0;    // samples at m_runRate since the last change
};

} // namespace

namespace {

// An opened container with the decoder of its best audio stream.
struct OpenedAudio {
    std::unique_ptr<AVFormatContext, AudioOpener::Closer> format;
    std::unique_ptr<AVCodecContext, CodecFreer> decoder;
    AVStream *stream = nullptr;
    int streamIndex = -1;
};

// Reading bounded by `bound` (when given) throws NotAtOnce where the bound, not the file, ended it.
OpenedAudio openAudio(const QString &path, AudioOpener::ReadBound *bound = nullptr)
{
    // ffmpeg's warnings (timestamps of trimmed samples and the like) would only clutter the log;
    // what matters reaches the caller as an AudioError.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)quiet;
    if (!QFileInfo(path).isFile())
        throw AudioError(
            QStringLiteral("The audio file \u201c%1\u201d does not exist.").arg(QFileInfo(path).fileName()));

    OpenedAudio opened;
    AVFormatContext *rawFormat = bound ? AudioOpener::open(path, *bound) : AudioOpener::open(path);
    if (!rawFormat && bound && bound->exceeded)
        throw AudioFile::NotAtOnce{};
    if (!rawFormat)
        throw AudioError(unreadable(path));
    opened.format.reset(rawFormat);

    const AVCodec *codec = nullptr;
    opened.streamIndex = av_find_best_stream(opened.format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (opened.streamIndex < 0 || !codec)
        throw AudioError(
            QStringLiteral("The file \u201c%1\u201d contains no audio.").arg(QFileInfo(path).fileName()));
    opened.stream = opened.format->streams[opened.streamIndex];

    opened.decoder.reset(avcodec_alloc_context3(codec));
    if (!opened.decoder || avcodec_parameters_to_context(opened.decoder.get(), opened.stream->codecpar) < 0 ||
        avcodec_open2(opened.decoder.get(), codec, nullptr) < 0)
        throw AudioError(unreadable(path));
    return opened;
}

// Refuses, before anything is decoded, a file whose container states it is too long.
OpenedAudio openAudio(const QString &path, int limitSeconds, AudioOpener::ReadBound *bound = nullptr)
{
    OpenedAudio opened = openAudio(path, bound);
    if (opened.format->duration > allowedMicroseconds(limitSeconds))
        throw AudioError(tooLong(path, limitSeconds));
    return opened;
}

} // namespace

double AudioFile::probeDuration(const QString &path, AudioOpener::ReadBound &reads)
{
    OpenedAudio opened;
    try {
        opened = openAudio(path, SourceLimits::current().songSeconds, &reads);
    } catch (const NotAtOnce &) {
        return 0; // a header too large to read here: the length is known once the file is decoded
    }
    const int64_t duration = opened.format->duration;
    return duration > 0 ? double(duration) / AV_TIME_BASE : 0;
}

double AudioFile::probeDuration(const QString &path)
{
    AudioOpener::ReadBound reads(kAtOnceReadBytes);
    return probeDuration(path, reads);
}

AudioFile AudioFile::open(const QString &path, double targetRate, const Options &options)
{
    if (options.storage == Storage::mapped) {
        try {
            return decode(path, targetRate, Storage::mapped, options);
        } catch (const MappedSamples::Unavailable &) {
            // No room in the cache folder: the song still plays, from memory, in 16 bits where the
            // file has no more, which halves what a long song holds; within the load's budget.
            return decode(path, targetRate, Storage::compact, options);
        }
    }
    return decode(path, targetRate, options.storage, options);
}

AudioFile AudioFile::open(const QString &path, double targetRate, Storage storage,
                          const std::atomic<bool> *cancelled)
{
    Options options;
    options.storage = storage;
    options.cancelled = cancelled;
    return open(path, targetRate, options);
}

AudioFile AudioFile::decode(const QString &path, double targetRate, Storage storage, const Options &options)
{
    const int limitSeconds = options.songSeconds;
    const std::atomic<bool> *cancelled = options.cancelled;
    const bool atOnce = options.atOnceSeconds.has_value();
    if (!(targetRate >= 0) || targetRate > 1e6)
        throw AudioError(QStringLiteral("The requested sample rate is not supported."));
    // Kept while the file is open: the reads of a decode at once are bounded as its open is.
    std::shared_ptr<AudioOpener::ReadBound> bound;
    if (atOnce)
        bound = options.reads ? options.reads : std::make_shared<AudioOpener::ReadBound>(kAtOnceReadBytes);
    OpenedAudio opened = openAudio(path, limitSeconds, bound.get());
    auto &format = opened.format;
    auto &decoder = opened.decoder;
    AVStream *stream = opened.stream;
    const int streamIndex = opened.streamIndex;

    const int fileRate = decoder->sample_rate > 0 ? decoder->sample_rate : stream->codecpar->sample_rate;
    if (fileRate <= 0)
        throw AudioError(unreadable(path));
    const int outRate = targetRate > 0 ? int(std::lround(targetRate)) : fileRate;
    const int outChannels = std::clamp(decoder->ch_layout.nb_channels, 1, 2);
    const int sourceBytes = av_get_bytes_per_sample(decoder->sample_fmt);
    const bool sixteenBit = storage == Storage::compact && sourceBytes > 0 && sourceBytes <= 2;
    const std::size_t sampleBytes = sixteenBit ? sizeof(int16_t) : sizeof(float);
    auto overBudget = [&] {
        if (atOnce)
            throw NotAtOnce{};
        throw AudioError(tooLongForMemory(path));
    };
    HeldSamples held(*options.memory, overBudget);
    if (storage != Storage::mapped && format->duration > 0 &&
        double(format->duration) / AV_TIME_BASE * outRate * outChannels * double(sampleBytes) >
            double(options.memory->left()))
        overBudget();
    // The container's length may understate the file's, or be missing: the decoded frames count.
    const int64_t maxFileFrames = av_rescale(allowedMicroseconds(limitSeconds), fileRate, AV_TIME_BASE);
    const int64_t atOnceFrames =
        atOnce ? int64_t(std::ceil(std::max(*options.atOnceSeconds, 0.0) * fileRate)) : 0;

    auto buffer = std::make_shared<AudioBuffer>();
    buffer->sampleRate = outRate;
    buffer->channels = outChannels;
    std::shared_ptr<MappedSamples> mapped;
    if (storage == Storage::mapped)
        mapped = std::make_shared<MappedSamples>(decodedSongFolder());
    auto withSamples = [&](auto &&apply) {
        if (sixteenBit)
            apply(buffer->samples16);
        else if (!mapped)
            apply(buffer->samples);
    };
    // Reserve from the container's duration so the vector does not regrow (and copy) per frame.
    if (!mapped && format->duration > 0 && format->duration < int64_t(24) * 3600 * AV_TIME_BASE)
        withSamples([&](auto &samples) {
            held.reserve(samples,
                         std::size_t(double(format->duration) / AV_TIME_BASE * outRate * 1.01 + 4096) *
                             outChannels);
        });

    Converter converter(outChannels, outRate, path, &buffer->samples,
                        sixteenBit ? &buffer->samples16 : nullptr, mapped.get(), held);
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame)
        throw AudioError(unreadable(path));

    DecodedLength length(fileRate);
    int64_t fileFrames = 0;
    bool decodedAny = false;
    auto drain = [&] {
        for (;;) {
            const int got = avcodec_receive_frame(decoder.get(), frame.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return;
            if (got < 0) // a damaged frame: skip it, keep what decodes
                return;
            if (frame->nb_samples > 0) {
                if (frame->sample_rate <= 0)
                    throw AudioError(unreadable(path));
                decodedAny = true;
                length.add(frame->nb_samples, frame->sample_rate);
                fileFrames = length.frames();
                // More than stated goes the long way before the limit is asked, so that its refusal
                // reaches the player as any long file's does.
                if (atOnce && fileFrames > atOnceFrames)
                    throw NotAtOnce{};
                if (fileFrames > maxFileFrames)
                    throw AudioError(tooLong(path, limitSeconds));
                converter.convert(frame.get());
            }
            av_frame_unref(frame.get());
        }
    };

    for (;;) {
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            throw AudioError(QStringLiteral("Loading the audio file was cancelled."));
        const int read = av_read_frame(format.get(), packet.get());
        if (read < 0 && bound && bound->exceeded)
            throw NotAtOnce{}; // the file holds more than may be read here, not less than it states
        if (read < 0)
            break; // end of file, or a truncated file: keep what was decoded
        if (packet->stream_index == streamIndex) {
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN))
                continue; // corrupt packet
            drain();
        } else {
            av_packet_unref(packet.get());
        }
    }
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    converter.flush();
    withSamples([&](auto &samples) { held.shrink(samples); });

    // MP4 keeps the real length in its edit list; the AAC decoder still returns the padding of
    // the last packet, so cut it off here.
    const bool mp4 = std::string_view(format->iformat->name).find("mp4") != std::string_view::npos;
    if (mp4 && stream->duration > 0) {
        const int64_t exact = av_rescale_q(stream->duration, stream->time_base, AVRational{1, fileRate});
        if (exact > 0 && exact < fileFrames) {
            const int64_t have = mapped ? int64_t(mapped->size()) / outChannels : buffer->frames();
            const int64_t keep =
                std::min<int64_t>(have, int64_t(std::llround(double(exact) * outRate / fileRate)));
            withSamples([&](auto &samples) { samples.resize(std::size_t(keep) * std::size_t(outChannels)); });
            if (mapped)
                mapped->truncate(std::size_t(keep) * std::size_t(outChannels));
            fileFrames = exact;
        }
    }
    if (mapped) {
        mapped->finish();
        buffer->mapped = std::move(mapped);
    }

    held.keep();
    AudioFile file;
    file.m_path = path;
    file.m_sampleRate = fileRate;
    file.m_length = decodedAny ? fileFrames : 0;
    file.m_pcm = std::move(buffer);
    return file;
}

int64_t AudioFile::pcmFrame(int64_t fileFrame) const
{
    if (!m_pcm || m_sampleRate <= 0)
        return 0;
    const int64_t frames = m_pcm->frames();
    if (fileFrame <= 0)
        return 0;
    if (fileFrame >= m_length)
        return frames;
    const double converted = std::floor(double(fileFrame) * m_pcm->sampleRate / m_sampleRate + 0.5);
    return std::min<int64_t>(int64_t(converted), frames);
}

} // namespace brisola
