#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace brisola::test {

// Interleaved samples written as a WAV file: 16-bit PCM, or 32-bit float when `asFloat`.
// `dataBytesStated` overrides the data size in the header (a truncated file states more).
inline bool writeStemWav(const QString &path, int rate, int channels, const std::vector<float> &samples,
                         bool asFloat = false, int64_t dataBytesStated = -1)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray data;
    for (float s : samples) {
        if (asFloat) {
            data.append(reinterpret_cast<const char *>(&s), 4);
        } else {
            const float c = s != s ? 0 : std::max(-1.0f, std::min(1.0f, s));
            const auto v = int16_t(c * 32767);
            data.append(reinterpret_cast<const char *>(&v), 2);
        }
    }
    const uint32_t dataSize = dataBytesStated >= 0 ? uint32_t(dataBytesStated) : uint32_t(data.size());
    const uint16_t bits = asFloat ? 32 : 16;
    const uint16_t format = asFloat ? 3 : 1;
    QByteArray out;
    auto u32 = [&](uint32_t v) { out.append(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.append(reinterpret_cast<const char *>(&v), 2); };
    out.append("RIFF");
    u32(36 + dataSize);
    out.append("WAVEfmt ");
    u32(16);
    u16(format);
    u16(uint16_t(channels));
    u32(uint32_t(rate));
    u32(uint32_t(rate * channels * bits / 8));
    u16(uint16_t(channels * bits / 8));
    u16(bits);
    out.append("data");
    u32(dataSize);
    out.append(data);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

// Stereo bursts at 22.05 kHz, shaped differently per seed, so that lanes drawn from them look
// unlike each other.
inline std::vector<float> shapedStereo(int seed, double seconds)
{
    const int rate = 22050;
    const int frames = int(seconds * rate);
    std::vector<float> out(std::size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double envelope = std::pow(std::fabs(std::sin(t * (1.3 + seed * 0.7))), 2.0 + seed) *
                                (0.4 + 0.6 * std::fabs(std::sin(t * 0.21 + seed)));
        const float v = float(envelope * std::sin(t * 2 * M_PI * (110 + seed * 55)));
        out[std::size_t(i) * 2] = v;
        out[std::size_t(i) * 2 + 1] = v * 0.8f;
    }
    return out;
}

} // namespace brisola::test
