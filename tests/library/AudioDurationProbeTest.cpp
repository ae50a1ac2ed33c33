/*
 * Tests AudioDurationProbe's direct probe and its background measure and measureWith forms against
 * files built on the fly in a TestHome. The inputs are real WAV files made by wav(), an empty one,
 * text and listings named like audio, and a named pipe. Each case expects a length only for real
 * audio, and an empty result rather than a hang for anything else. Background results come back
 * through TaskOutcome, whose finished flag is asserted before its value is read.
 */
#include "library/AudioDurationProbe.h"

#include "LibraryTestSupport.h"
#include "TestHome.h"

#include <QSemaphore>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace brisola;
using namespace brisola::test;

namespace {

// A 16-bit mono PCM WAV file of the given length, silent.
QByteArray wav(int sampleRate, int frames)
{
    // Two bytes per frame for 16-bit mono, so wav(8000, 12000) carries 24000 data bytes and lasts
    // 1.5 s.
    const quint32 dataBytes = static_cast<quint32>(frames) * 2;
    QByteArray bytes;
    const auto u32 = [&](quint32 v) {
        // Converts v in place to little-endian, as RIFF requires, then appends its four bytes.
        bytes.append(reinterpret_cast<const char *>(&(v = qToLittleEndian(v))), 4);
    };
    const auto u16 = [&](quint16 v) {
        bytes.append(reinterpret_cast<const char *>(&(v = qToLittleEndian(v))), 2);
    };
    bytes += "RIFF";
    // The RIFF size counts everything after this field: the 4-byte "WAVE" tag, the 24-byte fmt
    // chunk and the 8-byte data header make 36, plus the samples.
    u32(36 + dataBytes);
    bytes += "WAVEfmt ";
    u32(16);
    // Format 1 is uncompressed PCM, followed by a channel count of one.
    u16(1);
    u16(1);
    u32(static_cast<quint32>(sampleRate));
    // Byte rate and block align follow from mono 16-bit samples at two bytes a frame.
    u32(static_cast<quint32>(sampleRate) * 2);
    u16(2);
    u16(16);
    bytes += "data";
    u32(dataBytes);
    bytes += QByteArray(static_cast<qsizetype>(dataBytes), '\0');
    return bytes;
}

} // namespace

TEST(AudioDurationProbe, readsTheLengthFromTheHeadersAndRefusesWhatIsNoAudio)
{
    TestHome home;
    const QString song = home.path() + QStringLiteral("/song.wav");
    // 8000 * 3 / 2 = 12000 frames at 8000 Hz, hence the 1.5 s expected below.
    writeFile(song, wav(8000, 8000 * 3 / 2));
    const QString empty = home.path() + QStringLiteral("/empty.wav");
    // A valid header with no frames; the check below needs an empty optional here, not a length of
    // 0.
    writeFile(empty, wav(8000, 0));
    const QString text = home.path() + QStringLiteral("/text.mp3");
    writeFile(text, "not audio at all");

    const std::optional<double> seconds = AudioDurationProbe::probe(song);
    ASSERT_TRUE(seconds);
    EXPECT_NEAR(*seconds, 1.5, 1e-3);
    EXPECT_FALSE(AudioDurationProbe::probe(empty));
    EXPECT_FALSE(AudioDurationProbe::probe(text));
    EXPECT_FALSE(AudioDurationProbe::probe(home.path() + QStringLiteral("/missing.wav")));

    // The background form gives the same answer.
    TaskOutcome<std::optional<double>> measured = runTask(AudioDurationProbe::measure(song));
    ASSERT_TRUE(measured.finished);
    ASSERT_TRUE(measured.value && *measured.value);
    EXPECT_NEAR(**measured.value, 1.5, 1e-3);
}

TEST(AudioDurationProbe, aPipeNamedLikeAudioGivesNoLengthInsteadOfWaitingForAWriter)
{
    TestHome home;
    const QByteArray pipe = QFile::encodeName(home.path() + QStringLiteral("/pipe.wav"));
    // A FIFO opened for reading blocks until a writer appears, which is the hang this test guards
    // against.
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);

    TaskOutcome<std::optional<double>> measured =
        runTask(AudioDurationProbe::measure(QFile::decodeName(pipe)), 3000);
    // Should a reader be stuck in the pipe, give it an end of file so the test ends either way.
    const int writer = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
    // With O_NONBLOCK the open fails when no reader holds the pipe. A descriptor therefore appears
    // only when a reader is waiting, and closing it hands that reader end of file.
    if (writer >= 0)
        ::close(writer);
    ASSERT_TRUE(measured.finished);
    // Passes when the value is missing or holds no length.
    EXPECT_FALSE(measured.value && *measured.value);
}

TEST(AudioDurationProbe, aListOfOtherFilesNamedLikeAudioIsNotFollowed)
{
    TestHome home;
    const QString song = home.path() + QStringLiteral("/song.wav");
    writeFile(song, wav(8000, 8000 * 2));
    const QByteArray pipe = QFile::encodeName(home.path() + QStringLiteral("/pipe.wav"));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    struct Case {
        const char *what;
        QByteArray listing;
    };
    // Two concat lists and one HLS playlist, each naming another file a media tool could follow.
    // Following the pipe would block a reader.
    const Case cases[] = {
        {"a concat list naming a real song", "ffconcat version 1.0\nfile 'song.wav'\n"},
        {"a concat list naming a pipe", "ffconcat version 1.0\nfile 'pipe.wav'\n"},
        {"a playlist naming a real song",
         "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nsong.wav\n#EXT-X-ENDLIST\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // One list path, rewritten for each case.
        const QString list = home.path() + QStringLiteral("/list.mp3");
        writeFile(list, c.listing);
        TaskOutcome<std::optional<double>> measured = runTask(AudioDurationProbe::measure(list));
        // Should a reader be stuck in the pipe, give it an end of file so the test ends either way.
        const int writer = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        ASSERT_TRUE(measured.finished);
        EXPECT_FALSE(measured.value && *measured.value);
    }
    // The song itself still measures.
    EXPECT_TRUE(AudioDurationProbe::probe(song));
}

TEST(AudioDurationProbe, theMeasurementEndsWithNoLengthOnceTheTimeLimitHasPassed)
{
    QSemaphore release;
    // Blocks until the test releases the semaphore, so it is still running when the 50 ms limit
    // passes.
    const auto stuckProbe = [&release](QString) -> std::optional<double> {
        release.acquire();
        return 60.0;
    };
    TaskOutcome<std::optional<double>> measured = runTask(AudioDurationProbe::measureWith(
        stuckProbe, QStringLiteral("any.mp3"), std::chrono::milliseconds(50)));
    // The task finished while the probe was still blocked, so the probe runs apart from this
    // thread. Releasing it lets the probe return before the semaphore goes out of scope.
    release.release();
    ASSERT_TRUE(measured.finished);
    ASSERT_TRUE(measured.value);
    // Present but empty: the measurement finished and answered no length, although the probe would
    // have said 60.
    EXPECT_EQ(*measured.value, std::nullopt);

    // A probe that answers in time gives its answer.
    TaskOutcome<std::optional<double>> answered =
        runTask(AudioDurationProbe::measureWith([](QString) -> std::optional<double> { return 2.5; },
                                                QStringLiteral("any.mp3"), std::chrono::seconds(5)));
    // The value is the probe's own 2.5, so the time limit does not discard an answer that arrives
    // in time.
    ASSERT_TRUE(answered.finished && answered.value);
    EXPECT_EQ(*answered.value, 2.5);
}
