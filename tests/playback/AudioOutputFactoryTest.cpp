// A program of its own: the process's sound server is an address where nothing listens.
#include "TestAudio.h"

#include "playback/AudioOutputFactory.h"
#include "playback/ManualOutput.h"
#include "playback/NullOutput.h"
#include "playback/PracticePlaybackEngine.h"
#include "playback/PulseAudioOutput.h"
#include "playback/StemsPlaybackEngine.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace brisola;
using namespace brisola::test;

namespace {

// Points the sound server's client at a socket nothing listens on, before anything asks for sound.
class NoSoundServer : public ::testing::Environment {
public:
    // PULSE_SERVER overrides where the PulseAudio client connects; it is set in SetUp, so it is in
    // place before any test makes an output.
    void SetUp() override { qputenv("PULSE_SERVER", ("unix:" + m_dir.path() + "/none").toUtf8()); }
    void TearDown() override { qunsetenv("PULSE_SERVER"); }

private:
    // The directory lives as long as the environment, so the socket path inside it stays unbound
    // for the whole run.
    QTemporaryDir m_dir;
};
const auto *const kNoSoundServer = ::testing::AddGlobalTestEnvironment(new NoSoundServer);

// What the players log under our own categories, with its level.
struct ProductLog {
    // One captured message; the defaulted == lets whole vectors of lines be compared, and PrintTo
    // makes gtest print a mismatch readably.
    struct Line {
        QtMsgType type;
        QByteArray category;
        QString text;
        bool operator==(const Line &) const = default;
        friend void PrintTo(const Line &line, std::ostream *out)
        {
            *out << "level " << line.type << ' ' << line.category.toStdString() << ": "
                 << line.text.toStdString();
        }
    };

    // The previous handler is kept so it can be restored and messages outside our categories can
    // be forwarded to it. `current` is static because a Qt message handler is a plain function
    // with no context, so only one ProductLog may exist at a time.
    ProductLog() : previous(qInstallMessageHandler(&ProductLog::handle)) { current = this; }
    ~ProductLog()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
    }
    ProductLog(const ProductLog &) = delete;
    ProductLog &operator=(const ProductLog &) = delete;

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        // A message without a category gets an empty one, which never matches the prefix and so is
        // forwarded.
        const QByteArray category = context.category ? context.category : "";
        if (current && category.startsWith("com.brisola.mac."))
            current->lines.push_back({type, category, text});
        else if (current && current->previous)
            current->previous(type, context, text);
    }

    std::vector<Line> lines;
    QtMessageHandler previous;
    static inline ProductLog *current = nullptr;
};

} // namespace

TEST(AudioOutputFactory, makesTheOutputOfItsKind)
{
    using Kind = AudioOutputFactory::Kind;
    enum class Made { SoundCard, Silent, Manual };
    struct Case {
        Kind kind;
        Made made;
    };
    // The sound card's output also where the system has no sound server: its start says so.
    const Case cases[] = {
        {Kind::SoundCard, Made::SoundCard},
        {Kind::Silent, Made::Silent},
        {Kind::Manual, Made::Manual},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.kind));
        AudioOutputFactory factory(c.kind);
        const std::unique_ptr<AudioOutput> output = factory.makeOutput();
        ASSERT_TRUE(output);
        // Of the three casts exactly one succeeds, the one matching the case, so a wrong type or a
        // shared base fails two checks.
        EXPECT_EQ(dynamic_cast<PulseAudioOutput *>(output.get()) != nullptr, c.made == Made::SoundCard);
        EXPECT_EQ(dynamic_cast<NullOutput *>(output.get()) != nullptr, c.made == Made::Silent);
        EXPECT_EQ(dynamic_cast<ManualOutput *>(output.get()) != nullptr, c.made == Made::Manual);
        // The factory remembers only a Manual output it made; for the other kinds it reports null.
        EXPECT_EQ(factory.lastManualOutput(), c.made == Made::Manual ? output.get() : nullptr);
        // Making an output does not start it; only a Play does.
        EXPECT_FALSE(output->isRunning());
    }
}

// With no sound server there is no output device: a start fails, the players stay stopped with the
// cursor where it was, and each says why where a screen shows a player's errors. Every Play tries
// again.
TEST(AudioOutputFactory, playersWithoutASoundDeviceStayStoppedAndSayWhy)
{
    const QString sentence = QStringLiteral("No audio output device is available.");
    QTemporaryDir dir;
    const QString path = dir.path() + "/tone.wav";
    ASSERT_TRUE(writeWav(path, 48000, 2, sine(48000, 2, 0.5, 440, 0.5f)));
    AudioOutputFactory factory(AudioOutputFactory::Kind::SoundCard);
    ProductLog log;

    PracticePlaybackEngine practice(factory.makeOutput());
    practice.load(path, {{0.0, true}}, {});
    // Seeking away from zero shows that a failed start leaves the cursor where it was and does not
    // reset it.
    practice.seek(0.2);
    QSignalSpy practiceError(&practice, &PracticePlayer::errorMessageChanged);
    QSignalSpy practicePlaying(&practice, &PracticePlayer::isPlayingChanged);
    // Each failed start is expected to write this critical line under the practice player's
    // category.
    const ProductLog::Line failure{QtCriticalMsg, "com.brisola.mac.PracticePlayback",
                                   "Playback start failed: " + sentence};
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        practice.play();
        EXPECT_TRUE(waitUntil([&] { return !practice.output().isStarting(); })) << "the start is answered";
        EXPECT_FALSE(practice.isPlaying());
        EXPECT_FALSE(practice.hasTimer());
        EXPECT_FALSE(practice.audioPlayer()->isPlaying());
        EXPECT_FALSE(practice.clickPlayer()->isPlaying());
        EXPECT_FALSE(practice.output().isRunning());
        EXPECT_EQ(practice.errorMessage(), sentence);
        // The log gains exactly one line per Play: one after the first attempt, two identical
        // lines after the second.
        EXPECT_EQ(log.lines, std::vector<ProductLog::Line>(std::size_t(attempt), failure))
            << "one line a start";
    }
    // The message is the same both times, so it changes only once and the second failure emits
    // nothing.
    EXPECT_EQ(practiceError.count(), 1);
    // Each Play turns playing on and its failed start turns it off again: 2 changes per attempt ×
    // 2 attempts = 4.
    EXPECT_EQ(practicePlaying.count(), 4) << "playing from each Play until its start failed";
    EXPECT_DOUBLE_EQ(practice.currentTime(), 0.2);

    StemsPlaybackEngine stems(factory.makeOutput());
    stems.load({ProjectStem{QStringLiteral("vocals"), QUrl::fromLocalFile(path)}}, std::nullopt,
               std::nullopt);
    ASSERT_TRUE(stems.errorMessage().isNull());
    QSignalSpy stemsPlaying(&stems, &StemsPlaybackEngine::isPlayingChanged);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        // Clearing the message first means the text checked below can only come from this
        // attempt's start.
        stems.setErrorMessage({}); // so that each start's own text shows
        stems.play();
        EXPECT_TRUE(waitUntil([&] { return !stems.output().isStarting(); })) << "the start is answered";
        EXPECT_FALSE(stems.isPlaying());
        EXPECT_FALSE(stems.hasTimer());
        EXPECT_FALSE(stems.player(QStringLiteral("vocals"))->isPlaying());
        EXPECT_FALSE(stems.output().isRunning());
        EXPECT_EQ(stems.errorMessage(), sentence);
    }
    EXPECT_EQ(stemsPlaying.count(), 4) << "playing from each Play until its start failed";
    // The stems player was never sought, so its cursor stays at 0.
    EXPECT_DOUBLE_EQ(stems.currentTime(), 0);
    // Still two lines, both from the practice player, so the stems player's failures add none.
    EXPECT_EQ(log.lines.size(), 2u) << "the stems player logs nothing";
}

// A screen drives its player only through the seam and binds its properties by name.
TEST(PracticePlayer, aPlaybackEngineOnAManualOutputPlaysThroughTheSeam)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/tone.wav";
    ASSERT_TRUE(writeWav(path, 48000, 2, sine(48000, 2, 0.5, 440, 0.5f)));
    AudioOutputFactory factory(AudioOutputFactory::Kind::Manual);
    // The player is held as the PracticePlayer interface, so the test reaches it only the way a
    // screen would.
    std::unique_ptr<PracticePlayer> player = std::make_unique<PracticePlaybackEngine>(factory.makeOutput());
    ManualOutput *output = factory.lastManualOutput();
    ASSERT_TRUE(output);
    // Rendering needs the engine's graph, which only the concrete type exposes.
    auto &graph = static_cast<PracticePlaybackEngine &>(*player).graph();

    QSignalSpy playing(player.get(), &PracticePlayer::isPlayingChanged);
    QSignalSpy duration(player.get(), &PracticePlayer::durationChanged);
    QSignalSpy pitch(player.get(), &PracticePlayer::pitchChanged);
    QSignalSpy click(player.get(), &PracticePlayer::clickEnabledChanged);

    // setProperty by name returns true only for a declared, writable property, so this also checks
    // that the names a screen binds exist.
    EXPECT_TRUE(player->setProperty("pitch", 3.0f));
    EXPECT_TRUE(player->setProperty("clickEnabled", false));
    EXPECT_EQ(player->pitch(), 3.0f);
    EXPECT_FALSE(player->clickEnabled());
    EXPECT_EQ(pitch.count(), 1);
    EXPECT_EQ(click.count(), 1);

    player->load(path, {{0.0, true}}, {});
    EXPECT_EQ(duration.count(), 1);
    EXPECT_DOUBLE_EQ(player->property("duration").toDouble(), 0.5);
    EXPECT_FALSE(player->property("isLoading").toBool());
    // invokeMethod finds `play` by name only if it is a slot or invokable, as a screen needs it to
    // be.
    ASSERT_TRUE(QMetaObject::invokeMethod(player.get(), "play"));
    EXPECT_TRUE(player->property("isPlaying").toBool());

    // One second is rendered for a 0.5-second tone, so the player reaches the end of its audio and
    // stops on its own.
    const auto heard = renderAndDeliver(*output, graph, 1.0, 48000);
    EXPECT_GT(rms(heard, 2, 0, 4800, 19200), 0.2);
    EXPECT_FALSE(player->isPlaying());
    // Playing turned on at Play and off at the end of the tone: two changes.
    EXPECT_EQ(playing.count(), 2);
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.5);
    EXPECT_TRUE(player->property("errorMessage").toString().isNull());
}
