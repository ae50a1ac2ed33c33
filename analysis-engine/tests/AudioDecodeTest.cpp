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
