#include "Audio.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace brisola::engine {

std::vector<float> AudioBuffer::mono() const
{
    std::vector<float> out(frames());
    for (std::size_t i = 0; i < out.size(); ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += samples[i * channels + c];
        out[i] = sum / static_cast<float>(channels);
    }
    return out;
}

std::vector<float> AudioBuffer::channel(int index) const
{
    std::vector<float> out(frames());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = samples[i * channels + index];
    return out;
}

namespace {

const char *const unreadable = "The audio file could not be read. Use WAV, MP3, M4A, AIFF or CAF.";

struct FormatCloser {
    void operator()(AVFormatContext *ctx) const { avformat_close_input(&ctx); }
};
struct CodecFreer {
    void operator()(AVCodecContext *ctx) const { avcodec_free_context(&ctx); }
};
struct SwrFreer {
    void operator()(SwrContext *ctx) const { swr_free(&ctx); }
};
struct FrameFreer {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};

} // namespace

AudioBuffer decodeAudioFile(const std::string &path)
{
    AVFormatContext *rawFormat = nullptr;
    // Only the containers the application sends, read from the local file: an upload that is
    // really a playlist must not make the decoder open other files or addresses.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "format_whitelist", "wav,mp3,mov,aiff,caf", 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&rawFormat, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        throw EngineFailure(unreadable);
    std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        throw EngineFailure(unreadable);
    const AVCodec *codec = nullptr;
    int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        throw EngineFailure(unreadable);
    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0)
        throw EngineFailure(unreadable);

    AudioBuffer out;
    out.sampleRate = decoder->sample_rate;
    out.channels = std::clamp(decoder->ch_layout.nb_channels, 1, 2);
    if (out.sampleRate <= 0)
        throw EngineFailure(unreadable);
    if (out.sampleRate < minSampleRate || out.sampleRate > maxSampleRate)
        throw EngineFailure("The audio file's sample rate (" + std::to_string(out.sampleRate) +
                            " Hz) is outside what the engine analyses (8 kHz to 384 kHz).");
    // The decoded song is held whole, so its length is bounded: two hours at ordinary rates, less
    // at very high ones, so that no file can make the engine run out of memory.
    const std::size_t maxFrames =
        std::min<std::size_t>(std::size_t(maxDurationSeconds) * std::size_t(out.sampleRate),
                              std::size_t(maxDurationSeconds) * 48000 * 2 / std::size_t(out.channels));
    const std::size_t limitMinutes = maxFrames / std::size_t(out.sampleRate) / 60;
    const std::string tooLong = "The recording is too long for the engine (the limit is " +
                                (limitMinutes % 60 == 0 ? std::to_string(limitMinutes / 60) + " hours"
                                                        : std::to_string(limitMinutes) + " minutes") +
                                " at this sample rate).";
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0 &&
        std::uint64_t(format->duration) / AV_TIME_BASE > maxFrames / std::size_t(out.sampleRate))
        throw EngineFailure(tooLong);

    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, out.channels);
    SwrContext *rawSwr = nullptr;
    if (swr_alloc_set_opts2(&rawSwr, &outLayout, AV_SAMPLE_FMT_FLT, out.sampleRate, &decoder->ch_layout,
                            decoder->sample_fmt, decoder->sample_rate, 0, nullptr) < 0 ||
        swr_init(rawSwr) < 0) {
        swr_free(&rawSwr);
        throw EngineFailure(unreadable);
    }
    std::unique_ptr<SwrContext, SwrFreer> swr(rawSwr);
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());

    auto convert = [&](const AVFrame *f) {
        int room = swr_get_out_samples(swr.get(), f ? f->nb_samples : 0);
        if (room <= 0)
            return;
        std::size_t old = out.samples.size();
        if (old / std::size_t(out.channels) + std::size_t(room) > maxFrames + std::size_t(out.sampleRate))
            throw EngineFailure(tooLong);
        out.samples.resize(old + static_cast<std::size_t>(room) * out.channels);
        uint8_t *dst = reinterpret_cast<uint8_t *>(out.samples.data() + old);
        int got =
            swr_convert(swr.get(), &dst, room, f ? const_cast<const uint8_t **>(f->extended_data) : nullptr,
                        f ? f->nb_samples : 0);
        out.samples.resize(old + static_cast<std::size_t>(std::max(got, 0)) * out.channels);
    };
    auto drain = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            convert(frame.get());
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            drain();
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    convert(nullptr);
    if (out.samples.empty())
        throw EngineFailure(unreadable);
    return out;
}

std::vector<float> resample(const std::vector<float> &input, int fromRate, int toRate)
{
    if (fromRate == toRate || input.empty())
        return input;
    AVChannelLayout mono;
    av_channel_layout_default(&mono, 1);
    SwrContext *raw = nullptr;
    if (swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, toRate, &mono, AV_SAMPLE_FMT_FLT, fromRate, 0,
                            nullptr) < 0 ||
        swr_init(raw) < 0) {
        swr_free(&raw);
        throw EngineFailure("The audio could not be prepared for analysis.");
    }
    std::unique_ptr<SwrContext, SwrFreer> swr(raw);
    // Fed in blocks, so no count passed to the resampler can overflow its int arguments.
    constexpr std::size_t block = std::size_t(1) << 20;
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(static_cast<double>(input.size()) * toRate / fromRate) + 256);
    std::vector<float> chunk;
    for (std::size_t at = 0;;) {
        const std::size_t count = std::min(block, input.size() - at);
        const uint8_t *src = reinterpret_cast<const uint8_t *>(input.data() + at);
        const int room = swr_get_out_samples(swr.get(), static_cast<int>(count));
        if (room <= 0 && count > 0)
            throw EngineFailure("The audio could not be prepared for analysis.");
        chunk.resize(static_cast<std::size_t>(std::max(room, 256)));
        uint8_t *dst = reinterpret_cast<uint8_t *>(chunk.data());
        const int got = swr_convert(swr.get(), &dst, static_cast<int>(chunk.size()),
                                    count > 0 ? &src : nullptr, static_cast<int>(count));
        if (got < 0)
            throw EngineFailure("The audio could not be prepared for analysis.");
        out.insert(out.end(), chunk.begin(), chunk.begin() + got);
        if (count == 0)
            break;
        at += count;
    }
    return out;
}

namespace {
void put32(std::ofstream &f, uint32_t v)
{
    char b[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff)};
    f.write(b, 4);
}
void put16(std::ofstream &f, uint16_t v)
{
    char b[2] = {char(v & 0xff), char((v >> 8) & 0xff)};
    f.write(b, 2);
}
} // namespace

void writeWav(const std::string &path, const std::vector<float> &interleaved, int sampleRate, int channels)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f)
        throw EngineFailure("The engine could not write its output files.");
    uint32_t dataBytes = static_cast<uint32_t>(interleaved.size() * 2);
    f.write("RIFF", 4);
    put32(f, 36 + dataBytes);
    f.write("WAVEfmt ", 8);
    put32(f, 16);
    put16(f, 1);
    put16(f, static_cast<uint16_t>(channels));
    put32(f, static_cast<uint32_t>(sampleRate));
    put32(f, static_cast<uint32_t>(sampleRate * channels * 2));
    put16(f, static_cast<uint16_t>(channels * 2));
    put16(f, 16);
    f.write("data", 4);
    put32(f, dataBytes);
    std::vector<int16_t> pcm(interleaved.size());
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(std::lround(std::clamp(interleaved[i], -1.0f, 1.0f) * 32767.0f));
    f.write(reinterpret_cast<const char *>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
    if (!f)
        throw EngineFailure("The engine could not write its output files.");
}

} // namespace brisola::engine
