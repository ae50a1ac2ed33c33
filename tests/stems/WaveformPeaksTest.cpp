/*
 * Checks WaveformPeaks::compute on audio files written into temporary folders: each readable file
 * yields 8000 values scaled so the loudest is 1, and empty, missing or non-audio input yields an
 * empty list. The cases cover silent, short, long and truncated WAVs, float samples holding NaN
 * and infinity, and an MP3 made by running ffmpeg, which must be on the path.
 */
#include "stems/WaveformPeaks.h"
#include "StemsTestSupport.h"
#include "TestLoop.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace brisola;
using brisola::test::writeStemWav;

namespace {

// Callers pass only the 8000-value results, since the maximum of an empty range is its end and
// cannot be read.
float loudest(const std::vector<float> &peaks)
{
    return *std::max_element(peaks.begin(), peaks.end());
}

} // namespace

TEST(WaveformPeaks, GeneratedFiles)
{
    QTemporaryDir dir;
    const QString empty = dir.filePath("empty.wav");
    ASSERT_TRUE(writeStemWav(empty, 44100, 2, {}));
    // A file with no frames gives no peaks at all, not 8000 zeros.
    EXPECT_TRUE(WaveformPeaks::compute(empty).empty());

    const QString silent = dir.filePath("silent.wav");
    ASSERT_TRUE(writeStemWav(silent, 44100, 1, std::vector<float>(44100, 0.0f)));
    const auto zeros = WaveformPeaks::compute(silent);
    // Silence still fills all 8000 bins, and scaling leaves them at 0 rather than dividing by a
    // zero maximum.
    ASSERT_EQ(zeros.size(), 8000u);
    EXPECT_EQ(loudest(zeros), 0.0f);

    // 100 frames: one bin each, the rest 0; the loudest channel counts.
    std::vector<float> hundred;
    // The right channel is twice as loud in magnitude, so frame 100 reads 0.2 and becomes 1, and
    // frame 50 reads 0.1 and becomes about 0.5.
    for (int i = 0; i < 100; ++i) {
        hundred.push_back(0.001f * float(i + 1));
        hundred.push_back(-0.002f * float(i + 1));
    }
    const QString short100 = dir.filePath("short.wav");
    ASSERT_TRUE(writeStemWav(short100, 48000, 2, hundred));
    const auto few = WaveformPeaks::compute(short100);
    ASSERT_EQ(few.size(), 8000u);
    for (int i = 0; i < 100; ++i)
        EXPECT_GT(few[std::size_t(i)], 0.0f) << i;
    EXPECT_EQ(few[99], 1.0f);
    EXPECT_NEAR(few[49], 0.5f, 0.01f);
    // With fewer frames than bins, each frame takes one bin and the bins after the 100th stay 0.
    EXPECT_TRUE(std::all_of(few.begin() + 100, few.end(), [](float v) { return v == 0.0f; }));
}

TEST(WaveformPeaks, LongFileNormalisesAndFoldsTheTail)
{
    QTemporaryDir dir;
    // 8001 × 40 frames in chunks larger than the reader's: the last frames fold into the last bin.
    const int frames = 8000 * 40 + 7;
    // That is 40 frames per bin with 7 left over; the -0.8 is the loudest magnitude, so it scales
    // to 1 and the 0.25 samples to 0.25 / 0.8 = 0.3125.
    std::vector<float> samples(std::size_t(frames), 0.0f);
    for (int i = 0; i < frames; ++i)
        samples[std::size_t(i)] = i % 2 ? 0.25f : -0.1f;
    samples[std::size_t(frames - 1)] = -0.8f; // past the last whole bin
    const QString path = dir.filePath("long.wav");
    ASSERT_TRUE(writeStemWav(path, 44100, 1, samples));
    const auto peaks = WaveformPeaks::compute(path);
    ASSERT_EQ(peaks.size(), 8000u);
    EXPECT_EQ(peaks[7999], 1.0f);
    EXPECT_EQ(loudest(peaks), 1.0f);
    // The tolerance absorbs 16-bit rounding.
    EXPECT_NEAR(peaks[100], 0.25f / 0.8f, 0.02f);
}

TEST(WaveformPeaks, DamagedInput)
{
    QTemporaryDir dir;
    // A header stating twice the data that is there: the readable part counts, spread over the bins.
    std::vector<float> half(16000, 0.5f);
    // 64000 stated bytes are 32000 mono 16-bit frames, twice the 16000 written; the 16000 read
    // spread two to a bin, and the last bin still holds a 0.5 beside the 0.25.
    half[15999] = 0.25f;
    const QString truncated = dir.filePath("truncated.wav");
    ASSERT_TRUE(writeStemWav(truncated, 44100, 1, half, false, 64000));
    const auto partial = WaveformPeaks::compute(truncated);
    ASSERT_EQ(partial.size(), 8000u);
    EXPECT_EQ(partial[0], 1.0f);
    EXPECT_EQ(partial[7998], 1.0f);
    EXPECT_NEAR(partial[7999], 1.0f, 1e-6f);

    // A text file named as a WAV, and a path that does not exist, both give an empty list.
    const QString text = dir.filePath("notes.wav");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("these are not samples\n");
    file.close();
    EXPECT_TRUE(WaveformPeaks::compute(text).empty());
    EXPECT_TRUE(WaveformPeaks::compute(dir.filePath("missing.wav")).empty());

    // If infinity counted as the loudest, 0.5 would scale to 0, so bin 0 reading 1 shows it is
    // left out; the NaN bin reads 0.
    std::vector<float> withNaN(1000, 0.5f);
    withNaN[10] = std::numeric_limits<float>::quiet_NaN();
    withNaN[20] = std::numeric_limits<float>::infinity();
    const QString floats = dir.filePath("nan.wav");
    ASSERT_TRUE(writeStemWav(floats, 44100, 1, withNaN, true));
    const auto finite = WaveformPeaks::compute(floats);
    ASSERT_EQ(finite.size(), 8000u);
    EXPECT_TRUE(std::all_of(finite.begin(), finite.end(), [](float v) { return std::isfinite(v); }));
    EXPECT_EQ(finite[0], 1.0f);
    EXPECT_EQ(finite[10], 0.0f);
}

TEST(WaveformPeaks, CompressedMix)
{
    QTemporaryDir dir;
    // i / 2 gives both channels of a frame the same value: two seconds of a 0.5 sine, encoded at
    // 128 kbit/s.
    std::vector<float> tone(44100 * 2 * 2);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * float(std::sin(double(i / 2) * 0.05));
    const QString wav = dir.filePath("mix.wav");
    ASSERT_TRUE(writeStemWav(wav, 44100, 2, tone));
    const QString mp3 = dir.filePath("mix.mp3");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-i", wav, "-codec:a", "libmp3lame", "-b:a", "128k", mp3});
    // ffmpeg gets up to the shared test time limit to finish.
    ASSERT_TRUE(ffmpeg.waitForFinished(brisola::test::testTimeLimitMs()));
    ASSERT_EQ(ffmpeg.exitCode(), 0);
    const auto peaks = WaveformPeaks::compute(mp3);
    ASSERT_EQ(peaks.size(), 8000u);
    EXPECT_EQ(loudest(peaks), 1.0f);
    EXPECT_GT(peaks[4000], 0.5f);
    EXPECT_GT(peaks[7990], 0.5f); // the estimate's last bins are filled, not left empty
}
