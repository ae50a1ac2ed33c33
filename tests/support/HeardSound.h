#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace brisola::test {

// The little-endian fields of a WAV header.
inline QByteArray le32(quint32 v)
{
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xff);
    return b;
}
inline QByteArray le16(quint16 v)
{
    return QByteArray(1, char(v & 0xff)) + QByteArray(1, char(v >> 8));
}

// Interleaved float samples written as 16-bit PCM WAV.
inline bool writeWav(const QString &path, int sampleRate, int channels, const std::vector<float> &samples)
{
    QByteArray data;
    data.reserve(int(samples.size()) * 2);
    for (float s : samples) {
        const auto v = qint16(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
        data.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    }
    QByteArray wav = "RIFF" + le32(quint32(36 + data.size())) + "WAVEfmt " + le32(16) + le16(1) +
                     le16(quint16(channels)) + le32(quint32(sampleRate)) +
                     le32(quint32(sampleRate * channels * 2)) + le16(quint16(channels * 2)) + le16(16) +
                     "data" + le32(quint32(data.size())) + data;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

} // namespace brisola::test

// Measures of rendered interleaved stereo as a listener hears it: tones written into it, the share
// of one frequency, clicks and silent gaps. Only the left channel is measured.
namespace brisola::test::HeardSound {

// Writes a tone of `frequency` into [from, to) seconds of both channels.
inline void tone(std::vector<float> &stereo, int rate, double from, double to, double frequency,
                 float amplitude)
{
    for (auto i = std::size_t(from * rate); i < std::size_t(to * rate) && 2 * i + 1 < stereo.size(); ++i) {
        const auto v = amplitude * float(std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
        stereo[2 * i] = stereo[2 * i + 1] = v;
    }
}

// Share of a stretch's energy at one frequency (Goertzel over a Hann window).
inline double shareAt(const std::vector<float> &stereo, int rate, int64_t from, int64_t to, double frequency)
{
    const double w = 2 * std::numbers::pi * frequency / rate;
    double s1 = 0, s2 = 0, energy = 0;
    const auto n = double(to - from);
    for (int64_t i = from; i < to; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i - from) / n);
        const double x = stereo[std::size_t(2 * i)] * hann;
        energy += x * x;
        const double s0 = x + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    return energy > 0 ? power / (energy * n / 2) : 0;
}

// The largest sample-to-sample step against what the sound around it allows: a sound of
// frequencies up to f and peak level A moves by at most 2πf/rate × A per sample, a click by more.
// A step out of silence counts against the level that follows it.
inline double worstStep(const std::vector<float> &stereo, int rate, double highestFrequency)
{
    const double steepest = 2 * std::numbers::pi * highestFrequency / rate;
    const int64_t frames = int64_t(stereo.size() / 2);
    double worst = 0;
    for (int64_t i = 1; i < frames; ++i) {
        double peak = 0;
        for (int64_t j = std::max<int64_t>(0, i - 120); j < std::min(frames, i + 120); ++j)
            peak = std::max(peak, double(std::abs(stereo[std::size_t(2 * j)])));
        const double step = std::abs(stereo[std::size_t(2 * i)] - stereo[std::size_t(2 * i - 2)]);
        if (peak > 0)
            worst = std::max(worst, step / (steepest * peak));
    }
    return worst;
}

// The longest run of frames, from `from` on, whose left sample stays below `floor` in magnitude.
inline int64_t longestSilence(const std::vector<float> &stereo, int64_t from, float floor = 1e-4f)
{
    int64_t longest = 0, run = 0;
    for (auto i = std::size_t(std::max<int64_t>(from, 0)); 2 * i < stereo.size(); ++i) {
        run = std::abs(stereo[2 * i]) < floor ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

inline double rmsOf(const std::vector<float> &stereo, int64_t from, int64_t to)
{
    double sum = 0;
    for (int64_t i = from; i < to; ++i)
        sum += double(stereo[std::size_t(2 * i)]) * stereo[std::size_t(2 * i)];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

inline double lowestRms(const std::vector<float> &stereo, int64_t from, int64_t to, int window)
{
    double lowest = 1e9;
    for (int64_t at = from; at + window <= to; at += window / 2)
        lowest = std::min(lowest, rmsOf(stereo, at, at + window));
    return lowest;
}

} // namespace brisola::test::HeardSound
