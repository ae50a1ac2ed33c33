#include "TestAudio.h"

#include "playback/AudioError.h"
#include "playback/AudioFile.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
    // A file where each folder should be: neither the cache nor the temporary folder can hold it.
    const char *const variables[] = {"XDG_CACHE_HOME", "TMPDIR"};
    std::vector<std::optional<QByteArray>> previous;
    for (const char *name : variables) {
        previous.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv(name, QFile::encodeName(source));
    }
    const AudioFile file = AudioFile::open(source, 48000, AudioFile::Storage::mapped);
    for (std::size_t i = 0; i < previous.size(); ++i) {
        if (previous[i])
            qputenv(variables[i], *previous[i]);
        else
            qunsetenv(variables[i]);
    }
    // The 16-bit source stays 16 bits in memory: half of what float samples of a long song hold.
    EXPECT_FALSE(file.pcm()->mapped);
    ASSERT_TRUE(file.pcm()->isSixteenBit());
    EXPECT_EQ(file.pcm()->samples16,
              AudioFile::open(source, 48000, AudioFile::Storage::compact).pcm()->samples16);
}
