// Both players on an output that answers its start later, as one on a sound server does: what
// shows while it is asked, and what its answer (or a loss of the device while playing) does.
#include "AnyPlayer.h"
#include "LogCapture.h"
#include "TestAudio.h"

#include "playback/ManualOutput.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

using namespace brisola;
using namespace brisola::test;

namespace {

constexpr int kRate = 48000;
const QString kNoDevice = QStringLiteral("No audio output device is available.");

// A player of the kind asked for on a manual output, and that output.
struct Player : AnyPlayer {
    ManualOutput *output = nullptr;
};

Player makePlayer(bool stems, const QString &path)
{
    auto manual = std::make_unique<ManualOutput>(kRate);
    Player player;
    player.output = manual.get();
    static_cast<AnyPlayer &>(player) = openPlayer(stems, std::move(manual), path);
    return player;
}

struct PlaybackTransportTest : ::testing::TestWithParam<bool> {
    QTemporaryDir dir;

    Player player(double seconds)
    {
        const QString path = dir.path() + "/tone.wav";
        EXPECT_TRUE(writeWav(path, kRate, 2, sine(kRate, 2, seconds, 440, 0.5f)));
        return makePlayer(GetParam(), path);
    }
    static std::vector<float> render(Player &p, double seconds)
    {
        return renderAndDeliver(*p.output, p.graph(), seconds, kRate);
    }
};

} // namespace

// A start the output is still asked for already plays for its callers; the output's answer then
// makes heard what Play scheduled.
TEST_P(PlaybackTransportTest, aStartTheOutputAnswersLaterPlaysOnceItHasStarted)
{
    Player p = player(1.0);
    p.output->holdNextStart();
    p.play();
    EXPECT_TRUE(p.output->isStarting());
    EXPECT_TRUE(p.isPlaying());
    EXPECT_TRUE(p.errorMessage().isNull());
    p.play(); // a second press while it is asked plays on
    EXPECT_TRUE(p.isPlaying());
    EXPECT_DOUBLE_EQ(p.currentTime(), 0) << "nothing was heard yet";

    p.output->answerStart();
    EXPECT_TRUE(p.isPlaying());
    EXPECT_TRUE(p.hasTimer());
    const std::vector<float> heard = render(p, 0.5);
    EXPECT_GT(rms(heard, 2, 0, kRate / 5, kRate / 2), 0.2) << "the tone plays";
}

// A start that fails later shows as one that failed at once: stopped, with the sentence (and, for
// the practice player, its one log line). The next Play tries again and clears it.
TEST_P(PlaybackTransportTest, aStartThatFailsLaterLeavesThePlayerStoppedWithTheSentence)
{
    Player p = player(1.0);
    LogCapture log("com.brisola.mac.PracticePlayback");
    p.output->holdNextStart();
    p.play();
    p.output->failStart(kNoDevice);
    EXPECT_FALSE(p.isPlaying());
    EXPECT_FALSE(p.hasTimer());
    EXPECT_FALSE(p.output->isRunning());
    EXPECT_EQ(p.errorMessage(), kNoDevice);
    EXPECT_EQ(log.messages(),
              p.logsStartFailures ? QStringList{"Playback start failed: " + kNoDevice} : QStringList{});
    EXPECT_LT(rms(render(p, 0.2), 2, 0, 0, kRate / 5), 1e-6) << "nothing plays";

    p.play();
    EXPECT_TRUE(p.isPlaying());
    EXPECT_TRUE(p.errorMessage().isNull());
}

// The output renders ahead of its device before it has started: a song that ends meanwhile ends
// once the start is answered, instead of leaving the player playing with nothing to play.
TEST_P(PlaybackTransportTest, aSongThatEndsBeforeTheOutputAnswersEndsWhenItDoes)
{
    Player p = player(0.05);
    p.output->holdNextStart();
    p.play();
    render(p, 0.3);
    QCoreApplication::processEvents();
    EXPECT_TRUE(p.isPlaying()) << "its end waits for the answer";

    p.output->answerStart();
    EXPECT_FALSE(p.isPlaying());
    EXPECT_FALSE(p.hasTimer());
    EXPECT_DOUBLE_EQ(p.currentTime(), p.duration());
}

// A device lost while playing (the sound server went away) stops the player where it was heard,
// says so, and logs no start failure; the next Play starts again.
TEST_P(PlaybackTransportTest, aDeviceLostWhilePlayingStopsThePlayerWithTheSentence)
{
    Player p = player(2.0);
    LogCapture log("com.brisola.mac.PracticePlayback");
    p.play();
    ASSERT_TRUE(p.isPlaying());
    render(p, 0.5);
    p.output->lose(kNoDevice);
    EXPECT_FALSE(p.isPlaying());
    EXPECT_FALSE(p.hasTimer());
    EXPECT_EQ(p.errorMessage(), kNoDevice);
    EXPECT_GT(p.currentTime(), 0.3) << "the position stays where the sound was";
    EXPECT_TRUE(log.messages().isEmpty());

    p.play();
    EXPECT_TRUE(p.isPlaying());
    EXPECT_TRUE(p.errorMessage().isNull());
}

// A Play pressed while a long song is still being decoded is a Play too: it shows as playing, and a
// second press cancels it, so that nothing plays once the song is there.
TEST_P(PlaybackTransportTest, aPlayWaitingForTheDecodingShowsAsPlayingAndASecondPressCancelsIt)
{
    const QString path = dir.path() + "/long.wav";
    const double seconds =
        std::max(PracticePlaybackEngine::kDecodeAtOnceSeconds, StemsPlaybackEngine::kDecodeAtOnceSeconds) + 2;
    ASSERT_TRUE(writeWav(path, kRate, 1, sine(kRate, 1, seconds, 440, 0.5f)));
    for (const bool secondPress : {false, true}) {
        SCOPED_TRACE(secondPress ? "pressed twice" : "pressed once");
        Player p = makePlayer(GetParam(), path);
        ASSERT_TRUE(p.isLoading());
        p.play();
        EXPECT_TRUE(p.isPlaying()) << "the Play waits for the decoding";
        if (secondPress) {
            p.pause();
            EXPECT_FALSE(p.isPlaying());
        }
        ASSERT_TRUE(waitUntil([&] { return !p.isLoading(); }));
        EXPECT_EQ(p.isPlaying(), !secondPress);
        EXPECT_EQ(p.hasTimer(), !secondPress);
        const std::vector<float> heard = render(p, 0.5);
        if (secondPress)
            EXPECT_LT(rms(heard, 2, 0, 0, kRate / 2), 1e-6) << "nothing plays";
        else
            EXPECT_GT(rms(heard, 2, 0, kRate / 5, kRate / 2), 0.2) << "the tone plays";
    }
}

INSTANTIATE_TEST_SUITE_P(BothPlayers, PlaybackTransportTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "stems" : "practice"; });

namespace {

// What a row's song holds: a 440 Hz tone for a second, then 880 Hz for a second; or two seconds
// of silence with a beat every quarter second, so that only the clicks are heard.
enum class Song { twoTones, silentBeats };
enum class Heard { firstTone, secondTone, clicks, nothing };

const std::vector<PracticeBeat> kBeats = [] {
    std::vector<PracticeBeat> beats;
    for (int i = 0; i < 8; ++i)
        beats.push_back({0.25 * i, i % 4 == 0});
    return beats;
}();

// One player of either kind, loaded with a row's song, on a manual output.
struct Subject {
    std::shared_ptr<PracticePlaybackEngine> practice;
    std::shared_ptr<StemsPlaybackEngine> stems;
    ManualOutput *output = nullptr;

    void play() { practice ? practice->play() : stems->play(); }
    void pause() { practice ? practice->pause() : stems->pause(); }
    void seek(double at) { practice ? practice->seek(at) : stems->seek(at); }
    void setClickEnabled(bool on) { practice ? practice->setClickEnabled(on) : stems->setClickEnabled(on); }
    bool isPlaying() const { return practice ? practice->isPlaying() : stems->isPlaying(); }
    bool hasTimer() const { return practice ? practice->hasTimer() : stems->hasTimer(); }
    AudioGraph &graph() { return practice ? practice->graph() : stems->graph(); }
};

Subject loadSubject(bool stems, Song song, const QString &folder)
{
    const QString path = folder + "/song.wav";
    std::vector<float> samples;
    if (song == Song::twoTones) {
        samples = sine(kRate, 2, 1.0, 440, 0.5f);
        const std::vector<float> second = sine(kRate, 2, 1.0, 880, 0.5f);
        samples.insert(samples.end(), second.begin(), second.end());
    } else {
        samples.assign(std::size_t(2 * kRate) * 2, 0.0f);
    }
    EXPECT_TRUE(writeWav(path, kRate, 2, samples));
    auto manual = std::make_unique<ManualOutput>(kRate);
    Subject subject;
    subject.output = manual.get();
    const bool beats = song == Song::silentBeats;
    if (!stems) {
        subject.practice = std::make_shared<PracticePlaybackEngine>(std::move(manual));
        subject.practice->load(path, beats ? kBeats : std::vector<PracticeBeat>{}, {});
        return subject;
    }
    std::optional<QUrl> tempo;
    if (beats) {
        QString json = QStringLiteral("{\"beats\":[");
        for (std::size_t i = 0; i < kBeats.size(); ++i)
            json += QStringLiteral("%1{\"t\":%2}").arg(i ? "," : "").arg(kBeats[i].time);
        json += QStringLiteral("],\"downbeats\":[{\"t\":0},{\"t\":1}]}");
        QFile file(folder + "/tempo.json");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(json.toUtf8()) > 0);
        tempo = QUrl::fromLocalFile(file.fileName());
    }
    subject.stems = std::make_shared<StemsPlaybackEngine>(std::move(manual));
    subject.stems->load({ProjectStem{QStringLiteral("vocals"), QUrl::fromLocalFile(path)}}, std::nullopt,
                        tempo);
    return subject;
}

struct WhileAsked {
    const char *name;
    bool stems;
    Song song;
    std::function<void(Subject &)> before; // before Play
    std::function<void(Subject &)> action; // after Play, before the output answers
    double from, to;                       // the stretch heard after the answer, in seconds
    Heard heard;
    bool playing = true; // Pause stops it; everything else plays on, silent or not
};

void PrintTo(const WhileAsked &row, std::ostream *out)
{
    *out << row.name;
}

void nothing(Subject &) {}

const WhileAsked kWhileAsked[] = {
    {"practiceSeek", false, Song::twoTones, nothing, [](Subject &s) { s.seek(1.3); }, 0.2, 0.45,
     Heard::secondTone},
    {"stemsSeek", true, Song::twoTones, nothing, [](Subject &s) { s.seek(1.3); }, 0.2, 0.45,
     Heard::secondTone},
    {"practiceClickOff", false, Song::silentBeats, nothing, [](Subject &s) { s.setClickEnabled(false); }, 0,
     1.0, Heard::nothing},
    {"practiceClickOn", false, Song::silentBeats, [](Subject &s) { s.setClickEnabled(false); },
     [](Subject &s) { s.setClickEnabled(true); }, 0, 1.0, Heard::clicks},
    {"stemsClickOff", true, Song::silentBeats, [](Subject &s) { s.setClickEnabled(true); },
     [](Subject &s) { s.setClickEnabled(false); }, 0, 1.0, Heard::nothing},
    {"stemsClickOn", true, Song::silentBeats, nothing, [](Subject &s) { s.setClickEnabled(true); }, 0, 1.0,
     Heard::clicks},
    {"practiceNewBeats", false, Song::silentBeats, [](Subject &s) { s.practice->updateBeats({}, {}); },
     [](Subject &s) { s.practice->updateBeats(kBeats, {}); }, 0, 1.0, Heard::clicks},
    // Without the loop the second tone would be heard from 1 s on.
    {"practiceLoop", false, Song::twoTones, nothing,
     [](Subject &s) {
         s.practice->setLoop(TimeRange{0, 0.5});
     },
     1.1, 1.4, Heard::firstTone},
    {"practicePause", false, Song::twoTones, nothing, [](Subject &s) { s.pause(); }, 0, 0.4, Heard::nothing,
     false},
    {"stemsPause", true, Song::twoTones, nothing, [](Subject &s) { s.pause(); }, 0, 0.4, Heard::nothing,
     false},
};

struct ActionWhileTheOutputIsAsked : ::testing::TestWithParam<WhileAsked> {};

} // namespace

// What the user does between Play and the output's answer (a scrub, the click switch, a loop, an
// edit's new beats, Pause) acts on the start as on one that sounds.
TEST_P(ActionWhileTheOutputIsAsked, actsOnTheStartThatIsHeardOnceTheOutputAnswers)
{
    const WhileAsked &row = GetParam();
    QTemporaryDir dir;
    Subject s = loadSubject(row.stems, row.song, dir.path());
    row.before(s);
    s.output->holdNextStart();
    s.play();
    ASSERT_TRUE(s.output->isStarting());
    row.action(s);
    const bool plays = row.playing;
    EXPECT_EQ(s.isPlaying(), plays);

    s.output->answerStart();
    EXPECT_EQ(s.isPlaying(), plays);
    EXPECT_EQ(s.hasTimer(), plays);
    const std::vector<float> heard = renderAndDeliver(*s.output, s.graph(), row.to, kRate);
    const auto from = int64_t(row.from * kRate), to = int64_t(row.to * kRate);
    float loudest = 0;
    for (int64_t i = from; i < to; ++i)
        loudest = std::max(loudest, std::abs(heard[std::size_t(2 * i)]));
    switch (row.heard) {
    case Heard::firstTone:
    case Heard::secondTone: {
        const double expected = row.heard == Heard::firstTone ? 440 : 880;
        EXPECT_GT(rms(heard, 2, 0, from, to), 0.2);
        EXPECT_NEAR(dominantFrequency(heard, 2, 0, from, int(to - from), kRate), expected, 20);
        break;
    }
    case Heard::clicks:
        EXPECT_GT(loudest, 0.2f) << "clicks are heard";
        break;
    case Heard::nothing:
        EXPECT_LT(loudest, 1e-4f) << "nothing is heard";
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(BothPlayers, ActionWhileTheOutputIsAsked, ::testing::ValuesIn(kWhileAsked),
                         [](const auto &info) { return std::string(info.param.name); });
