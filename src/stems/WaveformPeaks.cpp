/*
 * Computes a normalised waveform outline of an audio file. compute opens the file, picks its best
 * audio stream and decodes it. The Scanner converts each decoded frame to planar float and keeps,
 * for each requested bin, the loudest absolute sample across the channels. Bin width comes from
 * the stream's stated length, so frames beyond that length all land in the last bin. At the end
 * every bin is divided by the loudest bin, giving values from 0 to 1. A failure before decoding
 * gives an empty vector; a failure during decoding still returns the bins filled so far.
 */
#include "stems/WaveformPeaks.h"

#include "playback/AudioOpener.h"
#include "playback/FfmpegHandles.h"

#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

namespace brisola::WaveformPeaks {

namespace {

using namespace FfmpegHandles;

// Folds decoded frames, converted to planar float at the file's own rate and channel count, into
// the bins.
class Scanner {
public:
    Scanner(std::vector<float> &peaks, int64_t framesPerBin, int channels)
        : m_peaks(peaks), m_framesPerBin(framesPerBin), m_channels(channels),
          m_planes(std::size_t(channels), std::vector<float>(std::size_t(kChunkFrames)))
    {
        // The output layout has the decoder's channel count, so fold can index planes 0 to
        // channels − 1 whatever layout the input frames carry.
        av_channel_layout_default(&m_outLayout, channels);
        for (auto &plane : m_planes)
            m_pointers.push_back(reinterpret_cast<uint8_t *>(plane.data()));
    }
    ~Scanner()
    {
        av_channel_layout_uninit(&m_outLayout);
        av_channel_layout_uninit(&m_inLayout);
    }

    bool add(const AVFrame *frame)
    {
        if (!configure(frame))
            return false;
        const uint8_t **in = const_cast<const uint8_t **>(frame->extended_data);
        int inCount = frame->nb_samples;
        // Whatever does not fit in one chunk stays in the resampler and comes out on the next call.
        for (;;) {
            // The first call feeds the frame. A full chunk means more output may be buffered, so
            // the loop calls again with no input until a short chunk shows the resampler is empty.
            const int made = swr_convert(m_swr.get(), m_pointers.data(), kChunkFrames, in, inCount);
            if (made < 0)
                return false;
            fold(made);
            if (made < kChunkFrames)
                return true;
            in = nullptr;
            inCount = 0;
        }
    }

    void flush()
    {
        if (!m_swr)
            return;
        for (;;) {
            // Null input drains whatever the resampler still holds; zero or an error ends the
            // loop.
            const int made = swr_convert(m_swr.get(), m_pointers.data(), kChunkFrames, nullptr, 0);
            if (made <= 0)
                return;
            fold(made);
        }
    }

private:
    bool configure(const AVFrame *frame)
    {
        // The resampler is reused as long as the format, rate and channel count stay the same.
        if (m_swr && frame->format == m_inFormat && frame->sample_rate == m_inRate &&
            frame->ch_layout.nb_channels == m_inLayout.nb_channels)
            return true;
        // The old resampler's buffered samples are folded before it is replaced, so they keep
        // their place in time.
        flush();
        av_channel_layout_uninit(&m_inLayout);
        // An unspecified or empty layout gets the default layout for its channel count, at least
        // mono.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels <= 0)
            av_channel_layout_default(&m_inLayout, std::max(frame->ch_layout.nb_channels, 1));
        else
            av_channel_layout_copy(&m_inLayout, &frame->ch_layout);
        m_inFormat = frame->format;
        m_inRate = frame->sample_rate;
        SwrContext *swr = nullptr;
        // The rate is the same in and out, so only the format and layout change. A zero rate or
        // any set-up failure leaves no resampler and reports failure.
        if (m_inRate <= 0 ||
            swr_alloc_set_opts2(&swr, &m_outLayout, AV_SAMPLE_FMT_FLTP, m_inRate, &m_inLayout,
                                AVSampleFormat(m_inFormat), m_inRate, 0, nullptr) < 0 ||
            swr_init(swr) < 0) {
            swr_free(&swr);
            m_swr.reset();
            return false;
        }
        m_swr.reset(swr);
        return true;
    }

    void fold(int frames)
    {
        const int64_t lastBin = int64_t(m_peaks.size()) - 1;
        for (int i = 0; i < frames; ++i) {
            float v = 0;
            for (int c = 0; c < m_channels; ++c) {
                // Non-finite samples are skipped so that a NaN cannot poison the maximum.
                const float sample = std::fabs(m_planes[std::size_t(c)][std::size_t(i)]);
                if (std::isfinite(sample))
                    v = std::max(v, sample);
            }
            // With 441 frames per bin, frame 440999 lands in bin 999 of 1000; frame 500000 would
            // give 1133 and is clamped to 999.
            const int64_t bin = std::min((m_processed + i) / m_framesPerBin, lastBin);
            float &peak = m_peaks[std::size_t(bin)];
            peak = std::max(peak, v);
        }
        m_processed += frames;
    }

    std::vector<float> &m_peaks;
    int64_t m_framesPerBin;
    int m_channels;
    std::vector<std::vector<float>> m_planes;
    std::vector<uint8_t *> m_pointers;
    int64_t m_processed = 0;
    AVChannelLayout m_outLayout{};
    AVChannelLayout m_inLayout{};
    int m_inFormat = -1;
    int m_inRate = 0;
    std::unique_ptr<SwrContext, SwrFreer> m_swr;
};

// The length in frames as the stream states it: exact for PCM, estimated from the container's
// duration for compressed audio.
int64_t statedFrames(const AVFormatContext *format, const AVStream *stream, int rate)
{
    // 10 s in a 1/1000 time base at 44100 Hz gives 10000 × 44100 / 1000 = 441000 frames.
    if (stream->duration > 0 && stream->time_base.den > 0)
        return av_rescale_q(stream->duration, stream->time_base, AVRational{1, rate});
    if (format->duration > 0)
        return av_rescale_q(format->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, rate});
    return 0;
}

} // namespace

std::vector<float> compute(const QString &path, int bins)
{
    if (bins <= 0 || !QFileInfo(path).isFile())
        return {};
    // FFmpeg's log level is lowered once per process, on the first call.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)quiet;

    // Stems are files of the project folder: opened the application's one guarded way.
    std::unique_ptr<AVFormatContext, FormatCloser> format(AudioOpener::open(path));
    if (!format)
        return {};
    const AVCodec *codec = nullptr;
    const int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (streamIndex < 0 || !codec)
        return {};
    const AVStream *stream = format->streams[streamIndex];
    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return {};
    // If the opened decoder reports no rate, the stream's parameters are used instead.
    const int rate = decoder->sample_rate > 0 ? decoder->sample_rate : stream->codecpar->sample_rate;
    const int channels = decoder->ch_layout.nb_channels;
    if (rate <= 0 || channels <= 0)
        return {};
    const int64_t length = statedFrames(format.get(), stream, rate);
    if (length <= 0)
        return {};

    std::vector<float> peaks;
    std::unique_ptr<Scanner> scanner;
    // A bin count too large to allocate returns an empty vector instead of throwing.
    try {
        peaks.assign(std::size_t(bins), 0.0f);
        // A file shorter than the bin count gets one frame per bin, which leaves the trailing bins
        // at zero.
        scanner = std::make_unique<Scanner>(peaks, std::max<int64_t>(length / bins, 1), channels);
    } catch (const std::bad_alloc &) {
        return {};
    }
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame)
        return {};

    bool failed = false;
    auto drain = [&] {
        while (!failed) {
            // Frames are taken until the decoder wants more input or has finished. Empty frames
            // are skipped, and each frame is released before the next one is received.
            const int got = avcodec_receive_frame(decoder.get(), frame.get());
            if (got < 0)
                return;
            if (frame->nb_samples > 0 && !scanner->add(frame.get()))
                failed = true;
            av_frame_unref(frame.get());
        }
    };
    while (!failed) {
        if (av_read_frame(format.get(), packet.get()) < 0)
            break; // the end, or a read error: the peaks so far remain
        if (packet->stream_index == streamIndex) {
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            // EAGAIN is not treated as fatal; the drain that follows empties the decoder's output.
            if (sent < 0 && sent != AVERROR(EAGAIN))
                break;
            drain();
        } else {
            av_packet_unref(packet.get());
        }
    }
    if (!failed) {
        // A null packet puts the decoder into draining mode so its last frames come out; then the
        // resampler gives up what it still holds.
        avcodec_send_packet(decoder.get(), nullptr);
        drain();
        scanner->flush();
    }

    // bins is at least one, so max_element points at a value. Peaks that are all silent stay at
    // zero.
    const float loudest = *std::max_element(peaks.begin(), peaks.end());
    if (loudest > 0) {
        for (float &peak : peaks)
            peak /= loudest;
    }
    return peaks;
}

} // namespace brisola::WaveformPeaks
