#include "Audio.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>

using brisola::engine::decodeAudioFile;
using brisola::engine::EngineFailure;

namespace {

std::vector<float> tone(int rate, double seconds)
{
    std::vector<float> samples(static_cast<std::size_t>(rate * seconds));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * float(std::sin(2 * std::numbers::pi * 440.0 * double(i) / rate));
    return samples;
}

bool convert(const QString &from, const QString &to)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", from, to});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

} // namespace

TEST(AudioDecode, readsEveryContainerTheApplicationSendsButNoPlaylist)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "the ffmpeg command-line tool is not installed";
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    brisola::engine::writeWav(wav.toStdString(), tone(44100, 1.0), 44100, 1);

    for (const char *extension : {"mp3", "m4a", "aiff", "caf"}) {
        const QString encoded = dir.filePath(QStringLiteral("tone.") + QString::fromLatin1(extension));
        ASSERT_TRUE(convert(wav, encoded)) << extension;
        const auto audio = decodeAudioFile(encoded.toStdString());
        EXPECT_NEAR(audio.duration(), 1.0, 0.06) << extension;
    }
    EXPECT_NEAR(decodeAudioFile(wav.toStdString()).duration(), 1.0, 0.001);

    // A playlist uploaded under an audio name would make the decoder open the files it lists.
    const QString playlist = dir.filePath(QStringLiteral("upload.wav"));
    QFile file(playlist);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:1.0,\ntone.mp3\n#EXT-X-ENDLIST\n");
    file.close();
    EXPECT_THROW(decodeAudioFile(playlist.toStdString()), EngineFailure);
}

TEST(AudioDecode, refusesSampleRatesOutsideTheAnalysedRange)
{
    QTemporaryDir dir;
    // A header saying 1 Hz once made the resampled size overflow and the song come back silent.
    const QString slow = dir.filePath(QStringLiteral("one-hertz.wav"));
    brisola::engine::writeWav(slow.toStdString(), tone(44100, 0.5), 1, 1);
    try {
        decodeAudioFile(slow.toStdString());
        ADD_FAILURE() << "a 1 Hz recording was decoded";
    } catch (const EngineFailure &e) {
        EXPECT_NE(std::string(e.what()).find("8 kHz to 384 kHz"), std::string::npos) << e.what();
    }
}

TEST(AudioDecode, resamplesSignalsLongerThanOneBlockWhole)
{
    const std::vector<float> input = tone(44100, 60.0);
    const std::vector<float> out = brisola::engine::resample(input, 44100, 22050);
    EXPECT_NEAR(double(out.size()), input.size() / 2.0, 64);
    float peak = 0;
    for (std::size_t i = out.size() - 22050; i < out.size() - 1000; ++i)
        peak = std::max(peak, std::abs(out[i]));
    EXPECT_NEAR(peak, 0.5f, 0.02f);
}
