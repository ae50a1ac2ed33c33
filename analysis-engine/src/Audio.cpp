/*
 * Decodes audio files through FFmpeg's libraries into interleaved float samples, mixes them to
 * mono and resamples them for analysis, and writes 16-bit PCM WAV files. AudioDecoder opens the
 * container, finds the audio stream, and turns each decoded frame into interleaved floats through
 * swresample, held in a pending queue that read() drains in caller-sized blocks. decodeAudioFile
 * and decodeMono both call read() in a loop until it returns zero. Resampler takes mono floats
 * through push() in bounded blocks, and finish() is called after the last push. WavWriter writes a
 * header with zero sizes, appends samples, and fills in the sizes in finish(), so finish() must
 * follow the last write.
 */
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

// Averages the channels of each frame, so stereo samples 0.5 and -0.1 give 0.2.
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

// Takes the sample at offset `index` within each interleaved frame; `index` must be below
// `channels`.
std::vector<float> AudioBuffer::channel(int index) const
{
    std::vector<float> out(frames());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = samples[i * channels + index];
    return out;
}

namespace {

// The message for every failure to open or decode the input, whatever the cause.
const char *const unreadable = "The audio file could not be read. Use WAV, MP3, M4A, AIFF or CAF.";

// Each deleter takes the pointer by value because the FFmpeg free functions take its address and
// null it.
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

// Owns every FFmpeg object of one decode; pending and pendingAt form a queue of converted samples
// between decodeMore() and read().
struct AudioDecoder::State {
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    std::unique_ptr<AVCodecContext, CodecFreer> decoder;
    std::unique_ptr<SwrContext, SwrFreer> swr;
    std::unique_ptr<AVFrame, FrameFreer> frame{av_frame_alloc()};
    std::unique_ptr<AVPacket, PacketFreer> packet{av_packet_alloc()};
    int stream = -1;
    int sampleRate = 0;
    int channels = 0;
    std::size_t expectedFrames = 0;
    std::size_t maxFrames = 0;
    std::string tooLong;
    std::vector<float> pending; // converted but not yet read, interleaved
    std::size_t pendingAt = 0;  // samples of pending already read
    std::size_t decodedFrames = 0;
    bool inputDone = false;
    bool finished = false;

    // Asks swresample for the most frames this input can produce, including samples it still
    // buffers. It refuses when that would pass maxFrames by more than one second of slack, grows
    // pending by that bound, converts, then shrinks pending to what was produced. A null frame
    // converts no new input and drains what the resampler buffered.
    void convert(const AVFrame *f)
    {
        const int room = swr_get_out_samples(swr.get(), f ? f->nb_samples : 0);
        if (room <= 0)
            return;
        if (decodedFrames + std::size_t(room) > maxFrames + std::size_t(sampleRate))
            throw EngineFailure(tooLong);
        const std::size_t old = pending.size();
        pending.resize(old + std::size_t(room) * std::size_t(channels));
        uint8_t *dst = reinterpret_cast<uint8_t *>(pending.data() + old);
        const int got =
            swr_convert(swr.get(), &dst, room, f ? const_cast<const uint8_t **>(f->extended_data) : nullptr,
                        f ? f->nb_samples : 0);
        // A negative result from swr_convert counts as zero frames, so pending never keeps
        // unwritten space.
        pending.resize(old + std::size_t(std::max(got, 0)) * std::size_t(channels));
        decodedFrames += std::size_t(std::max(got, 0));
    }

    // Converts the next decoded frame into pending; false at the end of the stream.
    bool decodeMore()
    {
        // Returns true after each converted frame, and once more after the final drain, so read()
        // can collect the drained samples; the call after that returns false.
        while (!finished) {
            const int received = avcodec_receive_frame(decoder.get(), frame.get());
            if (received == 0) {
                convert(frame.get());
                av_frame_unref(frame.get());
                return true;
            }
            if (received == AVERROR_EOF || inputDone) {
                convert(nullptr);
                finished = true;
                return true;
            }
            // The decoder wants input (or dropped a damaged frame): give it the stream's next packet.
            for (;;) {
                if (av_read_frame(format.get(), packet.get()) < 0) {
                    avcodec_send_packet(decoder.get(), nullptr);
                    inputDone = true;
                    break;
                }
                const bool sent =
                    packet->stream_index == stream && avcodec_send_packet(decoder.get(), packet.get()) >= 0;
                // Releases this packet's data on every path, so the same AVPacket can take the
                // next av_read_frame.
                av_packet_unref(packet.get());
                if (sent)
                    break;
            }
        }
        return false;
    }
};

AudioDecoder::AudioDecoder(const std::string &path) : m(std::make_unique<State>())
{
    AVFormatContext *rawFormat = nullptr;
    // Only the containers the application sends, read from the local file: an upload that is
    // really a playlist must not make the decoder open other files or addresses.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "format_whitelist", "wav,mp3,mov,aiff,caf", 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The open consumes the options it recognises; av_dict_free releases whatever is left.
    const int opened = avformat_open_input(&rawFormat, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        throw EngineFailure(unreadable);
    // Taken into the unique_ptr only after success, because a failed avformat_open_input frees the
    // context itself.
    m->format.reset(rawFormat);
    if (avformat_find_stream_info(m->format.get(), nullptr) < 0)
        throw EngineFailure(unreadable);
    const AVCodec *codec = nullptr;
    // Also sets `codec` to the decoder for the chosen stream.
    m->stream = av_find_best_stream(m->format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (m->stream < 0 || !codec)
        throw EngineFailure(unreadable);
    m->decoder.reset(avcodec_alloc_context3(codec));
    if (!m->decoder ||
        avcodec_parameters_to_context(m->decoder.get(), m->format->streams[m->stream]->codecpar) < 0 ||
        avcodec_open2(m->decoder.get(), codec, nullptr) < 0)
        throw EngineFailure(unreadable);
    if (!m->frame || !m->packet)
        throw EngineFailure(unreadable);

    AVCodecContext &decoder = *m->decoder;
    m->sampleRate = decoder.sample_rate;
    // Output is mono or stereo only: wider layouts are downmixed by swresample to two channels,
    // and a layout reporting zero channels becomes mono.
    m->channels = std::clamp(decoder.ch_layout.nb_channels, 1, 2);
    if (m->sampleRate <= 0)
        throw EngineFailure(unreadable);
    if (m->sampleRate < minSampleRate || m->sampleRate > maxSampleRate)
        throw EngineFailure("The audio file's sample rate (" + std::to_string(m->sampleRate) +
                            " Hz) is outside what the engine analyses (8 kHz to 384 kHz).");
    const std::size_t rate = std::size_t(m->sampleRate);
    // The analysis holds the song's mono signal and the stems fill the disk, so the length is bounded:
    // two hours at ordinary rates, less at very high ones.
    m->maxFrames =
        std::min<std::size_t>(std::size_t(maxDurationSeconds) * rate,
                              std::size_t(maxDurationSeconds) * 48000 * 2 / std::size_t(m->channels));
    // Whole hours are shown as hours, otherwise minutes: a 90-minute limit reads "90 minutes", a
    // 120-minute one "2 hours".
    const std::size_t limitMinutes = m->maxFrames / rate / 60;
    m->tooLong = "The recording is too long for the engine (the limit is " +
                 (limitMinutes % 60 == 0 ? std::to_string(limitMinutes / 60) + " hours"
                                         : std::to_string(limitMinutes) + " minutes") +
                 " at this sample rate).";
    // The container's duration in AV_TIME_BASE units lets an overlong file fail before any
    // decoding. expectedFrames is only a size hint for reservations and stays zero when the
    // duration is unknown.
    const int64_t duration = m->format->duration;
    if (duration != AV_NOPTS_VALUE && duration > 0) {
        if (std::uint64_t(duration) / AV_TIME_BASE > m->maxFrames / rate)
            throw EngineFailure(m->tooLong);
        m->expectedFrames = std::size_t(double(duration) / AV_TIME_BASE * double(rate));
    }

    // The resampler keeps the input rate and only converts the sample format to packed float and
    // the layout to the chosen channel count.
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, m->channels);
    SwrContext *rawSwr = nullptr;
    if (swr_alloc_set_opts2(&rawSwr, &outLayout, AV_SAMPLE_FMT_FLT, m->sampleRate, &decoder.ch_layout,
                            decoder.sample_fmt, decoder.sample_rate, 0, nullptr) < 0 ||
        swr_init(rawSwr) < 0) {
        swr_free(&rawSwr);
        throw EngineFailure(unreadable);
    }
    m->swr.reset(rawSwr);
}

AudioDecoder::~AudioDecoder() = default;

int AudioDecoder::sampleRate() const
{
    return m->sampleRate;
}

int AudioDecoder::channels() const
{
    return m->channels;
}

std::size_t AudioDecoder::expectedFrames() const
{
    return m->expectedFrames;
}

// Appends up to maxFrames interleaved frames to `out`, refilling the queue from decodeMore()
// whenever it is empty. Returns fewer only at the end of the stream, and 0 afterwards.
std::size_t AudioDecoder::read(std::vector<float> &out, std::size_t maxFrames)
{
    const std::size_t channels = std::size_t(m->channels);
    std::size_t done = 0;
    while (done < maxFrames) {
        if (m->pendingAt == m->pending.size()) {
            m->pending.clear();
            m->pendingAt = 0;
            if (!m->decodeMore())
                break;
            continue;
        }
        // Counted in whole frames, so a partial frame is never copied.
        const std::size_t take = std::min(maxFrames - done, (m->pending.size() - m->pendingAt) / channels);
        out.insert(out.end(), m->pending.begin() + static_cast<std::ptrdiff_t>(m->pendingAt),
                   m->pending.begin() + static_cast<std::ptrdiff_t>(m->pendingAt + take * channels));
        m->pendingAt += take * channels;
        done += take;
    }
    // A stream that produces no frame at all is reported as unreadable instead of yielding empty
    // audio.
    if (done == 0 && m->decodedFrames == 0)
        throw EngineFailure(unreadable);
    return done;
}

// Copies the next frames of the held buffer, fewer at its end and 0 once it is used up.
std::size_t BufferSource::read(std::vector<float> &out, std::size_t maxFrames)
{
    const std::size_t take = std::min(maxFrames, m_buffer.frames() - m_at);
    const std::size_t channels = std::size_t(m_buffer.channels);
    out.insert(out.end(), m_buffer.samples.begin() + static_cast<std::ptrdiff_t>(m_at * channels),
               m_buffer.samples.begin() + static_cast<std::ptrdiff_t>((m_at + take) * channels));
    m_at += take;
    return take;
}

namespace {
// Frames per block handed on while streaming: small next to a song, large next to a codec frame.
constexpr std::size_t streamBlock = std::size_t(1) << 16;
} // namespace

// Decodes the whole file at its own rate and channel count.
AudioBuffer decodeAudioFile(const std::string &path)
{
    AudioDecoder decoder(path);
    AudioBuffer out;
    out.sampleRate = decoder.sampleRate();
    out.channels = decoder.channels();
    // Reserving from the duration hint avoids repeated reallocation of a long song; a zero hint
    // reserves nothing.
    out.samples.reserve(decoder.expectedFrames() * std::size_t(out.channels));
    while (decoder.read(out.samples, streamBlock) > 0) {
    }
    return out;
}

// Mixes and resamples block by block, so the whole signal at the file's own rate is never held.
// The duration comes from the source frame count, not from the length of the resampled output.
MonoSignal decodeMono(const std::string &path, int rate)
{
    AudioDecoder decoder(path);
    const int channels = decoder.channels();
    MonoSignal out;
    out.sampleRate = rate;
    // Reserved, not touched: a close guess keeps the vector from doubling (and copying) near the end.
    out.samples.reserve(static_cast<std::size_t>(static_cast<double>(decoder.expectedFrames()) * rate /
                                                 decoder.sampleRate()) +
                        std::size_t(rate));
    Resampler resampler(decoder.sampleRate(), rate);
    std::vector<float> block, mono;
    std::size_t frames = 0;
    for (;;) {
        block.clear();
        const std::size_t got = decoder.read(block, streamBlock);
        if (got == 0)
            break;
        // The same arithmetic as AudioBuffer::mono(), so the result does not depend on the path taken.
        mono.resize(got);
        for (std::size_t i = 0; i < got; ++i) {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += block[i * std::size_t(channels) + std::size_t(c)];
            mono[i] = sum / static_cast<float>(channels);
        }
        resampler.push(mono.data(), got, out.samples);
        frames += got;
    }
    resampler.finish(out.samples);
    out.duration = static_cast<double>(frames) / decoder.sampleRate();
    return out;
}

// The chunk buffer is reused across push() calls.
struct Resampler::State {
    std::unique_ptr<SwrContext, SwrFreer> swr; // null when the rates are equal
    std::vector<float> chunk;
};

// With equal rates no context is made and push() only copies its input.
Resampler::Resampler(int fromRate, int toRate) : m(std::make_unique<State>())
{
    if (fromRate == toRate)
        return;
    AVChannelLayout mono;
    av_channel_layout_default(&mono, 1);
    SwrContext *raw = nullptr;
    if (swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, toRate, &mono, AV_SAMPLE_FMT_FLT, fromRate, 0,
                            nullptr) < 0 ||
        swr_init(raw) < 0) {
        swr_free(&raw);
        throw EngineFailure("The audio could not be prepared for analysis.");
    }
    m->swr.reset(raw);
}

Resampler::~Resampler() = default;

void Resampler::push(const float *input, std::size_t count, std::vector<float> &out)
{
    if (!m->swr) {
        if (count > 0)
            out.insert(out.end(), input, input + count);
        return;
    }
    // Fed in blocks, so no count passed to the resampler can overflow its int arguments.
    constexpr std::size_t block = std::size_t(1) << 20;
    std::size_t at = 0;
    // A do-while makes one call even for a zero count. That call passes no input, which in
    // swresample drains buffered samples.
    do {
        const std::size_t part = std::min(block, count - at);
        const uint8_t *src = reinterpret_cast<const uint8_t *>(input + at);
        const int room = swr_get_out_samples(m->swr.get(), static_cast<int>(part));
        if (room <= 0 && part > 0)
            throw EngineFailure("The audio could not be prepared for analysis.");
        // At least 256 samples of room, so a drain with a zero estimate still has space to write
        // into.
        m->chunk.resize(static_cast<std::size_t>(std::max(room, 256)));
        uint8_t *dst = reinterpret_cast<uint8_t *>(m->chunk.data());
        const int got = swr_convert(m->swr.get(), &dst, static_cast<int>(m->chunk.size()),
                                    part > 0 ? &src : nullptr, static_cast<int>(part));
        if (got < 0)
            throw EngineFailure("The audio could not be prepared for analysis.");
        out.insert(out.end(), m->chunk.begin(), m->chunk.begin() + got);
        at += part;
    } while (at < count);
}

// Returns the input unchanged when the rates match or it is empty; otherwise it pushes everything,
// then calls finish().
std::vector<float> resample(const std::vector<float> &input, int fromRate, int toRate)
{
    if (fromRate == toRate || input.empty())
        return input;
    Resampler resampler(fromRate, toRate);
    std::vector<float> out;
    // 256 samples of slack above the exact ratio allow for rounding and the resampler's delay.
    out.reserve(static_cast<std::size_t>(static_cast<double>(input.size()) * toRate / fromRate) + 256);
    resampler.push(input.data(), input.size(), out);
    resampler.finish(out);
    return out;
}

namespace {

const char *const unwritable = "The engine could not write its output files.";

// Little-endian byte order as RIFF requires: 0x12345678 is stored as 78 56 34 12.
void put32(char *at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = char((v >> (8 * i)) & 0xff);
}

void put16(char *at, uint16_t v)
{
    at[0] = char(v & 0xff);
    at[1] = char((v >> 8) & 0xff);
}

} // namespace

// Writes the 44-byte PCM header. At 44100 Hz stereo the byte rate is 176400 and the block align is
// 4; the RIFF size at offset 4 and the data size at offset 40 stay zero here.
WavWriter::WavWriter(const std::string &path, int sampleRate, int channels)
    : m_file(path, std::ios::binary | std::ios::trunc), m_sampleRate(sampleRate), m_channels(channels)
{
    if (!m_file)
        throw EngineFailure(unwritable);
    // The sizes stay zero until finish() knows them.
    char header[44] = {};
    std::copy_n("RIFF", 4, header);
    std::copy_n("WAVEfmt ", 8, header + 8);
    put32(header + 16, 16);
    put16(header + 20, 1);
    put16(header + 22, static_cast<uint16_t>(channels));
    put32(header + 24, static_cast<uint32_t>(sampleRate));
    put32(header + 28, static_cast<uint32_t>(sampleRate) * static_cast<uint32_t>(channels) * 2);
    put16(header + 32, static_cast<uint16_t>(channels * 2));
    put16(header + 34, 16);
    std::copy_n("data", 4, header + 36);
    m_file.write(header, sizeof header);
    if (!m_file)
        throw EngineFailure(unwritable);
}

// `count` is in samples, not frames. The check keeps 36 plus the data bytes within the RIFF size
// field's 32 bits.
void WavWriter::write(const float *interleaved, std::size_t count)
{
    // A RIFF file counts its bytes in 32 bits.
    if (m_dataBytes + std::uint64_t(count) * 2 > std::uint64_t(UINT32_MAX) - 36)
        throw EngineFailure(unwritable);
    m_pcm.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        m_pcm[i] = static_cast<int16_t>(std::lround(std::clamp(interleaved[i], -1.0f, 1.0f) * 32767.0f));
    m_file.write(reinterpret_cast<const char *>(m_pcm.data()), static_cast<std::streamsize>(count * 2));
    m_dataBytes += std::uint64_t(count) * 2;
    if (!m_file)
        throw EngineFailure(unwritable);
}

// Writes the now-known sizes into the header: one second of 44100 Hz stereo has 176400 data bytes
// and a RIFF size of 176436. Closing flushes the stream, so a late write error is still caught.
void WavWriter::finish()
{
    char size[4];
    put32(size, static_cast<uint32_t>(36 + m_dataBytes));
    m_file.seekp(4);
    m_file.write(size, 4);
    put32(size, static_cast<uint32_t>(m_dataBytes));
    m_file.seekp(40);
    m_file.write(size, 4);
    m_file.close();
    if (!m_file)
        throw EngineFailure(unwritable);
}

// Writes a whole interleaved buffer in one header, write and finish sequence.
void writeWav(const std::string &path, const std::vector<float> &interleaved, int sampleRate, int channels)
{
    WavWriter writer(path, sampleRate, channels);
    writer.write(interleaved.data(), interleaved.size());
    writer.finish();
}

} // namespace brisola::engine
