#include "PracticeEngineFixture.h"
#include "ProcessMemory.h"
#include "TestLoop.h"

#include "core/SourceLimits.h"
#include "playback/AudioError.h"
#include "playback/ManualOutput.h"
#include "playback/PracticePlaybackEngine.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace brisola;
using namespace brisola::test;

namespace {

constexpr int kRate = PracticeEngineFixture::kRate;

struct PracticePlaybackEngineTest : PracticeEngineFixture {
    QString silence(const QString &name, double seconds)
    {
        return wavFile(name, std::vector<float>(std::size_t(seconds * kRate) * 2, 0.0f));
    }

    int64_t latencyFrames() { return std::lround(engine->graph().timePitch().latency() * kRate); }
};

} // namespace

TEST_F(PracticePlaybackEngineTest, startsWithThePublishedDefaults)
{
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(engine->currentTime(), 0);
    EXPECT_EQ(engine->duration(), 0);
    EXPECT_TRUE(engine->clickEnabled());
    EXPECT_EQ(engine->audioVolume(), 1.0f);
    EXPECT_EQ(engine->clickVolume(), 0.75f);
    EXPECT_EQ(engine->clickPlayer()->volume(), 0.75f);
    EXPECT_EQ(engine->pitch(), 0.0f);
    EXPECT_TRUE(engine->errorMessage().isNull());
    EXPECT_FALSE(engine->loopRange());
}

TEST_F(PracticePlaybackEngineTest, playWithoutAudioReportsIt)
{
    engine->play();
    EXPECT_EQ(engine->errorMessage(), "This transcription has no audio available.");
    EXPECT_FALSE(engine->isPlaying());
}

TEST_F(PracticePlaybackEngineTest, clicksSoundOnThePlanOffsetPlusThePitchLatency)
{
    engine->load(silence("s.wav", 2.0), {{0.5, false}, {1.0, true}}, {0.25});
    engine->play();
    const auto out = render(1.5);
    const double latency = engine->graph().timePitch().latency();
    // Placed at trunc((latency + beat) × rate); the first sample of a click is 0, so the first
    // audible one is a frame later.
    auto at = [&](double beat) { return int64_t((latency + beat) * kRate) + 1; };
    const int64_t countIn = firstOnset(out, 2, 0, 1e-6f);
    const int64_t beat = firstOnset(out, 2, 0, 1e-6f, countIn + 1700);
    const int64_t downbeat = firstOnset(out, 2, 0, 1e-6f, beat + 1700);
    EXPECT_EQ(countIn, at(0.25));
    EXPECT_EQ(beat, at(0.5));
    EXPECT_EQ(downbeat, at(1.0));
    double peak = 0;
    for (int64_t i = downbeat; i < downbeat + 100; ++i)
        peak = std::max(peak, double(std::abs(out[std::size_t(2 * i)])));
    EXPECT_GT(peak, 0.55 * 0.75) << "accented click, louder than a normal one at the click volume";
}

TEST_F(PracticePlaybackEngineTest, clickAndAudioLineUpThroughThePitchUnit)
{
    std::vector<float> samples(std::size_t(2 * kRate) * 2, 0.0f);
    const auto tone = sine(kRate, 2, 0.3, 440, 0.5f);
    std::copy(tone.begin(), tone.end(), samples.begin() + 24000 * 2);
    const QString path = dir.path() + "/tone.wav";
    ASSERT_TRUE(writeWav(path, kRate, 2, samples));
    for (float pitch : {0.0f, 3.0f}) {
        engine->setPitch(pitch);
        engine->load(path, {{0.5, true}}, {});
        engine->setClickVolume(0);
        engine->play();
        const auto out = render(1.0);
        const int64_t clickAt = 24000 + latencyFrames();
        if (pitch == 0) {
            // Exact through the pass-through: the tone's first sample is 0 and its second about 0.029.
            EXPECT_EQ(firstOnset(out, 2, 0, 0.01f), clickAt + 1);
        } else {
            // The stretcher smears the attack; within 5 ms the two are heard as one.
            EXPECT_NEAR(double(firstOnset(out, 2, 0, 0.1f)), double(clickAt), 240);
        }
        engine->setClickVolume(0.75f);
    }
}

TEST_F(PracticePlaybackEngineTest, aFileAtAnotherRateIsPlacedByTime)
{
    // 44.1 kHz audio on a 48 kHz graph: a tone at 1.0 s, played from 0.5 s.
    std::vector<float> samples(std::size_t(2 * 44100) * 2, 0.0f);
    const auto tone = sine(44100, 2, 0.3, 440, 0.5f);
    std::copy(tone.begin(), tone.end(), samples.begin() + 44100 * 2);
    const QString path = dir.path() + "/other-rate.wav";
    ASSERT_TRUE(writeWav(path, 44100, 2, samples));
    engine->load(path, {{1.0, true}}, {});
    EXPECT_DOUBLE_EQ(engine->duration(), 2.0);
    engine->setClickVolume(0);
    engine->seek(0.5);
    engine->play();
    const auto out = render(1.0);
    const int64_t toneAt = firstOnset(out, 2, 0, 0.1f);
    const int64_t expected = 24000 + latencyFrames() + 4; // the tone passes 0.1 about four frames in
    EXPECT_NEAR(double(toneAt), double(expected), 2);
}

TEST_F(PracticePlaybackEngineTest, positionFollowsTheRenderClockLessTheLatencies)
{
    output->setPresentationLatency(0.01);
    engine->load(silence("s.wav", 2.0), {}, {});
    engine->seek(0.5);
    engine->play();
    render(0.5);
    engine->updateCurrentTime();
    const double expected = 0.5 + 0.5 - engine->graph().timePitch().latency() - 0.01;
    EXPECT_NEAR(engine->currentTime(), expected, 1.0 / kRate);
    engine->pause();
    EXPECT_NEAR(engine->currentTime(), expected, 1.0 / kRate) << "pause keeps the position last heard";
    EXPECT_FALSE(engine->hasTimer());
}

TEST_F(PracticePlaybackEngineTest, aPositionReadBeforeARestartIsRenderedStaysAtTheNewStart)
{
    engine->load(silence("s.wav", 2.0), {}, {});
    engine->play();
    render(1.0);
    engine->seek(0.25); // restarts; nothing has been rendered since
    engine->updateCurrentTime();
    EXPECT_EQ(engine->currentTime(), 0.25) << "a timer tick before the new start sounds";
    engine->pause();
    EXPECT_EQ(engine->currentTime(), 0.25) << "a pause right after a seek keeps the seek's position";
}

TEST_F(PracticePlaybackEngineTest, playSnapsThePositionIntoThePlayableRange)
{
    engine->load(silence("s.wav", 2.0), {}, {});
    engine->seek(2.0);
    engine->play();
    EXPECT_EQ(engine->scheduledStart(), 0);
    EXPECT_TRUE(engine->isPlaying());

    engine->stop(false);
    engine->seek(1.5);
    engine->setLoop(TimeRange{0.5, 1.0});
    EXPECT_EQ(engine->currentTime(), 0.5) << "outside the new loop: moved to its start";
    engine->seek(1.8);
    engine->play();
    EXPECT_EQ(engine->scheduledStart(), 0.5);
    EXPECT_EQ(engine->scheduledEnd(), 1.0);
}

TEST_F(PracticePlaybackEngineTest, seekClampsAndKeepsPlaying)
{
    engine->load(silence("s.wav", 2.0), {}, {});
    struct Case {
        double target;
        double expected;
    };
    for (const Case c : {Case{-5, 0}, Case{99, 2.0}, Case{1.25, 1.25}, Case{NAN, 1.25}}) {
        engine->seek(c.target);
        EXPECT_EQ(engine->currentTime(), c.expected) << c.target;
    }
    engine->play();
    engine->seek(2.0);
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_EQ(engine->scheduledStart(), 0) << "a seek to the end while playing continues from the start";
}

TEST_F(PracticePlaybackEngineTest, loopsBeyondTheEndEndAtTheDurationAndLoopsAfterItScheduleNothing)
{
    engine->load(silence("s.wav", 1.0), {}, {});
    engine->setLoop(TimeRange{0.5, 5.0});
    engine->play();
    EXPECT_EQ(engine->scheduledEnd(), 1.0);

    engine->stop(true);
    engine->setLoop(TimeRange{1.0, 3.0});
    engine->play();
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_FALSE(engine->audioPlayer()->isPlaying());
}

TEST_F(PracticePlaybackEngineTest, theEndOfTheSegmentStopsWithoutALoopAndWrapsWithOne)
{
    engine->load(silence("s.wav", 0.2), {}, {});
    engine->play();
    render(0.4);
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_DOUBLE_EQ(engine->currentTime(), 0.2);
    EXPECT_FALSE(engine->hasTimer());

    engine->setLoop(TimeRange{0.05, 0.15});
    engine->play();
    render(0.11);
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_EQ(engine->scheduledStart(), 0.05) << "wrapped to the loop start";
}

TEST_F(PracticePlaybackEngineTest, completionsOfAnEarlierStartChangeNothing)
{
    engine->load(silence("s.wav", 0.2), {}, {});
    engine->play();
    output->render(int(0.1 * kRate));
    engine->seek(0.15); // restarts; the first segment's completion arrives after this
    render(0.02);
    EXPECT_TRUE(engine->isPlaying());

    engine->pause();
    const double paused = engine->currentTime();
    render(0.3);
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(engine->currentTime(), paused);

    engine->play();
    engine->setClickEnabled(true); // restart while playing, even unchanged
    render(0.01);
    EXPECT_TRUE(engine->isPlaying());
}

TEST_F(PracticePlaybackEngineTest, theClickSwitchActsAtOnceWhilePlaying)
{
    engine->load(silence("s.wav", 2.0), {{0.1, false}, {0.6, false}}, {});
    engine->play();
    render(0.3);
    engine->setClickEnabled(false);
    const auto silent = render(0.6);
    EXPECT_EQ(firstOnset(silent, 2, 0, 1e-6f), -1);
    engine->setClickEnabled(true);
    const auto clicking = render(1.0);
    EXPECT_NE(firstOnset(clicking, 2, 0, 1e-6f), -1);
}

TEST_F(PracticePlaybackEngineTest, settersStoreTheRawValueAndHandTheNodesAClampedOne)
{
    struct Case {
        float pitch;
        float cents;
    };
    for (const Case c : {Case{15, 1200}, Case{-20, -1200}, Case{-12, -1200}, Case{2.5f, 250}}) {
        engine->setPitch(c.pitch);
        EXPECT_EQ(engine->pitch(), c.pitch);
        EXPECT_EQ(engine->graph().timePitch().pitchCents(), c.cents);
    }
    engine->setPitch(NAN);
    EXPECT_EQ(engine->pitch(), 2.5f) << "non-finite values are ignored";

    engine->setClickVolume(1.5f);
    EXPECT_EQ(engine->clickVolume(), 1.5f);
    EXPECT_EQ(engine->clickPlayer()->volume(), 1.0f);
    engine->setAudioVolume(-1.0f);
    EXPECT_EQ(engine->audioVolume(), -1.0f);
    EXPECT_EQ(engine->audioPlayer()->volume(), 0.0f);
}

TEST_F(PracticePlaybackEngineTest, aFailedLoadKeepsThePreviousAudio)
{
    // A song longer than the players play is refused by the load itself, before any decoding.
    const QString tenHours = dir.path() + "/ten hours.wav";
    ASSERT_TRUE(writeWavClaiming(tenHours, 8000, 10 * 3600));
    struct Case {
        QString path;
        std::string message;
    };
    const Case cases[] = {
        {dir.path() + "/missing.wav", "The audio file \u201cmissing.wav\u201d does not exist."},
        {tenHours, "The audio file \u201cten hours.wav\u201d is longer than Brisola plays (2 hours)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        engine->load(silence("s.wav", 2.0), {{0.5, false}}, {});
        engine->seek(1.0);
        try {
            engine->load(c.path, {}, {});
            ADD_FAILURE() << "no error";
        } catch (const AudioError &error) {
            EXPECT_EQ(error.text().toStdString(), c.message);
        }
        EXPECT_FALSE(engine->isLoading());
        EXPECT_EQ(engine->duration(), 2.0);
        EXPECT_EQ(engine->currentTime(), 0);
        EXPECT_FALSE(engine->isPlaying());
        engine->play();
        EXPECT_TRUE(engine->isPlaying());
        engine->stop(true);
    }
}

TEST_F(PracticePlaybackEngineTest, aZeroLengthFileSchedulesNothing)
{
    const QString path = dir.path() + "/empty.wav";
    ASSERT_TRUE(writeWav(path, kRate, 2, {}));
    engine->load(path, {}, {});
    EXPECT_EQ(engine->duration(), 0);
    engine->play();
    // A file of unknown length is decoded in the background; its Play waits for that, then finds
    // nothing to play.
    ASSERT_TRUE(waitUntil([&] { return !engine->isLoading(); }));
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_TRUE(engine->errorMessage().isNull());
}

TEST_F(PracticePlaybackEngineTest, aFailedStartIsShownAndLogged)
{
    engine->load(silence("s.wav", 1.0), {}, {});
    output->stop();
    output->failNextStart("No audio output device is available.");
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (type == QtCriticalMsg && QString(context.category) == "com.brisola.mac.PracticePlayback")
                logged << message;
        });
    engine->play();
    qInstallMessageHandler(previous);
    EXPECT_EQ(engine->errorMessage(), "No audio output device is available.");
    EXPECT_EQ(logged, QStringList{"Playback start failed: No audio output device is available."});
    EXPECT_FALSE(engine->isPlaying());
}

TEST_F(PracticePlaybackEngineTest, aLongFileLoadsOnAThreadOfItsOwnAndPlaysWhenReady)
{
    const double seconds = PracticePlaybackEngine::kDecodeAtOnceSeconds + 5;
    const QString path = dir.path() + "/long.wav";
    ASSERT_TRUE(writeWav(path, kRate, 2, sine(kRate, 2, seconds, 440, 0.5f)));
    QSignalSpy loading(engine.get(), &PracticePlayer::isLoadingChanged);
    engine->load(path, {}, {});
    EXPECT_TRUE(engine->isLoading());
    EXPECT_NEAR(engine->duration(), seconds, 0.01) << "the container's length meanwhile";
    engine->seek(1.0);
    engine->play(); // remembered until the audio is there
    EXPECT_TRUE(engine->isPlaying()) << "the Play waits for the decoding";
    EXPECT_TRUE(engine->errorMessage().isNull());

    ASSERT_TRUE(waitUntil([&] { return !engine->isLoading(); }));
    EXPECT_EQ(loading.count(), 2);
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_EQ(engine->scheduledStart(), 1.0);
    EXPECT_DOUBLE_EQ(engine->duration(), seconds);
    EXPECT_GT(rms(render(0.2), 2, 0, 0, 9600), 0.3);

    // Kept in a mapped file: as it plays on, only the pages around the position stay in memory.
    ASSERT_TRUE(engine->audioFile());
    const AudioBufferPtr pcm = engine->audioFile()->pcm();
    ASSERT_TRUE(pcm && pcm->mapped);
    while (engine->isPlaying() && engine->currentTime() < seconds - 1) {
        render(0.1);
        engine->updateCurrentTime();
    }
    const double secondBytes = kRate * 2 * sizeof(float);
    EXPECT_LE(double(residentBytesOfMapping(pcm->frame(0))),
              (1 + PracticePlaybackEngine::kReadAheadSeconds) * secondBytes + 8192);
}

TEST_F(PracticePlaybackEngineTest, aSecondLoadCancelsTheFirstAndAStopForgetsThePendingStart)
{
    const double seconds = PracticePlaybackEngine::kDecodeAtOnceSeconds + 5;
    const QString longPath = dir.path() + "/long.wav";
    ASSERT_TRUE(writeWav(longPath, kRate, 2, std::vector<float>(std::size_t(seconds * kRate) * 2, 0.0f)));
    const QString otherPath = dir.path() + "/other.wav";
    ASSERT_TRUE(
        writeWav(otherPath, kRate, 2, std::vector<float>(std::size_t((seconds + 1) * kRate) * 2, 0.0f)));

    engine->load(longPath, {}, {});
    engine->load(silence("short.wav", 1.0), {}, {}); // decoded at once; the long one is dropped
    EXPECT_FALSE(engine->isLoading());
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(engine->duration(), 1.0);

    engine->load(longPath, {}, {});
    engine->load(otherPath, {}, {});
    ASSERT_TRUE(waitUntil([&] { return !engine->isLoading(); }));
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(engine->duration(), seconds + 1) << "only the last load's audio is taken";

    engine->load(longPath, {}, {});
    engine->play();
    engine->stop(true);
    ASSERT_TRUE(waitUntil([&] { return !engine->isLoading(); }));
    EXPECT_FALSE(engine->isPlaying()) << "the play before the stop was forgotten";
}

// A header's length is trusted with neither the window's thread nor memory: what a file holds past
// it is decoded in the background, where the limit refuses it as it refuses any long song.
TEST_F(PracticePlaybackEngineTest, aFileHoldingMoreThanItsHeaderStatesLoadsInTheBackground)
{
    SourceLimits limits;
    limits.songSeconds = 20 * 60;
    const ScopedSourceLimits lowered(limits);
    // 21 minutes of 8 kHz mono: 20 MB on disk, 240 MB as the graph's samples.
    const QString path = dir.path() + "/long.aiff";
    ASSERT_TRUE(writeAiffClaiming(path, 8000, 1, 21 * 60, 10));

    ASSERT_TRUE(resetPeakMemory());
    const qint64 before = statusBytes("VmRSS");
    engine->load(path, {}, {});
    EXPECT_LT(statusBytes("VmHWM") - before, 100 << 20);
    EXPECT_TRUE(engine->isLoading());
    EXPECT_EQ(engine->duration(), 0) << "a length its header got wrong is not shown";

    ASSERT_TRUE(waitUntil([&] { return !engine->isLoading(); }));
    EXPECT_EQ(engine->errorMessage().toStdString(),
              "The audio file \u201clong.aiff\u201d is longer than Brisola plays (20 minutes).");
    EXPECT_FALSE(engine->audioFile());
}

// A stated length is rounded, and an encoder's last frame may run past it: a file holding a little
// more than its header states still loads at once; past the margin it loads as a long file does.
TEST_F(PracticePlaybackEngineTest, aFileHoldingALittleMoreThanItStatesStillLoadsAtOnce)
{
    struct Case {
        double holds; // its header says 2 s
        bool atOnce;
    };
    const double margin = AudioFile::kStatedLengthMarginSeconds;
    for (const Case c : {Case{2 + margin / 2, true}, Case{2 + margin * 3 / 2, false}}) {
        SCOPED_TRACE(c.holds);
        const QString path = dir.path() + QStringLiteral("/%1.aiff").arg(c.holds);
        ASSERT_TRUE(writeAiffClaiming(path, kRate, 2, c.holds, 2));
        engine->load(path, {}, {});
        EXPECT_EQ(engine->isLoading(), !c.atOnce);
        ASSERT_TRUE(waitUntil([&] { return !engine->isLoading(); }));
        EXPECT_TRUE(engine->errorMessage().isNull());
        EXPECT_DOUBLE_EQ(engine->duration(), c.holds);
        ASSERT_TRUE(engine->audioFile());
        EXPECT_EQ(bool(engine->audioFile()->pcm()->mapped), !c.atOnce) << "at once, in memory";
    }
}

// A short song's file may still ask for much reading: a header can hold a cover picture of any size,
// which is read whole while opening, and a container can hold pictures beside the sound, which are
// read with it. The window's thread reads no more of it, probe and decode together, than a load at
// once may; past that, the song loads in the background.
TEST_F(PracticePlaybackEngineTest, aShortSongThatAsksForMuchReadingLoadsInTheBackground)
{
    const auto bound = AudioFile::kAtOnceReadBytes;
    struct Case {
        const char *what;
        const char *name;
        bool atOnce;
    };
    const Case cases[] = {
        {"a cover of a few megabytes", "small-cover.aiff", true},
        {"a cover larger than a load at once reads", "large-cover.aiff", false},
        {"a cover the probe and the decode together read past that", "mid-cover.aiff", false},
        {"more than that in pictures beside the sound", "pictures.m4a", false},
    };
    ASSERT_TRUE(writeAiffClaiming(dir.path() + "/small-cover.aiff", kRate, 2, 2, 2, id3Cover(4 << 20)));
    ASSERT_TRUE(
        writeAiffClaiming(dir.path() + "/large-cover.aiff", kRate, 2, 2, 2, id3Cover(int(bound * 3 / 2))));
    ASSERT_TRUE(
        writeAiffClaiming(dir.path() + "/mid-cover.aiff", kRate, 2, 2, 2, id3Cover(int(bound * 2 / 3))));
    // Two seconds of sound beside sixteen uncompressed full-HD pictures: 100 MB.
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2", "-f", "lavfi",
                        "-i", "color=size=1920x1080:rate=8:duration=2", "-c:a", "aac", "-c:v", "rawvideo",
                        "-pix_fmt", "rgb24", "-f", "mov", dir.path() + "/pictures.m4a"}));
    ASSERT_GT(QFileInfo(dir.path() + "/pictures.m4a").size(), bound * 5 / 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 before = threadReadBytes();
        engine->load(dir.path() + "/" + c.name, {}, {});
        // The probe and the decode read within one bound together, and may pass it by one read.
        EXPECT_LT(threadReadBytes() - before, bound + (2 << 20));
        EXPECT_EQ(engine->isLoading(), !c.atOnce);
        ASSERT_TRUE(waitUntil([&] { return !engine->isLoading(); }));
        EXPECT_TRUE(engine->errorMessage().isNull());
        EXPECT_NEAR(engine->duration(), 2.0, 0.05);
        EXPECT_TRUE(engine->audioFile());
    }
}

// What is decoded at once counts against the song's memory budget too: a short song whose samples
// would not fit it is decoded into the cache folder, as a long song is.
TEST_F(PracticePlaybackEngineTest, aShortSongBeyondTheMemoryBudgetLoadsIntoTheCacheFolder)
{
    SourceLimits limits;
    limits.songMemoryBytes = kRate * 2 * sizeof(float) / 2; // half a second of the graph's samples
    const ScopedSourceLimits lowered(limits);
    engine->load(silence("s.wav", 1.0), {}, {});
    EXPECT_TRUE(engine->isLoading());
    ASSERT_TRUE(waitUntil([&] { return !engine->isLoading(); }));
    EXPECT_TRUE(engine->errorMessage().isNull());
    EXPECT_DOUBLE_EQ(engine->duration(), 1.0);
    ASSERT_TRUE(engine->audioFile());
    EXPECT_TRUE(engine->audioFile()->pcm()->mapped);
}

// Where the cache folder has no room, a song whose header understates it grows in memory past what
// it states: the process's peak stays within the song's budget while it does, up to the refusal.
TEST_F(PracticePlaybackEngineTest, aSongGrowingInMemoryPastItsHeaderPeaksWithinTheBudget)
{
    constexpr std::size_t kBudget = std::size_t(216) << 20;
    SourceLimits limits;
    limits.songMemoryBytes = kBudget;
    const ScopedSourceLimits lowered(limits);
    // 40 minutes of mono at the graph's rate, 230 MB in 16 bits, behind a header that says one second.
    const QString path = dir.path() + "/understated.aiff";
    ASSERT_TRUE(writeAiffClaiming(path, kRate, 1, 40 * 60, 1));
    const NoRoomForDecodedSongs noRoom(path);

    ASSERT_TRUE(resetPeakMemory());
    const qint64 before = statusBytes("VmRSS");
    engine->load(path, {}, {});
    ASSERT_TRUE(waitUntil([&] { return !engine->isLoading(); }));
    EXPECT_LT(statusBytes("VmHWM") - before, qint64(kBudget) + (100 << 20));
    EXPECT_EQ(engine->errorMessage().toStdString(),
              "The audio file \u201cunderstated.aiff\u201d is too long to play from memory, and the cache "
              "folder has no room for it. Free some disk space and open it again.");
    EXPECT_FALSE(engine->audioFile());
}

TEST_F(PracticePlaybackEngineTest, onlyAChangedLoopOrBeatListRestartsPlayback)
{
    const std::vector<PracticeBeat> beats{{0.5, true}, {1.0, false}};
    engine->load(silence("s.wav", 3.0), beats, {0.25});
    engine->setLoop(TimeRange{0.0, 2.0});
    engine->play();
    render(0.3);
    engine->updateCurrentTime();
    QSignalSpy stops(engine.get(), &PracticePlayer::isPlayingChanged);
    struct Step {
        const char *what;
        std::function<void()> call;
        bool restarts;
    };
    const Step steps[] = {
        {"the same beats", [&] { engine->updateBeats(beats, {0.25}); }, false},
        {"the same loop",
         [&] {
             engine->setLoop(TimeRange{0.0, 2.0});
         },
         false},
        {"other beats",
         [&] {
             engine->updateBeats({{0.5, true}}, {0.25});
         },
         true},
        {"other count-in",
         [&] {
             engine->updateBeats({{0.5, true}}, {});
         },
         true},
        {"another loop",
         [&] {
             engine->setLoop(TimeRange{0.0, 2.5});
         },
         true},
        {"no loop", [&] { engine->setLoop(std::nullopt); }, true},
        {"no loop again", [&] { engine->setLoop(std::nullopt); }, false},
    };
    for (const Step &step : steps) {
        stops.clear();
        step.call();
        EXPECT_EQ(!stops.isEmpty(), step.restarts) << step.what;
        EXPECT_TRUE(engine->isPlaying()) << step.what;
    }
}

// A restart while playing (a seek, the click switch, a loop or beat change) readies a fresh pitch
// shifter; while that set-up runs, rendering goes on with what played, and the new start follows
// on the next frame: no gap is heard at any restart.
TEST_F(PracticePlaybackEngineTest, aRestartWhilePlayingSoundsOnWhileItsPitchShifterIsSetUp)
{
    engine->load(wavFile("tone.wav", sine(kRate, 2, 6.0, 440, 0.5f)), {{0.5, true}, {1.0, false}}, {});
    engine->setPitch(2);
    struct Restart {
        const char *what;
        std::function<void()> call;
    };
    const Restart restarts[] = {
        {"a seek", [&] { engine->seek(2.0); }},
        {"the click switch", [&] { engine->setClickEnabled(false); }},
        {"a loop",
         [&] {
             engine->setLoop(TimeRange{0.0, 5.0});
         }},
        {"other beats",
         [&] {
             engine->updateBeats({{0.25, true}}, {});
         }},
    };
    for (const Restart &restart : restarts) {
        SCOPED_TRACE(restart.what);
        engine->seek(0.5);
        engine->play();
        render(0.3);
        // The set-up renders as the render thread would meanwhile: 50 ms.
        std::vector<float> duringSetUp;
        engine->graph().timePitch().setSetUpHook([&] { duringSetUp = output->render(kRate / 20); });
        restart.call();
        engine->graph().timePitch().setSetUpHook({});
        ASSERT_FALSE(duringSetUp.empty()) << "the restart readied a pitch shifter";
        EXPECT_EQ(longestSilentRun(duringSetUp, 2), 0) << "what played sounds on during the set-up";
        std::vector<float> heard = duringSetUp;
        const std::vector<float> after = render(0.3);
        heard.insert(heard.end(), after.begin(), after.end());
        EXPECT_LT(longestSilentRun(heard, 2), kRate / 1000) << "the new start follows without a gap";
        EXPECT_TRUE(engine->isPlaying());
        engine->stop(true);
        engine->setLoop(std::nullopt);
        engine->setClickEnabled(true);
    }
}
