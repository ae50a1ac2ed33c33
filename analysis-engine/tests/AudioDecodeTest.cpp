/*
 * Tests the engine's audio input path: decoding several containers, refusing a playlist and an
 * out-of-range sample rate, resampling a long signal, streaming a mono decode and its features to
 * match the whole-file path, and writing a WAV in blocks to match a one-shot write. Test signals
 * are made in memory (a 440 Hz tone and a two-partial swell) and written as WAV into temporary
 * directories, so each test stands alone. Only the container test needs the external ffmpeg tool,
 * and it skips when that is absent.
 */
#include "Analysis.h"
#include "Audio.h"
#include "TestLoop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>

using brisola::engine::decodeAudioFile;
using brisola::engine::EngineFailure;

namespace {

// Returns rate * seconds mono samples of a 440 Hz sine at amplitude 0.5; for example, 44100 and
// 1.0 give 44100 samples, whose peak of 0.5 the resampling test checks against.
std::vector<float> tone(int rate, double seconds)
{
    std::vector<float> samples(static_cast<std::size_t>(rate * seconds));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * float(std::sin(2 * std::numbers::pi * 440.0 * double(i) / rate));
    return samples;
}

bool convert(const QString &from, const QString &to)
{
    // ffmpeg picks the output format from the target's extension, and -y lets it overwrite; the
    // conversion counts as done only if it finishes within the test time limit and exits with code
    // 0.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", from, to});
    return ffmpeg.waitForFinished(brisola::test::testTimeLimitMs()) && ffmpeg.exitCode() == 0;
}

} // namespace

TEST(AudioDecode, readsEveryContainerTheApplicationSendsButNoPlaylist)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "the ffmpeg command-line tool is not installed";
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    brisola::engine::writeWav(wav.toStdString(), tone(44100, 1.0), 44100, 1);

    // The 0.06 s tolerance is looser than the WAV check below because encoded containers can add
    // or trim frames around the signal.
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
    // The samples are real but the header claims 1 Hz, so the test passes only if decoding throws
    // an EngineFailure whose message names the accepted range.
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
    // Halving the rate of 60 s at 44100 Hz gives 2,646,000 samples in and about 1,323,000 out,
    // within 64 samples.
    EXPECT_NEAR(double(out.size()), input.size() / 2.0, 64);
    float peak = 0;
    // The scan covers the final second but stops 1000 samples short of the end, leaving out the
    // edge. A peak near 0.5 there shows that the end of a long input was resampled and not dropped
    // or silenced.
    for (std::size_t i = out.size() - 22050; i < out.size() - 1000; ++i)
        peak = std::max(peak, std::abs(out[i]));
    EXPECT_NEAR(peak, 0.5f, 0.02f);
}

namespace {

// Two partials that move in level, so every analysis feature has something to follow.
std::vector<float> swell(int rate, int channels, double seconds)
{
    // Interleaved output: frame i of channel c sits at i * channels + c. Its level swings between
    // 0.1 and 0.5 at 0.7 Hz. Channel c carries 220 + 110c Hz, and every channel shares a 1760 Hz
    // partial at 0.1.
    const std::size_t frames = static_cast<std::size_t>(rate * seconds);
    std::vector<float> out(frames * std::size_t(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double level = 0.3 + 0.2 * std::sin(2 * std::numbers::pi * 0.7 * t);
        for (int c = 0; c < channels; ++c)
            out[i * std::size_t(channels) + std::size_t(c)] =
                float(level * std::sin(2 * std::numbers::pi * (220.0 + 110.0 * c) * t) +
                      0.1 * std::sin(2 * std::numbers::pi * 1760.0 * t));
    }
    return out;
}

std::string fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes so that two WAVs can be compared exactly, header included.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(AudioDecode, streamsTheSameMonoSignalAtTheAnalysisRateAsTheWholeDecode)
{
    struct Case {
        int rate;
        int channels;
    };
    // Each a few streaming blocks long, so the joins between blocks are inside the comparison.
    for (const Case c : {Case{44100, 2}, Case{48000, 2}, Case{44100, 1}, Case{22050, 1}}) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("song.wav")).toStdString();
        brisola::engine::writeWav(path, swell(c.rate, c.channels, 7.3), c.rate, c.channels);

        const auto whole = decodeAudioFile(path);
        // The reference is the whole decode mixed to mono and then resampled; the streamed decode
        // must match it sample for sample within 1e-6.
        const std::vector<float> expected = brisola::engine::resample(
            whole.mono(), whole.sampleRate, brisola::engine::Features::analysisRate);
        const auto streamed = brisola::engine::decodeMono(path, brisola::engine::Features::analysisRate);
        EXPECT_EQ(streamed.sampleRate, brisola::engine::Features::analysisRate);
        EXPECT_DOUBLE_EQ(streamed.duration, whole.duration());
        ASSERT_EQ(streamed.samples.size(), expected.size());
        float worst = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            worst = std::max(worst, std::abs(streamed.samples[i] - expected[i]));
        EXPECT_LT(worst, 1e-6f);

        // The features computed a spectrogram row at a time match those from the whole signal.
        const auto a = brisola::engine::extractFeatures(whole.mono(), whole.sampleRate);
        const auto b = brisola::engine::extractFeatures(streamed);
        EXPECT_DOUBLE_EQ(a.duration, b.duration);
        EXPECT_EQ(a.onset, b.onset);
        EXPECT_EQ(a.chroma, b.chroma);
        EXPECT_EQ(a.bassChroma, b.bassChroma);
        EXPECT_EQ(a.timbre, b.timbre);
        EXPECT_EQ(a.levelDb, b.levelDb);
    }
}

TEST(AudioDecode, writesAWavInBlocksLikeTheWholeBuffer)
{
    QTemporaryDir dir;
    const std::vector<float> samples = swell(8000, 2, 0.5);
    const std::string whole = dir.filePath(QStringLiteral("whole.wav")).toStdString();
    const std::string blocks = dir.filePath(QStringLiteral("blocks.wav")).toStdString();
    brisola::engine::writeWav(whole, samples, 8000, 2);
    brisola::engine::WavWriter writer(blocks, 8000, 2);
    // Blocks of 2998 samples, 1499 stereo frames each, split the 8000 samples into 2998, 2998 and
    // 2004; min keeps the last block inside the buffer.
    for (std::size_t at = 0; at < samples.size(); at += 2998)
        writer.write(samples.data() + at, std::min<std::size_t>(2998, samples.size() - at));
    // finish() comes before the files are read, because the byte comparison covers the header as
    // well as the samples.
    writer.finish();
    EXPECT_EQ(fileBytes(blocks), fileBytes(whole));
    EXPECT_NEAR(decodeAudioFile(blocks).duration(), 0.5, 1e-9);
}
