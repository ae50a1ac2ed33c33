#pragma once

#include "HeardSound.h"

#include "TestLoop.h"
#include "playback/AudioGraph.h"
#include "playback/ManualOutput.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

namespace brisola::test {

inline std::vector<float> sine(int sampleRate, int channels, double seconds, double frequency,
                               float amplitude)
{
    const auto frames = std::size_t(seconds * sampleRate);
    std::vector<float> out(frames * std::size_t(channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[i * std::size_t(channels) + std::size_t(c)] =
                amplitude * float(std::sin(2 * std::numbers::pi * frequency * double(i) / sampleRate));
    return out;
}

// Runs the ffmpeg command-line tool; returns whether it succeeded.
inline bool ffmpeg(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + arguments);
    return process.waitForFinished(brisola::test::testTimeLimitMs()) &&
           process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Index of the first frame whose channel sample exceeds the threshold in magnitude, or -1.
inline int64_t firstOnset(const std::vector<float> &interleaved, int channels, int channel, float threshold,
                          int64_t fromFrame = 0)
{
    const auto frames = int64_t(interleaved.size()) / channels;
    for (int64_t i = fromFrame; i < frames; ++i)
        if (std::abs(interleaved[std::size_t(i * channels + channel)]) > threshold)
            return i;
    return -1;
}

// The longest run of frames in which every channel is exactly 0: what a listener hears as a gap.
inline int64_t longestSilentRun(const std::vector<float> &interleaved, int channels)
{
    int64_t longest = 0, run = 0;
    for (std::size_t i = 0; i + std::size_t(channels) <= interleaved.size(); i += std::size_t(channels)) {
        bool silent = true;
        for (int c = 0; c < channels; ++c)
            silent = silent && interleaved[i + std::size_t(c)] == 0.0f;
        run = silent ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

inline double rms(const std::vector<float> &interleaved, int channels, int channel, int64_t from, int64_t to)
{
    double sum = 0;
    for (int64_t i = from; i < to; ++i) {
        const double v = interleaved[std::size_t(i * channels + channel)];
        sum += v * v;
    }
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

// Renders in 1 ms steps (at 48 kHz) until the engine reports the position `at`; appends what was
// rendered to `heard` and returns the frame where the position passed `at`, interpolated within
// its step, or -1 when it did not within `limit` frames.
template <typename Engine>
int64_t renderUntilPosition(Engine &engine, ManualOutput &output, double at, int64_t limit,
                            std::vector<float> &heard)
{
    double before = 0;
    for (int64_t rendered = 0; rendered < limit; rendered += 48) {
        const auto part = output.render(48);
        heard.insert(heard.end(), part.begin(), part.end());
        engine.updateCurrentTime();
        const double now = engine.currentTime();
        if (now >= at)
            return rendered + std::lround(48 * (at - before) / std::max(now - before, 1e-9));
        before = now;
    }
    return -1;
}

// Where a stereo tone of the given amplitude, after silence, is heard: the middle of the first
// 10 ms window that holds half its steady energy; -1 when it never does.
inline int64_t heardOnset(const std::vector<float> &heard, double amplitude, int sampleRate)
{
    const int64_t window = sampleRate / 100;
    const double steady = amplitude * amplitude / 2;
    for (int64_t at = 0; at + window <= int64_t(heard.size() / 2); at += 4) {
        const double level = rms(heard, 2, 0, at, at + window);
        if (level * level >= 0.5 * steady)
            return at + window / 2;
    }
    return -1;
}

// Frequency of the strongest FFT bin (parabolic interpolation) of one channel of a stretch.
inline double dominantFrequency(const std::vector<float> &interleaved, int channels, int channel,
                                int64_t from, int n, double sampleRate)
{
    std::vector<float> in(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (n - 1));
        in[std::size_t(i)] = float(interleaved[std::size_t((from + i) * channels + channel)] * window);
    }
    std::vector<fftwf_complex> out(static_cast<std::size_t>(n / 2 + 1));
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in.data(), out.data(), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    std::vector<double> magnitude(out.size());
    for (std::size_t k = 0; k < out.size(); ++k)
        magnitude[k] = std::hypot(out[k][0], out[k][1]);
    const auto peak =
        std::size_t(std::max_element(magnitude.begin() + 1, magnitude.end() - 1) - magnitude.begin());
    const double a = magnitude[peak - 1], b = magnitude[peak], c = magnitude[peak + 1];
    const double shift = (a - c) / (2 * (a - 2 * b + c));
    return (double(peak) + shift) * sampleRate / n;
}

// Renders `seconds` through the manual output in 10 ms quanta, then lets the completions that
// rendering produced reach the engine on this thread.
inline std::vector<float> renderAndDeliver(ManualOutput &output, AudioGraph &graph, double seconds, int rate)
{
    std::vector<float> out;
    for (int left = int(seconds * rate); left > 0; left -= 480) {
        const auto part = output.render(std::min(left, 480));
        out.insert(out.end(), part.begin(), part.end());
    }
    QCoreApplication::processEvents();
    graph.deliverEvents();
    return out;
}

// A second of 8-bit mono silence whose header claims `claimedSeconds`, in its data size and in the
// frame count of a fact chunk: ffmpeg takes that count for a WAV's length, else the file's size.
inline bool writeWavClaiming(const QString &path, int sampleRate, double claimedSeconds)
{
    const auto claimed = quint32(claimedSeconds * sampleRate);
    const QByteArray body = "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(quint32(sampleRate)) +
                            le32(quint32(sampleRate)) + le16(1) + le16(8) + "fact" + le32(4) + le32(claimed) +
                            "data" + le32(claimed);
    const QByteArray wav =
        "RIFF" + le32(quint32(body.size()) + claimed) + body + QByteArray(sampleRate, '\x80');
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

// The big-endian fields of AIFF and ID3 headers.
inline QByteArray be32(quint32 v)
{
    QByteArray b = le32(v);
    std::reverse(b.begin(), b.end());
    return b;
}
inline QByteArray be16(quint16 v)
{
    QByteArray b = le16(v);
    std::reverse(b.begin(), b.end());
    return b;
}

// An ID3 tag holding one cover picture of `bytes`, which the readers read whole while opening a file.
inline QByteArray id3Cover(int bytes)
{
    const QByteArray picture = QByteArray("\0image/png\0\x03\0", 13) + "\x89PNG" + QByteArray(bytes, '\0');
    const QByteArray frame = "APIC" + be32(quint32(picture.size())) + QByteArray(2, '\0') + picture;
    // The tag's own size is written seven bits a byte.
    const auto size = quint32(frame.size());
    QByteArray tag = QByteArray("ID3\x03\0\0", 6);
    for (int shift : {21, 14, 7, 0})
        tag += char((size >> shift) & 0x7f);
    return tag + frame;
}

// A silent 16-bit AIFF holding `seconds` whose header claims `claimedSeconds`: ffmpeg takes the frame
// count of its COMM chunk for the file's length, and reads the sound data to its end. `tag`, when
// given, goes into an ID3 chunk before the sound.
inline bool writeAiffClaiming(const QString &path, int sampleRate, int channels, double seconds,
                              double claimedSeconds, QByteArray tag = {})
{
    // The rate as an 80-bit extended float: a biased exponent, then the mantissa with its leading 1.
    int exponent = 0;
    while (quint64(sampleRate) >> (exponent + 1))
        ++exponent;
    const quint64 mantissa = quint64(sampleRate) << (63 - exponent);
    const QByteArray rate =
        be16(quint16(16383 + exponent)) + be32(quint32(mantissa >> 32)) + be32(quint32(mantissa));
    const auto dataBytes = quint32(std::llround(seconds * sampleRate)) * quint32(channels) * 2;
    const QByteArray comm = "COMM" + be32(18) + be16(quint16(channels)) +
                            be32(quint32(std::llround(claimedSeconds * sampleRate))) + be16(16) + rate;
    if (tag.size() % 2 != 0)
        tag += '\0'; // chunks keep an even length
    const QByteArray id3 = tag.isEmpty() ? QByteArray() : "ID3 " + be32(quint32(tag.size())) + tag;
    const QByteArray sound = "SSND" + be32(dataBytes + 8) + be32(0) + be32(0);
    const QByteArray head = "FORM" + be32(quint32(4 + comm.size() + id3.size() + sound.size()) + dataBytes) +
                            "AIFF" + comm + id3 + sound;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size())
        return false;
    const QByteArray silence(1 << 20, '\0');
    for (quint32 left = dataBytes; left > 0;) {
        const auto part = std::min<quint32>(left, quint32(silence.size()));
        if (file.write(silence.constData(), part) != part)
            return false;
        left -= part;
    }
    return true;
}

// Neither the cache nor the temporary folder can hold a decoded song while this lives: a file
// stands where each folder should be.
struct NoRoomForDecodedSongs {
    static constexpr const char *kVariables[] = {"XDG_CACHE_HOME", "TMPDIR"};
    std::vector<std::optional<QByteArray>> previous;
    explicit NoRoomForDecodedSongs(const QString &file)
    {
        for (const char *name : kVariables) {
            previous.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
            qputenv(name, QFile::encodeName(file));
        }
    }
    ~NoRoomForDecodedSongs()
    {
        for (std::size_t i = 0; i < previous.size(); ++i) {
            if (previous[i])
                qputenv(kVariables[i], *previous[i]);
            else
                qunsetenv(kVariables[i]);
        }
    }
};

// Bytes of the mapping that starts at `start` held in this process's memory, from /proc/self/smaps.
inline int64_t residentBytesOfMapping(const void *start)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray address = QByteArray::number(quintptr(start), 16);
    bool inside = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QByteArray first = line.left(line.indexOf(' '));
        if (!first.isEmpty() && !first.endsWith(':') && first.contains('-'))
            inside = first.left(first.indexOf('-')) == address;
        else if (inside && line.startsWith("Rss:"))
            return line.mid(4).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

} // namespace brisola::test
