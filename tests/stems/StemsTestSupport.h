#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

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

} // namespace brisola::test
