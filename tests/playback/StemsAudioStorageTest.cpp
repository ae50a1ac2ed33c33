// The stems player holds 16-bit stems as 16-bit samples to halve their memory.
#include "TestAudio.h"

#include "playback/AudioFile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace brisola;
using namespace brisola::test;

TEST(StemsAudioStorage, compactStorageKeepsSixteenBitSourcesAsSixteenBitAndLosesNothing)
{
    QTemporaryDir dir;
    const QString pcm16 = dir.path() + "/vocals.wav";
    const QString pcm16Other = dir.path() + "/drums.wav";
    const QString f32 = dir.path() + "/mix.wav";
    ASSERT_TRUE(writeWav(pcm16, 48000, 2, sine(48000, 2, 0.5, 440, 0.9f)));
    ASSERT_TRUE(writeWav(pcm16Other, 44100, 1, sine(44100, 1, 0.5, 440, 0.9f)));
    ASSERT_TRUE(ffmpeg({"-i", pcm16, "-c:a", "pcm_f32le", f32}));

    struct Case {
        QString path;
        AudioFile::Storage storage;
        bool sixteenBit;
        float tolerance; // against the float decode
    };
    const Case cases[] = {
        {pcm16, AudioFile::Storage::compact, true, 0},
        {pcm16Other, AudioFile::Storage::compact, true, 1.0f / 32768}, // resampled, then rounded
        {f32, AudioFile::Storage::compact, false, 0},
        {pcm16, AudioFile::Storage::float32, false, 0},
    };
    for (const Case &c : cases) {
        const AudioFile plain = AudioFile::open(c.path, 48000);
        const AudioFile held = AudioFile::open(c.path, 48000, c.storage);
        const AudioBuffer &a = *plain.pcm();
        const AudioBuffer &b = *held.pcm();
        ASSERT_EQ(b.isSixteenBit(), c.sixteenBit) << c.path.toStdString();
        ASSERT_EQ(a.frames(), b.frames());
        EXPECT_EQ(held.length(), plain.length());
        float worst = 0;
        for (std::size_t i = 0; i < a.samples.size(); ++i) {
            const float value = b.isSixteenBit() ? float(b.samples16[i]) / 32768.0f : b.samples[i];
            worst = std::max(worst, std::abs(value - a.samples[i]));
        }
        EXPECT_LE(worst, c.tolerance) << c.path.toStdString();
    }
}
