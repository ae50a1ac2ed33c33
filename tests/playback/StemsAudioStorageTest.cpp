// What the stems player holds and reads: 16-bit stems as 16-bit samples, to halve their memory; what
// its tracks take in memory within one budget; what the window's thread reads for them within one bound.
#include "ProcessMemory.h"
#include "TestAudio.h"

#include "core/SourceLimits.h"
#include "playback/AudioFile.h"
#include "playback/ManualOutput.h"
#include "playback/StemsPlaybackEngine.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <vector>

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

namespace {
constexpr int kGraphRate = 48000;
} // namespace

// Where the cache folder has no room, tracks whose headers understate them grow in memory past what
// they state, within the budget they share: the process's peak stays within it while they do, a track
// that does not fit in what is left is refused, and what it took goes to the tracks after it.
TEST(StemsAudioStorage, tracksGrowingInMemoryPastTheirHeadersPeakWithinTheSongsBudget)
{
    constexpr std::size_t kBudget = std::size_t(216) << 20;
    SourceLimits limits;
    limits.songMemoryBytes = kBudget;
    const ScopedSourceLimits lowered(limits);
    QTemporaryDir dir;
    const QString vocals = dir.path() + "/vocals.wav";
    ASSERT_TRUE(writeWav(vocals, kGraphRate, 1, std::vector<float>(std::size_t(10 * kGraphRate), 0.0f)));
    // Mono at the graph's rate behind headers that say one second: 40 minutes (230 MB in 16 bits), and
    // one minute.
    const QString drums = dir.path() + "/drums.aiff";
    ASSERT_TRUE(writeAiffClaiming(drums, kGraphRate, 1, 40 * 60, 1));
    const QString bass = dir.path() + "/bass.aiff";
    ASSERT_TRUE(writeAiffClaiming(bass, kGraphRate, 1, 60, 1));
    const NoRoomForDecodedSongs noRoom(vocals);
    StemsPlaybackEngine player(std::make_unique<ManualOutput>(kGraphRate));

    ASSERT_TRUE(resetPeakMemory());
    const qint64 before = statusBytes("VmRSS");
    player.load({{"vocals", QUrl::fromLocalFile(vocals)},
                 {"drums", QUrl::fromLocalFile(drums)},
                 {"bass", QUrl::fromLocalFile(bass)}},
                std::nullopt, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !player.isLoading(); }));
    EXPECT_LT(statusBytes("VmHWM") - before, qint64(kBudget) + (100 << 20));
    std::vector<QString> lanes;
    for (const StemsTrack &track : player.tracks())
        lanes.push_back(track.id);
    EXPECT_EQ(lanes, (std::vector<QString>{"vocals", "bass"}));
    EXPECT_DOUBLE_EQ(player.duration(), 60);
    EXPECT_EQ(
        player.errorMessage().toStdString(),
        "The audio file \u201cdrums.aiff\u201d is too long to play from memory, and the cache folder has "
        "no room for it. Free some disk space and open it again.");
}

// Short stems that each ask for less reading than a load at once may do, but many times that together
// (a large cover picture in each header): the window's thread reads no more for all of them, probes
// and decodes together, than for one such load, and the song loads and plays from the background.
TEST(StemsAudioStorage, theWindowsThreadReadsWithinOneBoundForAllTheTracksOfALoad)
{
    QTemporaryDir dir;
    const QByteArray cover = id3Cover(int(AudioFile::kAtOnceReadBytes * 2 / 5));
    std::vector<ProjectStem> stems;
    for (const char *name : {"vocals", "drums", "bass", "other", "piano"}) {
        const QString path = dir.path() + "/" + name + ".aiff";
        ASSERT_TRUE(writeAiffClaiming(path, kGraphRate, 1, 0.3, 0.3, cover));
        stems.push_back({name, QUrl::fromLocalFile(path)});
    }
    StemsPlaybackEngine player(std::make_unique<ManualOutput>(kGraphRate));
    const qint64 before = threadReadBytes();
    player.load(stems, std::nullopt, std::nullopt);
    // Within the bound, which the read that reaches it may pass by one read.
    EXPECT_LT(threadReadBytes() - before, AudioFile::kAtOnceReadBytes + (2 << 20));
    EXPECT_TRUE(player.isLoading());
    player.play();
    ASSERT_TRUE(waitUntil([&] { return !player.isLoading(); }));
    EXPECT_TRUE(player.errorMessage().isNull());
    EXPECT_EQ(player.tracks().size(), stems.size());
    EXPECT_NEAR(player.duration(), 0.3, 0.001);
    EXPECT_TRUE(player.isPlaying());
}
