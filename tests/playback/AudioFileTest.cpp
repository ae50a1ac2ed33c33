#include "ProcessMemory.h"
#include "TestAudio.h"

#include "core/SourceLimits.h"
#include "playback/AudioError.h"
#include "playback/AudioFile.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <optional>
#include <vector>

using namespace brisola;
using namespace brisola::test;

namespace {

constexpr int kRate = 44100;
constexpr int kFrames = 66150;     // 1.5 s
constexpr int kBurstStart = 22050; // 0.5 s of silence, then 0.5 s of tone

// 0.5 s silence, 0.5 s of 440 Hz, 0.5 s silence, stereo: shows where the tone lands after decoding.
std::vector<float> sourceSamples()
{
    std::vector<float> samples(std::size_t(kFrames) * 2, 0.0f);
    const auto tone = sine(kRate, 2, 0.5, 440, 0.5f);
    std::copy(tone.begin(), tone.end(), samples.begin() + kBurstStart * 2);
    return samples;
}

struct AudioFileTest : ::testing::Test {
    QTemporaryDir dir;
    QString source;
    int64_t onset = 0; // first source frame above the detection threshold
    void SetUp() override
    {
        const auto samples = sourceSamples();
        onset = firstOnset(samples, 2, 0, 0.1f);
        source = dir.path() + "/source.wav";
        ASSERT_TRUE(writeWav(source, kRate, 2, samples));
    }

    QString encode(const QString &name, const QStringList &codec)
    {
        const QString path = dir.path() + "/" + name;
        EXPECT_TRUE(ffmpeg(QStringList{"-i", source} + codec + QStringList{path})) << name.toStdString();
        return path;
    }
    QString writeBytes(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.path() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const AudioFile::Storage kStorages[] = {AudioFile::Storage::float32, AudioFile::Storage::compact,
                                        AudioFile::Storage::mapped};

// Where the players put decoded songs: the test home's cache folder.
QString decodedSongFolder()
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/Brisola/Playback";
    QDir().mkpath(folder);
    return QDir(folder).canonicalPath();
}

// Files of `folder` this process holds open, the unnamed ones of decoded songs included.
int openFilesIn(const QString &folder)
{
    int count = 0;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t length =
            ::readlink(QFile::encodeName(descriptors.filePath(fd)).constData(), target, sizeof target);
        if (length > 0 && QFile::decodeName(QByteArray(target, int(length))).startsWith(folder + "/"))
            ++count;
    }
    return count;
}

// The AIFF's header claims `frames` frames; its sound data stays whole.
QByteArray understated(QByteArray aiff, quint32 frames)
{
    const auto at = aiff.indexOf("COMM") + 10; // id, size, channels, then the frame count
    for (int i = 0; i < 4; ++i)
        aiff[at + i] = char(frames >> (24 - 8 * i));
    return aiff;
}

// The FLAC's header gives no length: a total of 0 samples stands for unknown.
QByteArray withoutLength(QByteArray flac)
{
    constexpr int kStreamInfo = 8; // "fLaC", then the block header
    flac[kStreamInfo + 13] = char(flac[kStreamInfo + 13] & 0xf0);
    for (int i = 14; i < 18; ++i)
        flac[kStreamInfo + i] = 0;
    return flac;
}

// The text of the error that opening the file gives; empty when it opens.
std::string openError(const QString &path, AudioFile::Storage storage,
                      const std::atomic<bool> *cancelled = nullptr)
{
    try {
        AudioFile::open(path, 48000, storage, cancelled);
    } catch (const AudioError &error) {
        return error.text().toStdString();
    }
    return {};
}

} // namespace

TEST_F(AudioFileTest, decodesEveryFormatWithEncoderDelayAndPaddingRemoved)
{
    struct Case {
        const char *name;
        QStringList codec;
        int64_t lengthTolerance;
        int64_t onsetTolerance;
    };
    const Case cases[] = {
        {"a.wav", {"-c:a", "pcm_s16le"}, 0, 0},
        {"a.aif", {"-c:a", "pcm_s16be"}, 0, 0},
        {"a.aiff", {"-c:a", "pcm_s16be"}, 0, 0},
        {"a.caf", {"-c:a", "pcm_s16le"}, 0, 0},
        {"a.mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}, 0, 64},
        {"a.m4a", {"-c:a", "aac", "-b:a", "192k"}, 0, 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AudioFile file = AudioFile::open(encode(c.name, c.codec));
        EXPECT_EQ(file.sampleRate(), kRate);
        EXPECT_NEAR(double(file.length()), kFrames, double(c.lengthTolerance));
        EXPECT_NEAR(file.duration(), 1.5, double(c.lengthTolerance) / kRate + 1e-9);
        ASSERT_EQ(file.pcm()->channels, 2);
        EXPECT_EQ(file.pcm()->frames(), file.length());
        EXPECT_NEAR(double(firstOnset(file.pcm()->samples, 2, 0, 0.1f)), double(onset),
                    double(c.onsetTolerance));
    }
}

TEST_F(AudioFileTest, convertsToTheGraphRateAndKeepsTheFileRateForFrameArithmetic)
{
    const AudioFile file = AudioFile::open(source, 48000);
    EXPECT_EQ(file.sampleRate(), kRate);
    EXPECT_EQ(file.length(), kFrames);
    EXPECT_EQ(file.pcm()->sampleRate, 48000);
    EXPECT_EQ(file.pcm()->frames(), 72000);
    EXPECT_NEAR(double(firstOnset(file.pcm()->samples, 2, 0, 0.1f)), double(onset) * 48000 / kRate, 1);
    EXPECT_EQ(file.pcmFrame(kBurstStart), 24000);
    EXPECT_EQ(file.pcmFrame(kFrames), file.pcm()->frames());
    EXPECT_EQ(file.pcmFrame(-5), 0);
}

TEST_F(AudioFileTest, mixesMonoToOneChannelAndSurroundDownToStereo)
{
    const AudioFile mono = AudioFile::open(encode("mono.wav", {"-ac", "1"}));
    EXPECT_EQ(mono.pcm()->channels, 1);
    const AudioFile surround = AudioFile::open(encode("six.wav", {"-ac", "6"}));
    EXPECT_EQ(surround.pcm()->channels, 2);
    EXPECT_EQ(surround.length(), kFrames);
}

TEST_F(AudioFileTest, anEmptyRecordingHasNoFrames)
{
    const QString path = dir.path() + "/empty.wav";
    ASSERT_TRUE(writeWav(path, kRate, 2, {}));
    const AudioFile file = AudioFile::open(path);
    EXPECT_EQ(file.length(), 0);
    EXPECT_EQ(file.duration(), 0);
    EXPECT_EQ(file.pcm()->frames(), 0);
}

TEST_F(AudioFileTest, unreadableInputThrowsAReadableError)
{
    const QString video = dir.path() + "/picture.mov";
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=32x32:d=0.2", "-c:v", "mjpeg", video}));
    struct Case {
        QString path;
        QString message;
    };
    const Case cases[] = {
        {dir.path() + "/missing.wav", "The audio file \u201cmissing.wav\u201d does not exist."},
        {writeBytes("garbage.mp3", QByteArray(4096, '\x5a')),
         "The audio file \u201cgarbage.mp3\u201d could not be read."},
        {writeBytes("zero.m4a", {}), "The audio file \u201czero.m4a\u201d could not be read."},
        {writeBytes("header.wav", readAll(source).left(20)),
         "The audio file \u201cheader.wav\u201d could not be read."},
        {video, "The file \u201cpicture.mov\u201d contains no audio."},
    };
    for (const Case &c : cases) {
        try {
            AudioFile::open(c.path);
            ADD_FAILURE() << "no error for " << c.path.toStdString();
        } catch (const AudioError &error) {
            EXPECT_EQ(error.text(), c.message);
        }
    }
}

TEST_F(AudioFileTest, truncatedFilesDecodeWhatIsThereOrFailCleanly)
{
    for (const char *name : {"t.mp3", "t.m4a", "t.wav", "t.caf", "t.aiff"}) {
        const QStringList codec = QString(name).endsWith("mp3")    ? QStringList{"-c:a", "libmp3lame"}
                                  : QString(name).endsWith("m4a")  ? QStringList{"-c:a", "aac"}
                                  : QString(name).endsWith("aiff") ? QStringList{"-c:a", "pcm_s16be"}
                                                                   : QStringList{"-c:a", "pcm_s16le"};
        const QByteArray whole = readAll(encode(name, codec));
        ASSERT_FALSE(whole.isEmpty());
        for (double fraction : {0.01, 0.1, 0.33, 0.5, 0.9, 0.999}) {
            const QString cut = writeBytes(QString("cut-%1-%2").arg(fraction).arg(name),
                                           whole.left(int(whole.size() * fraction)));
            try {
                const AudioFile file = AudioFile::open(cut);
                EXPECT_LE(file.length(), kFrames + 2048) << name << " " << fraction;
                EXPECT_EQ(file.pcm()->frames(), file.length());
            } catch (const AudioError &error) {
                EXPECT_FALSE(error.text().isEmpty());
            }
        }
    }
}

TEST_F(AudioFileTest, aMappedSongHasTheSameSamplesAndHoldsOnlyThePagesNearWhereItPlays)
{
    for (const char *name : {"a.wav", "a.mp3", "a.m4a"}) {
        SCOPED_TRACE(name);
        const QString path = encode(name, QString(name).endsWith("wav")   ? QStringList{"-c:a", "pcm_s16le"}
                                          : QString(name).endsWith("mp3") ? QStringList{"-c:a", "libmp3lame"}
                                                                          : QStringList{"-c:a", "aac"});
        const AudioFile plain = AudioFile::open(path, 48000);
        const AudioFile mapped = AudioFile::open(path, 48000, AudioFile::Storage::mapped);
        ASSERT_TRUE(mapped.pcm()->mapped);
        EXPECT_EQ(mapped.length(), plain.length());
        ASSERT_EQ(mapped.pcm()->frames(), plain.pcm()->frames());
        EXPECT_TRUE(
            std::equal(plain.pcm()->samples.begin(), plain.pcm()->samples.end(), mapped.pcm()->frame(0)));
    }

    // A minute of sound: nothing of it is in memory until it is read, and once read, moving on
    // gives back what lies behind and beyond the read-ahead.
    const QString minute = dir.path() + "/minute.wav";
    ASSERT_TRUE(writeWav(minute, 48000, 2, sine(48000, 2, 60, 440, 0.5f)));
    const AudioFile song = AudioFile::open(minute, 48000, AudioFile::Storage::mapped);
    const AudioBuffer &pcm = *song.pcm();
    const void *start = pcm.frame(0);
    const auto secondBytes = int64_t(48000 * 2 * sizeof(float));
    EXPECT_EQ(residentBytesOfMapping(start), 0);
    double sum = 0;
    for (int64_t i = 0; i < pcm.frames(); i += 512)
        sum += double(pcm.frame(i)[0]);
    EXPECT_GE(residentBytesOfMapping(start), 59 * secondBytes) << sum;
    pcm.keepNear(30 * 48000, 10);
    const int64_t held = residentBytesOfMapping(start);
    EXPECT_GE(held, 0);
    EXPECT_LE(held, 11 * secondBytes + 8192) << "one second behind and ten ahead";
}

// The render thread reads a mapped song where it plays: the pages kept near there are mapped in
// ahead of it, so that it takes no page fault, which would wait for any other thread of the
// process that holds its memory map.
TEST_F(AudioFileTest, readingAMappedSongWhereItIsKeptTakesNoPageFault)
{
    const QString minute = dir.path() + "/minute.wav";
    ASSERT_TRUE(writeWav(minute, 48000, 2, sine(48000, 2, 60, 440, 0.5f)));
    const AudioFile song = AudioFile::open(minute, 48000, AudioFile::Storage::mapped);
    const AudioBuffer &pcm = *song.pcm();
    ASSERT_TRUE(pcm.mapped);
    pcm.keepNear(20 * 48000, 10);
    rusage before{};
    getrusage(RUSAGE_THREAD, &before);
    double sum = 0;
    for (int64_t i = 20 * 48000; i < 30 * 48000; i += 256)
        sum += double(pcm.frame(i)[0]);
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);
    EXPECT_EQ(after.ru_minflt - before.ru_minflt, 0) << sum;
    EXPECT_EQ(after.ru_majflt - before.ru_majflt, 0);
}

TEST_F(AudioFileTest, withoutRoomForADecodedSongOnDiskAMappedSongStaysInMemory)
{
    std::optional<NoRoomForDecodedSongs> noRoom(source);
    const AudioFile file = AudioFile::open(source, 48000, AudioFile::Storage::mapped);
    noRoom.reset();
    // The 16-bit source stays 16 bits in memory: half of what float samples of a long song hold.
    EXPECT_FALSE(file.pcm()->mapped);
    ASSERT_TRUE(file.pcm()->isSixteenBit());
    EXPECT_EQ(file.pcm()->samples16,
              AudioFile::open(source, 48000, AudioFile::Storage::compact).pcm()->samples16);
}

// A header that claims ten hours is refused before the first packet is read, with nothing held or
// written for it: not even a cancelled load gets as far as the decoding that would notice.
TEST_F(AudioFileTest, aSongLongerThanThePlayersPlayIsRefusedBeforeItIsDecoded)
{
    const QString path = dir.path() + "/ten hours.wav";
    ASSERT_TRUE(writeWavClaiming(path, 8000, 10 * 3600));
    const std::string message =
        "The audio file \u201cten hours.wav\u201d is longer than Brisola plays (2 hours).";
    const QString cache = decodedSongFolder();

    // Earlier tests' songs are let go on threads of their own; what they free would blur the measure.
    ASSERT_TRUE(waitUntil([&] { return openFilesIn(cache) == 0; }));
    // The peak counts what is touched: a known allocation shows (nearly all of) it.
    ASSERT_TRUE(resetPeakMemory());
    const qint64 calibrated = statusBytes("VmRSS");
    {
        const std::vector<char> touched(64 << 20, 1);
        EXPECT_GE(statusBytes("VmHWM") - calibrated, 60 << 20) << int(touched[touched.size() / 2]);
    }

    ASSERT_TRUE(resetPeakMemory());
    const qint64 before = statusBytes("VmRSS");
    try {
        AudioFile::probeDuration(path);
        ADD_FAILURE() << "the probe took it";
    } catch (const AudioError &error) {
        EXPECT_EQ(error.text().toStdString(), message);
    }
    const std::atomic<bool> cancelled{true};
    for (AudioFile::Storage storage : kStorages) {
        EXPECT_EQ(openError(path, storage), message) << int(storage);
        EXPECT_EQ(openError(path, storage, &cancelled), message) << int(storage);
    }
    EXPECT_LT(statusBytes("VmHWM") - before, 100 << 20);
    EXPECT_TRUE(QDir(cache)
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                    .isEmpty());
    EXPECT_EQ(openFilesIn(cache), 0);
}

// The engine lets a second past its limit through; so do the players, whether the header states
// the length, understates it or leaves it out. Past that, decoding stops and its file is let go.
TEST_F(AudioFileTest, theLimitLetsASongUpToASecondPastItPlayAndStopsALongerOneWhateverItsHeaderSays)
{
    SourceLimits limits;
    limits.songSeconds = 2;
    const ScopedSourceLimits lowered(limits);
    auto tone = [&](const QString &name, int64_t frames) {
        const QString path = dir.path() + "/" + name;
        auto samples = sine(kRate, 2, double(frames) / kRate + 0.01, 440, 0.5f);
        samples.resize(std::size_t(frames) * 2);
        EXPECT_TRUE(writeWav(path, kRate, 2, samples));
        return path;
    };
    auto aiffOfOneSecond = [&](const QString &name, int64_t frames) {
        const QString wav = tone(name + ".wav", frames);
        const QString aiff = dir.path() + "/whole-" + name;
        EXPECT_TRUE(ffmpeg({"-i", wav, "-c:a", "pcm_s16be", aiff}));
        return writeBytes(name, understated(readAll(aiff), kRate));
    };
    auto flacOfNoLength = [&](const QString &name, int64_t frames) {
        const QString wav = tone(name + ".wav", frames);
        const QString flac = dir.path() + "/whole-" + name;
        EXPECT_TRUE(ffmpeg({"-i", wav, flac}));
        return writeBytes(name, withoutLength(readAll(flac)));
    };
    const int64_t limit = 2 * kRate, grace = kRate * 29 / 10, over = kRate * 31 / 10;
    struct Case {
        QString path;
        int64_t frames;
        double stated; // what the probe reads; -1: it refuses
        bool plays;
    };
    const Case cases[] = {
        {tone("limit.wav", limit), limit, 2.0, true},
        {tone("grace.wav", grace), grace, 2.9, true},
        {tone("over.wav", over), over, -1, false},
        {aiffOfOneSecond("grace.aiff", grace), grace, 1.0, true},
        {aiffOfOneSecond("over.aiff", over), over, 1.0, false},
        {flacOfNoLength("grace.flac", grace), grace, 0, true},
        {flacOfNoLength("over.flac", over), over, 0, false},
    };
    const QString cache = decodedSongFolder();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QString message =
            QStringLiteral("The audio file \u201c%1\u201d is longer than Brisola plays (2 seconds).")
                .arg(QFileInfo(c.path).fileName());
        if (c.stated >= 0)
            EXPECT_NEAR(AudioFile::probeDuration(c.path), c.stated, 0.01);
        else
            EXPECT_THROW(AudioFile::probeDuration(c.path), AudioError);
        for (AudioFile::Storage storage : kStorages) {
            SCOPED_TRACE(int(storage));
            if (c.plays) {
                const AudioFile file = AudioFile::open(c.path, 48000, storage);
                EXPECT_EQ(file.length(), c.frames);
                EXPECT_EQ(file.pcm()->frames(), c.frames * 48000 / kRate);
            } else {
                EXPECT_EQ(openError(c.path, storage), message.toStdString());
            }
        }
    }
    EXPECT_TRUE(waitUntil([&] { return openFilesIn(cache) == 0; })) << "a refused song's file is let go";
}

// MP3 streams joined end to end may change the sample rate part-way: the limit and the length count
// time, each part's frames at its own rate, and the length stays in frames of the first.
TEST_F(AudioFileTest, aFileWhoseRateChangesPartWayIsMeasuredInTime)
{
    const QString low = dir.path() + "/low.mp3";
    const QString high = dir.path() + "/high.mp3";
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=4", "-c:a",
                        "libmp3lame", "-b:a", "64k", low}));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=4", "-c:a",
                        "libmp3lame", "-b:a", "32k", high}));
    const QString joined = writeBytes("joined.mp3", readAll(low) + readAll(high));
    struct Case {
        int limitSeconds;
        bool plays;
    };
    for (const Case c : {Case{9, true}, Case{6, false}}) {
        SCOPED_TRACE(c.limitSeconds);
        SourceLimits limits;
        limits.songSeconds = c.limitSeconds;
        const ScopedSourceLimits lowered(limits);
        for (AudioFile::Storage storage : kStorages) {
            SCOPED_TRACE(int(storage));
            if (!c.plays) {
                EXPECT_EQ(openError(joined, storage),
                          QStringLiteral("The audio file \u201cjoined.mp3\u201d is longer than Brisola plays "
                                         "(%1 seconds).")
                              .arg(c.limitSeconds)
                              .toStdString());
                continue;
            }
            const AudioFile file = AudioFile::open(joined, 48000, storage);
            EXPECT_EQ(file.sampleRate(), 8000);
            // The second part's header frame, its encoder delay and the padding of both stay: a joined
            // file has no header that tells them, and at 8 kHz they last a while.
            EXPECT_NEAR(file.duration(), 8, 0.25);
            EXPECT_NEAR(double(file.pcm()->frames()) / 48000, file.duration(), 0.01);
        }
    }
}

// Where the cache folder has no room, a song is held in memory up to a budget, counted in what the
// samples take there; a song past it is refused, before decoding when its header says so.
TEST_F(AudioFileTest, aSongHeldInMemoryForWantOfRoomOnDiskIsBoundedByABudget)
{
    const QString f32 = dir.path() + "/float.wav";
    ASSERT_TRUE(ffmpeg({"-i", source, "-c:a", "pcm_f32le", f32}));
    const QString aiff = dir.path() + "/whole.aiff";
    ASSERT_TRUE(ffmpeg({"-i", source, "-c:a", "pcm_s16be", aiff}));
    const QString understatedAiff = writeBytes("understated.aiff", understated(readAll(aiff), kRate / 2));

    const std::size_t sixteenBitBytes = std::size_t(1.5 * 48000) * 2 * sizeof(int16_t);
    struct Case {
        QString path;
        bool room;
        std::size_t budget;
        bool plays;
    };
    const Case cases[] = {
        {source, false, sixteenBitBytes, true},
        {source, false, sixteenBitBytes - 1, false},
        {understatedAiff, false, sixteenBitBytes - 1, false}, // its header says half a second
        {f32, false, sixteenBitBytes, false},                 // float samples take twice as much
        {f32, true, 1, true},                                 // the budget is for memory only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString() + (c.room ? " with room" : " without room"));
        SourceLimits limits;
        limits.songMemoryBytes = c.budget;
        const ScopedSourceLimits lowered(limits);
        std::optional<NoRoomForDecodedSongs> noRoom;
        if (!c.room)
            noRoom.emplace(source);
        if (c.plays) {
            const AudioFile file = AudioFile::open(c.path, 48000, AudioFile::Storage::mapped);
            EXPECT_EQ(bool(file.pcm()->mapped), c.room);
            EXPECT_EQ(file.length(), kFrames);
        } else {
            const std::string message =
                QStringLiteral("The audio file \u201c%1\u201d is too long to play from memory, and the "
                               "cache folder has no room for it. Free some disk space and open it again.")
                    .arg(QFileInfo(c.path).fileName())
                    .toStdString();
            EXPECT_EQ(openError(c.path, AudioFile::Storage::mapped), message);
            // Refused before decoding, when the header tells: a cancelled load gets the same answer.
            const std::atomic<bool> cancelled{true};
            if (c.path != understatedAiff) {
                EXPECT_EQ(openError(c.path, AudioFile::Storage::mapped, &cancelled), message);
            }
        }
    }
}

// A header that gets its file's length wrong makes the samples held in memory grow past the room
// reserved for them, or leaves room to give back. Both copy the samples while the old ones still
// stand, and the budget counts that moment too: the process's peak stays within the budget in every
// storage held in memory, whether the song then plays or is refused.
TEST_F(AudioFileTest, samplesHeldInMemoryPeakWithinTheBudgetWhateverTheirHeaderStates)
{
    constexpr std::size_t kBudget = std::size_t(64) << 20;
    SourceLimits limits;
    limits.songMemoryBytes = kBudget;
    const ScopedSourceLimits lowered(limits);
    // 48 kHz mono, as many bytes in memory as on disk in 16 bits: 12 minutes (69 MB) behind a header
    // that says one second, 8 minutes (46 MB) behind one that says 11.5 minutes (66 MB), and 10
    // minutes (58 MB, which fits) behind one that says 500 s (48 MB, more than half of the budget).
    const QString understated = dir.path() + "/understated.aiff";
    ASSERT_TRUE(writeAiffClaiming(understated, 48000, 1, 12 * 60, 1));
    const QString overstated = dir.path() + "/overstated.aiff";
    ASSERT_TRUE(writeAiffClaiming(overstated, 48000, 1, 8 * 60, 11.5 * 60));
    const QString understatedALittle = dir.path() + "/understated-a-little.aiff";
    ASSERT_TRUE(writeAiffClaiming(understatedALittle, 48000, 1, 10 * 60, 500));
    using Storage = AudioFile::Storage;
    struct Case {
        QString path;
        std::vector<Storage> storages;
        int seconds; // 0: refused
    };
    const Case cases[] = {
        {understated, {Storage::float32, Storage::compact, Storage::mapped}, 0},
        {overstated, {Storage::compact, Storage::mapped}, 8 * 60},
        {understatedALittle, {Storage::compact, Storage::mapped}, 10 * 60},
    };
    const NoRoomForDecodedSongs noRoom(source);
    for (const Case &c : cases) {
        for (Storage storage : c.storages) {
            SCOPED_TRACE(c.path.toStdString() + " " + std::to_string(int(storage)));
            ASSERT_TRUE(resetPeakMemory());
            const qint64 before = statusBytes("VmRSS");
            if (c.seconds > 0) {
                try {
                    EXPECT_EQ(AudioFile::open(c.path, 48000, storage).length(), c.seconds * 48000);
                } catch (const AudioError &error) {
                    ADD_FAILURE() << "a song that fits its budget is refused: " << error.text().toStdString();
                }
            } else {
                EXPECT_EQ(openError(c.path, storage),
                          "The audio file \u201cunderstated.aiff\u201d is too long to play from memory, and "
                          "the cache folder has no room for it. Free some disk space and open it again.");
            }
            // What the decoder itself holds besides the samples is a few megabytes.
            EXPECT_LT(statusBytes("VmHWM") - before, qint64(kBudget) + (16 << 20));
        }
    }
}
