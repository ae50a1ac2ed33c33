#include "library/AudioDurationProbe.h"

#include "LibraryTestSupport.h"
#include "TestHome.h"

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
    const quint32 dataBytes = static_cast<quint32>(frames) * 2;
    QByteArray bytes;
    const auto u32 = [&](quint32 v) {
        bytes.append(reinterpret_cast<const char *>(&(v = qToLittleEndian(v))), 4);
    };
    const auto u16 = [&](quint16 v) {
        bytes.append(reinterpret_cast<const char *>(&(v = qToLittleEndian(v))), 2);
    };
    bytes += "RIFF";
    u32(36 + dataBytes);
    bytes += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<quint32>(sampleRate));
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
    writeFile(song, wav(8000, 8000 * 3 / 2));
    const QString empty = home.path() + QStringLiteral("/empty.wav");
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
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);

    TaskOutcome<std::optional<double>> measured =
        runTask(AudioDurationProbe::measure(QFile::decodeName(pipe)), 3000);
    // Should a reader be stuck in the pipe, give it an end of file so the test ends either way.
    const int writer = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        ::close(writer);
    ASSERT_TRUE(measured.finished);
    EXPECT_FALSE(measured.value && *measured.value);
}
