/*
 * Drives StemsPlaybackEngine over a ManualOutput that renders only when a test asks, so loading,
 * lanes, gains, clamping, timing and the sound itself can be checked sample by sample. The fixture
 * writes WAV files and tempo JSON into a temporary folder. It reads back each lane's player gain
 * and the rendered interleaved stereo. Most tests load, change settings, then play and render.
 * Onsets are expected kStartFrames plus the time-pitch node's latency after play(). Tests of
 * background loading or of a NullOutput poll with waitUntil instead of rendering.
 */
#include "ProcessMemory.h"
#include "TestAudio.h"

#include "TestLoop.h"

#include "core/SourceLimits.h"
#include "playback/ManualOutput.h"
#include "playback/MetronomeClick.h"
#include "playback/NullOutput.h"
#include "playback/StemsPlaybackEngine.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace brisola;
using namespace brisola::test;

namespace {

constexpr int kRate = 48000;
// The start delay in whole frames at 48 kHz; sound begins this many frames after play(), plus the
// time-pitch node's latency, as the timing tests assume.
constexpr int64_t kStartFrames = int64_t(StemsPlaybackEngine::kStartDelay * kRate);
using Kind = StemsTrack::Kind;

// Each test gets a fresh engine over a ManualOutput, so nothing is rendered until the test asks
// for it.
struct StemsPlaybackEngineTest : ::testing::Test {
    QTemporaryDir dir;
    ManualOutput *output = nullptr;
    std::unique_ptr<StemsPlaybackEngine> engine;

    void SetUp() override
    {
        auto manual = std::make_unique<ManualOutput>(kRate);
        // The raw pointer is taken before the move hands ownership to the engine, and it stays
        // valid as long as engine lives.
        output = manual.get();
        engine = std::make_unique<StemsPlaybackEngine>(std::move(manual));
    }

    // Samples are interleaved when channels is 2; rate defaults to the graph's, and any other rate
    // makes the engine resample.
    QUrl wav(const QString &name, const std::vector<float> &samples, int channels = 1, int rate = kRate)
    {
        const QString path = dir.path() + "/" + name;
        EXPECT_TRUE(writeWav(path, rate, channels, samples));
        return QUrl::fromLocalFile(path);
    }
    QUrl tone(const QString &name, double seconds, double frequency = 440, float amplitude = 0.5f)
    {
        return wav(name, sine(kRate, 1, seconds, frequency, amplitude));
    }
    QUrl silence(const QString &name, double seconds)
    {
        return wav(name, std::vector<float>(std::size_t(seconds * kRate), 0.0f));
    }
    QUrl tempoFile(const QByteArray &json)
    {
        // Every call writes the same name, so a later tempo file replaces an earlier one; the
        // QFile closes as it leaves scope, before the URL is used.
        const QString path = dir.path() + "/Song Metro.json";
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
        return QUrl::fromLocalFile(path);
    }
    // Beats every `spacing` seconds from `first`, every fourth a downbeat.
    QUrl beatGrid(double first, double spacing, int count)
    {
        // Worked: beatGrid(0.5, 0.5, 4) gives beats at 0.5, 1.0, 1.5 and 2.0 with one downbeat at
        // 0.5, which the reader turns into downbeat index 0.
        QByteArray beats, downbeats;
        for (int i = 0; i < count; ++i) {
            // Seventeen significant digits keep each time exactly as computed.
            const QByteArray t = "{\"t\":" + QByteArray::number(first + i * spacing, 'g', 17) + "}";
            beats += (i ? "," : "") + t;
            if (i % 4 == 0)
                downbeats += (downbeats.isEmpty() ? "" : ",") + t;
        }
        return tempoFile("{\"beats\":[" + beats + "],\"downbeats\":[" + downbeats + "]}");
    }

    std::vector<float> render(double seconds)
    {
        // Returns interleaved stereo, with left samples at even indexes and right samples at odd
        // ones.
        return renderAndDeliver(*output, engine->graph(), seconds, kRate);
    }

    // The node's latency in seconds, rounded to frames; render tests add it to kStartFrames to
    // find where sound begins.
    int64_t latencyFrames() { return std::lround(engine->graph().timePitch().latency() * kRate); }

    std::vector<float> gains()
    {
        std::vector<float> result;
        for (const auto &track : engine->tracks()) {
            // The metronome lane has no player under its id, so its gain is read from
            // clickPlayer(). A -1 marks a lane with no player and fails any comparison with real
            // gains.
            PlayerNode *node = track.kind == Kind::click ? engine->clickPlayer() : engine->player(track.id);
            result.push_back(node ? node->volume() : -1.0f);
        }
        return result;
    }
};

struct TrackSummary {
    QString id;
    QString label;
    Kind kind;
    float volume;
    bool isMuted;
    // The defaulted comparison checks every field exactly, volume as a float included; the stream
    // operator prints lanes in gtest failures.
    bool operator==(const TrackSummary &) const = default;
    friend std::ostream &operator<<(std::ostream &os, const TrackSummary &t)
    {
        return os << t.id.toStdString() << "/" << t.label.toStdString() << "/" << int(t.kind) << "/"
                  << t.volume << (t.isMuted ? "/muted" : "");
    }
};

std::vector<TrackSummary> summary(const std::vector<StemsTrack> &tracks)
{
    std::vector<TrackSummary> result;
    for (const auto &t : tracks)
        result.push_back({t.id, t.label, t.kind, t.volume, t.isMuted});
    return result;
}

} // namespace

TEST(StemsPlaybackEngineLabels, knownStemsHaveTheirLabelsAndOthersAreCapitalised)
{
    struct Case {
        const char *name;
        const char *label;
    };
    // Only exact lowercase names are known. Vocals with a capital is capitalised word by word like
    // any other name, the letters after each first one are lowered, and runs of spaces stay as
    // they are.
    for (const Case c :
         {Case{"vocals", "Voice"}, Case{"drums", "Drums"}, Case{"bass", "Bass"}, Case{"other", "Other"},
          Case{"piano", "Piano"}, Case{"Vocals", "Vocals"}, Case{"lead GUITAR", "Lead Guitar"},
          Case{"  brass  section", "  Brass  Section"}, Case{"", ""}})
        EXPECT_EQ(StemsPlaybackEngine::stemLabel(c.name), c.label) << c.name;
}

TEST_F(StemsPlaybackEngineTest, loadBuildsTheLanesStemsThenMixThenMetronome)
{
    std::vector<ProjectStem> stems;
    for (const char *name : {"vocals", "drums", "bass", "other", "piano"})
        stems.push_back({name, silence(QString(name) + ".wav", 0.5)});
    QSignalSpy published(engine.get(), &StemsPlaybackEngine::tracksChanged);
    engine->load(stems, tone("mix.wav", 1.5), beatGrid(0.5, 0.5, 4));
    // Stems keep the order given, then comes the mix, then the metronome. The mix starts muted
    // because stems were asked for, and the metronome starts at 0.75 but disabled.
    const std::vector<TrackSummary> expected = {
        {"vocals", "Voice", Kind::stem, 1, false},        {"drums", "Drums", Kind::stem, 1, false},
        {"bass", "Bass", Kind::stem, 1, false},           {"other", "Other", Kind::stem, 1, false},
        {"piano", "Piano", Kind::stem, 1, false},         {"mix", "Original Mix", Kind::mix, 1, true},
        {"click", "Metronome", Kind::click, 0.75f, true},
    };
    EXPECT_EQ(summary(engine->tracks()), expected);
    EXPECT_EQ(published.count(), 1) << "the track list is published once";
    EXPECT_DOUBLE_EQ(engine->duration(), 1.5) << "the longest file";
    EXPECT_FALSE(engine->clickEnabled());
    EXPECT_EQ(engine->beatTimes(), (std::vector<double>{0.5, 1.0, 1.5, 2.0}));
    EXPECT_EQ(engine->downbeatTimes(), (std::set<int>{0}));
    // A muted mix and a disabled metronome both give gain 0, while their lanes keep their set
    // volumes.
    EXPECT_EQ(gains(), (std::vector<float>{1, 1, 1, 1, 1, 0, 0}));
    EXPECT_TRUE(engine->errorMessage().isNull());
}

TEST_F(StemsPlaybackEngineTest, theMixIsMutedWheneverStemsWereAskedFor)
{
    const QUrl mix = tone("mix.wav", 1.0);
    const QUrl missing1 = QUrl::fromLocalFile(dir.path() + "/vocals.wav");
    const QUrl missing2 = QUrl::fromLocalFile(dir.path() + "/drums.wav");

    engine->load({}, mix, std::nullopt);
    EXPECT_EQ(summary(engine->tracks()),
              (std::vector<TrackSummary>{{"mix", "Original Mix", Kind::mix, 1, false}}));

    // Both stems are missing, yet asking for them still mutes the mix; the message keeps only the
    // later failure.
    engine->load({{"vocals", missing1}, {"drums", missing2}}, mix, std::nullopt);
    EXPECT_EQ(summary(engine->tracks()),
              (std::vector<TrackSummary>{{"mix", "Original Mix", Kind::mix, 1, true}}))
        << "muted although no stem opened";
    EXPECT_EQ(engine->errorMessage(), "The audio file \u201cdrums.wav\u201d does not exist.")
        << "the last failure";

    // With no stem lane loaded, the reset leaves the mix unmuted.
    engine->resetMix();
    EXPECT_FALSE(engine->tracks().front().isMuted) << "no stem track exists";
    engine->load({}, mix, std::nullopt);
    EXPECT_FALSE(engine->errorMessage().isNull()) << "the engine never clears its message";
}

TEST_F(StemsPlaybackEngineTest, aStemLongerThanThePlayersPlayIsRefusedAtOnceAndTheOthersLoad)
{
    const QString tenHours = dir.path() + "/drums.wav";
    // The file claims ten hours at 8 kHz. It is refused while the load is still on the calling
    // thread, and the other tracks load with it.
    ASSERT_TRUE(writeWavClaiming(tenHours, 8000, 10 * 3600));
    engine->load({{"vocals", tone("vocals.wav", 1.0)}, {"drums", QUrl::fromLocalFile(tenHours)}},
                 tone("mix.wav", 1.0), std::nullopt);
    EXPECT_FALSE(engine->isLoading());
    EXPECT_EQ(summary(engine->tracks()),
              (std::vector<TrackSummary>{{"vocals", "Voice", Kind::stem, 1, false},
                                         {"mix", "Original Mix", Kind::mix, 1, true}}));
    EXPECT_EQ(engine->errorMessage().toStdString(),
              "The audio file \u201cdrums.wav\u201d is longer than Brisola plays (2 hours).");
    // The duration comes from the tracks that opened, here the one-second files.
    EXPECT_DOUBLE_EQ(engine->duration(), 1.0);
}

TEST_F(StemsPlaybackEngineTest, aTempoFileWithoutUsableBeatsGivesNoMetronome)
{
    const QUrl stem = silence("vocals.wav", 0.5);
    // Plain numbers, an empty array, text that is not JSON and a top-level array: none gives
    // usable beats, so no metronome lane appears.
    for (const QByteArray &json : {QByteArray(R"({"beats":[0.5,1.0]})"), QByteArray(R"({"beats":[]})"),
                                   QByteArray("not json"), QByteArray("[1,2]")}) {
        engine->load({{"vocals", stem}}, std::nullopt, tempoFile(json));
        EXPECT_EQ(engine->tracks().size(), 1u) << json.constData();
        EXPECT_TRUE(engine->beatTimes().empty());
        engine->setClickEnabled(true);
        EXPECT_FALSE(engine->clickEnabled()) << "nothing to enable";
    }
    engine->load({{"vocals", stem}}, std::nullopt, QUrl::fromLocalFile(dir.path() + "/missing.json"));
    EXPECT_EQ(engine->tracks().size(), 1u);
    EXPECT_TRUE(engine->errorMessage().isNull()) << "a missing tempo file is not reported";
}

TEST_F(StemsPlaybackEngineTest, muteSoloVolumeAndPanSetTheGainOfEveryPlayer)
{
    engine->load({{"vocals", silence("vocals.wav", 0.5)}, {"drums", silence("drums.wav", 0.5)}},
                 silence("mix.wav", 0.5), beatGrid(0.1, 0.1, 3));
    struct Step {
        const char *what;
        std::function<void(StemsPlaybackEngine &)> act;
        std::vector<float> gains; // vocals, drums, mix, click
    };
    // Each row's gains follow from all the rows before it, listed as vocals, drums, mix, click.
    // Mute wins over solo, and a solo silences every unsoloed lane. Volume is clamped to at most
    // 1, and NaN leaves it unchanged. The mix stays at 0 until it is unmuted, because stems were
    // loaded. In the unsolo row, the comma operator runs both toggles in order.
    const Step steps[] = {
        {"metronome on", [](auto &e) { e.setClickEnabled(true); }, {1, 1, 0, 0.75f}},
        {"solo the metronome", [](auto &e) { e.toggleSolo("click"); }, {0, 0, 0, 0.75f}},
        {"solo vocals too", [](auto &e) { e.toggleSolo("vocals"); }, {1, 0, 0, 0.75f}},
        {"mute the soloed vocals", [](auto &e) { e.toggleMute("vocals"); }, {0, 0, 0, 0.75f}},
        {"unknown id", [](auto &e) { e.toggleSolo("guitar"); }, {0, 0, 0, 0.75f}},
        {"unsolo all", [](auto &e) { e.toggleSolo("click"), e.toggleSolo("vocals"); }, {0, 1, 0, 0.75f}},
        {"drums volume clamps", [](auto &e) { e.setVolume(1.7f, "drums"); }, {0, 1, 0, 0.75f}},
        {"drums volume", [](auto &e) { e.setVolume(0.25f, "drums"); }, {0, 0.25f, 0, 0.75f}},
        {"not a number", [](auto &e) { e.setVolume(NAN, "drums"); }, {0, 0.25f, 0, 0.75f}},
        {"unmute the mix", [](auto &e) { e.toggleMute("mix"); }, {0, 0.25f, 1, 0.75f}},
        {"metronome off", [](auto &e) { e.setClickEnabled(false); }, {0, 0.25f, 1, 0}},
        {"reset", [](auto &e) { e.resetMix(); }, {1, 1, 0, 0}},
    };
    for (const Step &step : steps) {
        step.act(*engine);
        EXPECT_EQ(gains(), step.gains) << step.what;
    }

    // Pan is clamped, -3 becoming -1, both in the lane and on the player.
    engine->setPan(-3, "drums");
    engine->setPan(0.5f, "click");
    EXPECT_EQ(engine->tracks()[1].pan, -1.0f);
    EXPECT_EQ(engine->player("drums")->pan(), -1.0f);
    EXPECT_EQ(engine->clickPlayer()->pan(), 0.5f);
    engine->setVolume(1.7f, "drums");
    EXPECT_EQ(engine->tracks()[1].volume, 1.0f);

    // An unknown id must leave the lanes untouched and publish no change.
    QSignalSpy published(engine.get(), &StemsPlaybackEngine::tracksChanged);
    engine->setPan(0.3f, "guitar");
    engine->setVolume(0.3f, "guitar");
    engine->toggleMute("guitar");
    EXPECT_EQ(published.count(), 0) << "an unknown id changes nothing at all";
}

TEST_F(StemsPlaybackEngineTest, rateAndPitchAreClampedAndReachTheTimePitchNode)
{
    struct Case {
        double rate;
        double expected;
    };
    // The rate is clamped to [0.5, 2]. NaN and infinity are ignored, so the 0.8 of the case before
    // stays.
    for (const Case c : {Case{3, 2.0}, Case{0.1, 0.5}, Case{0.8, 0.8}, Case{NAN, 0.8}, Case{INFINITY, 0.8}}) {
        engine->setTempoRate(c.rate);
        EXPECT_EQ(engine->tempoRate(), c.expected) << c.rate;
        EXPECT_EQ(engine->graph().timePitch().rate(), c.expected) << c.rate;
    }
    // Pitch is clamped to ±12 semitones and reaches the node as cents, 2 semitones as 200.
    for (const auto &[semitones, expected] : {std::pair{-20, -12}, std::pair{20, 12}, std::pair{2, 2}}) {
        engine->setPitchSemitones(semitones);
        EXPECT_EQ(engine->pitchSemitones(), expected);
        EXPECT_EQ(engine->graph().timePitch().pitchCents(), float(expected) * 100) << semitones;
    }
}

TEST_F(StemsPlaybackEngineTest, volumeAndPanShapeTheEnergyOfEachChannel)
{
    struct Case {
        float volume;
        float pan;
        double left;
        double right;
    };
    const double full = 0.5 / std::sqrt(2.0); // RMS of the 0.5 sine
    engine->load({{"bass", tone("bass.wav", 1.0)}}, std::nullopt, std::nullopt);
    // Pan lowers only the far side, linearly, and volume scales both sides. Pan 0.5 keeps the
    // right at full and halves the left, pan -1 silences the right and leaves the left at the
    // volume, and pan 1 at volume 0.8 gives 0.8 of full on the right.
    for (const Case c : {Case{1, 0, full, full}, Case{0.5f, -1, full / 2, 0}, Case{1, 0.5f, full / 2, full},
                         Case{0.8f, 1, 0, 0.8 * full}}) {
        engine->setVolume(c.volume, "bass");
        engine->setPan(c.pan, "bass");
        // Each case stops and plays again, so its window sits the same distance after a new start.
        engine->stop(true);
        engine->play();
        const auto out = render(0.5);
        // The window skips the start delay, the node's latency and a further 0.1 s (4800 frames),
        // then spans 0.2 s (9600 frames).
        const int64_t from = kStartFrames + latencyFrames() + 4800, to = from + 9600;
        EXPECT_NEAR(rms(out, 2, 0, from, to), c.left, 0.002) << c.volume << " " << c.pan;
        EXPECT_NEAR(rms(out, 2, 1, from, to), c.right, 0.002) << c.volume << " " << c.pan;
    }
}

TEST_F(StemsPlaybackEngineTest, aStereoStemPannedToOneSideKeepsBothOfItsChannels)
{
    // A bass recorded on the right only, panned hard left: it moves to the left whole.
    const std::vector<float> bass = sine(kRate, 1, 1.0, 110, 0.5f);
    std::vector<float> stereo(bass.size() * 2, 0.0f);
    // The left samples stay zero, so the stem sounds on its right channel only.
    for (std::size_t i = 0; i < bass.size(); ++i)
        stereo[2 * i + 1] = bass[i];
    engine->load({{"bass", wav("bass.wav", stereo, 2)}}, std::nullopt, std::nullopt);
    engine->setPan(-1, "bass");
    engine->play();
    const auto out = render(0.5);
    const int64_t from = kStartFrames + latencyFrames() + 4800, to = from + 9600;
    // The left gets the right channel's full level, so a hard pan moves a channel across rather
    // than only silencing the far side.
    EXPECT_NEAR(rms(out, 2, 0, from, to), 0.5 / std::sqrt(2.0), 0.002);
    EXPECT_LT(rms(out, 2, 1, from, to), 1e-4);
}

TEST_F(StemsPlaybackEngineTest, theMetronomePannedToOneSideKeepsItsLevel)
{
    // The beats fall at 0.1, 0.35, 0.6 and 0.85 s. The first is a downbeat, so the peak is an
    // accented click.
    engine->load({{"vocals", silence("vocals.wav", 1.0)}}, std::nullopt, beatGrid(0.1, 0.25, 4));
    engine->setClickEnabled(true);
    engine->setVolume(1, "click");
    engine->setPan(-1, "click");
    engine->play();
    const auto out = render(0.9);
    float left = 0, right = 0;
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
        left = std::max(left, std::abs(out[i]));
        right = std::max(right, std::abs(out[i + 1]));
    }
    EXPECT_NEAR(left, MetronomeClick::kAccentedAmplitude, 0.05);
    // Exactly zero: the far side gets nothing of the click.
    EXPECT_EQ(right, 0.0f);
}

TEST_F(StemsPlaybackEngineTest, muteAndSoloSilenceTracksInTheRender)
{
    // One stem on each side, so each channel's energy tells one track.
    engine->load({{"vocals", tone("vocals.wav", 1.0)}, {"drums", tone("drums.wav", 1.0, 330)}},
                 tone("mix.wav", 1.0, 550), std::nullopt);
    struct Case {
        const char *what;
        std::vector<const char *> mutes, solos;
        bool leftSounds, rightSounds;
    };
    // Each case starts from resetMix, because mute and solo toggle and would otherwise carry over
    // from the case before. The 550 Hz mix is unpanned and stays muted because stems were loaded,
    // so a silent side must be exactly zero.
    const Case cases[] = {
        {"defaults", {}, {}, true, true},
        {"mute vocals", {"vocals"}, {}, false, true},
        {"solo vocals", {}, {"vocals"}, true, false},
        {"solo and mute vocals", {"vocals"}, {"vocals"}, false, false},
        {"solo both", {}, {"vocals", "drums"}, true, true},
    };
    for (const Case &c : cases) {
        engine->resetMix();
        engine->setPan(-1, "vocals");
        engine->setPan(1, "drums");
        for (const char *id : c.mutes)
            engine->toggleMute(id);
        for (const char *id : c.solos)
            engine->toggleSolo(id);
        engine->stop(true);
        render(0.1); // the time-pitch node's tail of the previous case
        engine->play();
        const auto out = render(0.4);
        const int64_t to = int64_t(out.size() / 2);
        EXPECT_EQ(rms(out, 2, 0, 0, to) > 0.1, c.leftSounds) << c.what;
        EXPECT_EQ(rms(out, 2, 1, 0, to) > 0.1, c.rightSounds) << c.what;
        if (!c.leftSounds) {
            EXPECT_EQ(rms(out, 2, 0, 0, to), 0.0) << c.what << ": the muted mix stays silent too";
        }
    }
}

TEST_F(StemsPlaybackEngineTest, resetMixRestoresTheDefaultSound)
{
    // The reference render uses the default state: vocals at full volume in the centre, the mix
    // muted, and the metronome disabled even though beats exist.
    engine->load({{"vocals", tone("vocals.wav", 1.0)}}, tone("mix.wav", 1.0, 660, 0.25f),
                 beatGrid(0.1, 0.1, 8));
    engine->play();
    const auto before = render(0.4);
    engine->setVolume(0.2f, "vocals");
    engine->setPan(1, "vocals");
    engine->toggleMute("mix");
    engine->toggleSolo("mix");
    engine->setClickEnabled(true);
    // Every change above, to volume, pan, mute, solo and metronome, must be undone for the two
    // renders to match sample for sample.
    engine->resetMix();
    engine->stop(true);
    render(0.1); // the time-pitch node's tail
    engine->play();
    const auto after = render(0.4);
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        ASSERT_EQ(before[i], after[i]) << "sample " << i;
}

TEST_F(StemsPlaybackEngineTest, everyTrackAndTheMetronomeStartOnTheSameFrame)
{
    // A level step at frame 0 on the left (48 kHz) and on the right (44.1 kHz), a beat at 0 s.
    engine->load({{"vocals", wav("vocals.wav", std::vector<float>(kRate, 0.5f))},
                  {"drums", wav("drums.wav", std::vector<float>(44100, 0.5f), 1, 44100)}},
                 std::nullopt, tempoFile(R"({"beats":[{"t":0},{"t":0.5}]})"));
    // Hard pans put each stem on one side, so each channel's first onset times one track. The 44.1
    // kHz drums must be resampled without moving their start.
    engine->setPan(-1, "vocals");
    engine->setPan(1, "drums");
    engine->play();
    auto out = render(0.3);
    const int64_t expected = kStartFrames + latencyFrames();
    EXPECT_EQ(firstOnset(out, 2, 0, 0.1f), expected);
    EXPECT_EQ(firstOnset(out, 2, 1, 0.1f), expected);

    // Restarted later on the graph's clock, the metronome alone: a click's first sample is 0.
    // Before the new start only the time-pitch node's tail of the old one sounds.
    engine->toggleMute("vocals");
    engine->toggleMute("drums");
    engine->setClickEnabled(true);
    // A seek while playing restarts at once; the onset search below begins latencyFrames() in, to
    // pass over the old start's tail.
    engine->seek(0);
    out = render(0.3);
    EXPECT_EQ(firstOnset(out, 2, 0, 1e-6f, latencyFrames()), expected + 1);
}

TEST_F(StemsPlaybackEngineTest, theTempoRateSetsTheSpacingOfTheClicks)
{
    for (const double rate : {1.0, 2.0, 0.8}) {
        engine->load({{"drums", silence("drums.wav", 4.0)}}, std::nullopt, beatGrid(0.5, 0.5, 6));
        engine->setClickEnabled(true);
        engine->setTempoRate(rate);
        engine->play();
        // Covers song time up to the last beat at 3.0 s, scaled by the rate, with 0.2 s more.
        const auto out = render(0.2 + 3.0 / rate);
        std::vector<int64_t> onsets;
        // After each onset the search skips 4000 frames, about 83 ms, so one click is not found
        // twice; six beats give five intervals.
        for (int64_t at = firstOnset(out, 2, 0, 0.05f); at >= 0; at = firstOnset(out, 2, 0, 0.05f, at + 4000))
            onsets.push_back(at);
        ASSERT_EQ(onsets.size(), 6u) << rate;
        const double spacing = double(onsets.back() - onsets.front()) / 5 / kRate;
        // At rate 1 the spacing is exact; at rate 2 it is 0.25 s and at 0.8 it is 0.625 s, within
        // a millisecond.
        EXPECT_NEAR(spacing, 0.5 / rate, rate == 1.0 ? 0.0 : 0.001) << rate;
        engine->stop(true);
    }
}

TEST_F(StemsPlaybackEngineTest, pitchMovesTheDominantFrequencyAndActsWhilePlaying)
{
    engine->load({{"other", tone("other.wav", 3.0)}}, std::nullopt, std::nullopt);
    struct Case {
        int semitones;
        double rate;
        double frequency;
    };
    // Pitch alone sets the frequency: +12 gives 880 Hz, -5 about 329.6 Hz, and +2 at rate 0.8
    // about 493.9 Hz, the rate leaving it unchanged. The analysis starts 16384 frames in, past the
    // start.
    for (const Case c : {Case{12, 1.0, 880}, Case{-5, 1.0, 440 * std::pow(2.0, -5.0 / 12)},
                         Case{2, 0.8, 440 * std::pow(2.0, 2.0 / 12)}}) {
        engine->setPitchSemitones(c.semitones);
        engine->setTempoRate(c.rate);
        engine->stop(true);
        engine->play();
        const auto out = render(1.0);
        EXPECT_NEAR(dominantFrequency(out, 2, 0, 16384, 16384, kRate), c.frequency, 2) << c.semitones;
    }

    // Changed while playing: no restart, the new pitch follows at once.
    engine->setPitchSemitones(0);
    engine->setTempoRate(1);
    engine->stop(true);
    engine->play();
    render(0.5);
    // An unchanged scheduled start shows that the pitch change did not restart playback.
    const double start = engine->scheduledStart();
    engine->setPitchSemitones(12);
    const auto out = render(0.5);
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_EQ(engine->scheduledStart(), start);
    EXPECT_NEAR(dominantFrequency(out, 2, 0, 8192, 8192, kRate), 880, 3);
}

TEST_F(StemsPlaybackEngineTest, rateTwoHalvesThePlayingTimeAndOnlyTheLongestFileEndsIt)
{
    engine->load({{"vocals", tone("vocals.wav", 0.3)}, {"bass", tone("bass.wav", 1.2)}}, std::nullopt,
                 std::nullopt);
    engine->setTempoRate(2.0);
    // At rate 2 the 0.3 s vocals end after 0.15 s of output and the 1.2 s bass after 0.6 s; only
    // the bass's end stops playback.
    engine->play();
    auto out = render(0.35);
    EXPECT_TRUE(engine->isPlaying()) << "the shorter file's completion does not end playback";
    const auto rest = render(0.5);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_FALSE(engine->isPlaying());
    // At the end, the position is exactly the duration and the position timer is stopped.
    EXPECT_EQ(engine->currentTime(), 1.2);
    EXPECT_FALSE(engine->hasTimer());

    int64_t last = int64_t(out.size() / 2) - 1;
    // Walks back from the last frame to the last left sample above 0.05, so heard spans from the
    // first audible frame to the last.
    while (last > 0 && std::abs(out[std::size_t(2 * last)]) < 0.05f)
        --last;
    const double heard = double(last - firstOnset(out, 2, 0, 0.05f)) / kRate;
    EXPECT_NEAR(heard, 0.6, 0.02);
}

TEST_F(StemsPlaybackEngineTest, playFromTheEndStartsAgainAndSeekClamps)
{
    engine->load({{"vocals", silence("vocals.wav", 1.0)}}, std::nullopt, std::nullopt);
    // Seek clamps to [0, duration]: 5 becomes 1.0 and -3 becomes 0. A play() at the end starts
    // again from 0.
    engine->seek(5);
    EXPECT_EQ(engine->currentTime(), 1.0);
    engine->play();
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_EQ(engine->scheduledStart(), 0);
    engine->seek(-3);
    EXPECT_EQ(engine->currentTime(), 0);
    engine->seek(0.5);
    EXPECT_EQ(engine->scheduledStart(), 0.5) << "a seek while playing plays on from there";
    engine->seek(1.0);
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_EQ(engine->scheduledStart(), 0) << "a seek to the end while playing starts from 0";
}

TEST_F(StemsPlaybackEngineTest, positionFollowsTheReferencePlayerLessTheLatencies)
{
    // The output holds 10 ms before sound is heard, and the position must subtract that as well as
    // the node's latency.
    output->setPresentationLatency(0.01);
    engine->load({{"vocals", silence("vocals.wav", 2.0)}}, std::nullopt, std::nullopt);
    engine->seek(0.5);
    engine->play();
    render(0.05);
    engine->updateCurrentTime();
    EXPECT_EQ(engine->currentTime(), 0.5) << "held at the start until the players begin";
    render(0.45);
    engine->updateCurrentTime();
    // The start is heard kStartDelay after the call: rendered that much less the output's 10 ms.
    const double expected =
        0.5 + 0.5 - (StemsPlaybackEngine::kStartDelay - 0.01) - engine->graph().timePitch().latency() - 0.01;
    EXPECT_NEAR(engine->currentTime(), expected, 1.0 / kRate);
    engine->pause();
    EXPECT_NEAR(engine->currentTime(), expected, 1.0 / kRate);
    // Pause stops the position timer and freezes the position; rendering on must neither move it
    // nor mark the end.
    EXPECT_FALSE(engine->hasTimer());
    render(0.3);
    EXPECT_FALSE(engine->isPlaying()) << "the stopped segment's completion changes nothing";
    EXPECT_NEAR(engine->currentTime(), expected, 1.0 / kRate);
}

TEST_F(StemsPlaybackEngineTest, aPauseRightAfterASeekKeepsTheSeekPosition)
{
    engine->load({{"vocals", silence("vocals.wav", 2.0)}}, std::nullopt, std::nullopt);
    engine->play();
    render(1.0);
    engine->seek(0.25); // restarts; nothing has been rendered since
    engine->pause();
    // The paused position is the seek target, not the 1.0 s reached before the seek, since no
    // frame of the new start has played.
    EXPECT_EQ(engine->currentTime(), 0.25);
}

TEST_F(StemsPlaybackEngineTest, nothingToPlayAndAFailedStartAreHandled)
{
    // With nothing loaded, play() does nothing and sets no message.
    engine->play();
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_TRUE(engine->errorMessage().isNull()) << "no files: nothing, no message";

    engine->load({{"vocals", silence("vocals.wav", 1.0)}}, std::nullopt, std::nullopt);
    // Only the next start fails. Its text becomes the engine's message, and the following play()
    // starts normally.
    output->failNextStart("No audio output device is available.");
    engine->play();
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(engine->errorMessage(), "No audio output device is available.");
    engine->play();
    EXPECT_TRUE(engine->isPlaying());
}

TEST_F(StemsPlaybackEngineTest, reloadingReusesThePlayersAndKeepsAnIdleMetronome)
{
    const QUrl vocals = silence("vocals.wav", 0.5), drums = silence("drums.wav", 0.5);
    const QUrl beats = beatGrid(0.1, 0.1, 3);
    // Each load asks for two or three players. 2 * kMaxPlayers loads would run out of slots unless
    // each reload gave back or reused the players it had, and the null message checks that it did.
    for (int i = 0; i < 2 * AudioGraph::kMaxPlayers; ++i)
        engine->load({{"vocals", vocals}, {"drums", drums}}, std::nullopt,
                     i % 2 ? std::optional(beats) : std::nullopt);
    EXPECT_TRUE(engine->errorMessage().isNull()) << "no player slot is lost on a reload";
    // The last load has i odd, so it has beats: two stems and the metronome.
    ASSERT_EQ(engine->tracks().size(), 3u);

    // A load without beats keeps the click player but leaves it idle while the stems play.
    engine->load({{"vocals", vocals}}, std::nullopt, std::nullopt);
    ASSERT_NE(engine->clickPlayer(), nullptr);
    engine->play();
    EXPECT_TRUE(engine->player("vocals")->isPlaying());
    EXPECT_FALSE(engine->clickPlayer()->isPlaying()) << "no beats in this load";
}

TEST_F(StemsPlaybackEngineTest, aBeatBeyondAnyFrameNumberIsLeftOut)
{
    // 1e300 seconds is beyond any frame number, so that beat is dropped, while the one at 0.1 s
    // still clicks and playback goes on.
    engine->load({{"vocals", silence("vocals.wav", 1.0)}}, std::nullopt,
                 tempoFile(R"({"beats":[{"t":0.1},{"t":1e300}]})"));
    engine->setClickEnabled(true);
    engine->play();
    const auto out = render(0.3);
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_NE(firstOnset(out, 2, 0, 1e-6f), -1);
}

TEST(StemsPlaybackEngineRealTime, thePositionAdvancesAndTheEndIsReachedOnARenderThread)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/vocals.wav";
    ASSERT_TRUE(writeWav(path, kRate, 1, std::vector<float>(std::size_t(0.4 * kRate), 0.0f)));
    // NullOutput renders by itself, so this test polls the timer-driven position instead of
    // calling render.
    StemsPlaybackEngine engine(std::make_unique<NullOutput>(kRate));
    engine.load({{"vocals", QUrl::fromLocalFile(path)}}, std::nullopt, std::nullopt);
    engine.play();
    EXPECT_TRUE(engine.hasTimer());
    EXPECT_TRUE(waitUntil([&] { return engine.currentTime() > 0.1; }))
        << "the 30 Hz timer moves the position";
    EXPECT_TRUE(waitUntil([&] { return !engine.isPlaying(); }));
    // At the end, the position is exactly the 0.4 s duration.
    EXPECT_DOUBLE_EQ(engine.currentTime(), 0.4);
}

TEST_F(StemsPlaybackEngineTest, longStemsLoadOnAThreadOfTheirOwnAndPlayWhenReady)
{
    // Each stem is one second over half of kDecodeAtOnceSeconds, so together they pass it by two
    // seconds and the load goes to a thread of its own.
    const double seconds =
        StemsPlaybackEngine::kDecodeAtOnceSeconds / 2 + 1; // two of them: too long together
    const QUrl vocals = tone("vocals.wav", seconds, 440);
    const QUrl drums = tone("drums.wav", seconds, 220);
    QSignalSpy loading(engine.get(), &StemsPlaybackEngine::isLoadingChanged);
    engine->load({{"vocals", vocals}, {"drums", drums}}, std::nullopt, std::nullopt);
    EXPECT_TRUE(engine->isLoading());
    EXPECT_TRUE(engine->tracks().empty()) << "the lanes come with the audio";
    // A play() during loading is kept and takes effect when the lanes arrive.
    engine->play();
    EXPECT_TRUE(engine->isPlaying()) << "the Play waits for the decoding";

    ASSERT_TRUE(waitUntil([&] { return !engine->isLoading(); }));
    // Two changes: loading begins, then it ends.
    EXPECT_EQ(loading.count(), 2);
    ASSERT_EQ(engine->tracks().size(), 2u);
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_DOUBLE_EQ(engine->duration(), seconds);

    // A load while decoding drops the earlier one.
    engine->load({{"vocals", vocals}, {"drums", drums}}, std::nullopt, std::nullopt);
    engine->load({{"bass", tone("bass.wav", 1.0)}}, std::nullopt, std::nullopt);
    EXPECT_FALSE(engine->isLoading());
    // The short load finishes at once. Processing events lets anything queued by the dropped
    // decode arrive, and the lanes must still be the bass alone.
    QCoreApplication::processEvents();
    ASSERT_EQ(engine->tracks().size(), 1u);
    EXPECT_EQ(engine->tracks()[0].id, "bass");
}

// Headers short enough together to decode at once are trusted with neither the window's thread nor
// memory: what the files hold past them is decoded in the background, where the limit refuses them.
TEST_F(StemsPlaybackEngineTest, filesHoldingMoreThanTheirHeadersStateLoadInTheBackground)
{
    SourceLimits limits;
    // A 20-minute limit; each file below holds 21 minutes behind a header that claims 5 s.
    limits.songSeconds = 20 * 60;
    const ScopedSourceLimits lowered(limits);
    // 21 minutes of 8 kHz mono each: 20 MB on disk, 120 MB as the graph's 16-bit samples.
    std::vector<ProjectStem> stems;
    for (const char *name : {"vocals", "drums"}) {
        const QString path = dir.path() + "/" + name + ".aiff";
        ASSERT_TRUE(writeAiffClaiming(path, 8000, 1, 21 * 60, 5));
        stems.push_back({name, QUrl::fromLocalFile(path)});
    }

    // The peak is reset so that VmHWM measures only this load: under 100 MB, although the two
    // files decoded would take about 240 MB.
    ASSERT_TRUE(resetPeakMemory());
    const qint64 before = statusBytes("VmRSS");
    engine->load(stems, std::nullopt, std::nullopt);
    EXPECT_LT(statusBytes("VmHWM") - before, 100 << 20);
    EXPECT_TRUE(engine->isLoading());
    EXPECT_TRUE(engine->tracks().empty());

    ASSERT_TRUE(waitUntil([&] { return !engine->isLoading(); }));
    // Both files pass the limit once decoded, so neither gets a lane.
    EXPECT_TRUE(engine->tracks().empty());
    EXPECT_EQ(engine->errorMessage().toStdString(),
              "The audio file \u201cdrums.aiff\u201d is longer than Brisola plays (20 minutes).")
        << "the last refusal";
}

// A track whose header alone is larger than a load at once may read sends the song to the background
// before the window's thread reads it, and both lanes load there.
TEST_F(StemsPlaybackEngineTest, aTrackThatAsksForMuchReadingLoadsTheSongInTheBackground)
{
    const QString covered = dir.path() + "/drums.aiff";
    // The cover makes this header one and a half times what a load at once may read.
    ASSERT_TRUE(
        writeAiffClaiming(covered, kRate, 1, 2, 2, id3Cover(int(AudioFile::kAtOnceReadBytes * 3 / 2))));
    const std::vector<ProjectStem> stems{{"vocals", silence("vocals.wav", 2)},
                                         {"drums", QUrl::fromLocalFile(covered)}};
    const qint64 before = threadReadBytes();
    engine->load(stems, std::nullopt, std::nullopt);
    // The probes read within the bound (the short track's little), and may pass it by one read.
    EXPECT_LT(threadReadBytes() - before, AudioFile::kAtOnceReadBytes + (2 << 20));
    EXPECT_TRUE(engine->isLoading());
    ASSERT_TRUE(waitUntil([&] { return !engine->isLoading(); }));
    EXPECT_TRUE(engine->errorMessage().isNull());
    ASSERT_EQ(engine->tracks().size(), 2u);
    EXPECT_DOUBLE_EQ(engine->duration(), 2.0);
}

// Where the cache folder has no room, the tracks of a song share one budget in memory, counted as
// they decode: a track that does not fit gets no lane, and what it took goes back to those after it.
TEST_F(StemsPlaybackEngineTest, tracksHeldInMemoryForWantOfRoomOnDiskShareOneBudget)
{
    // 16-bit mono at the graph's rate: ten seconds, ten more behind a header that says one, and two.
    const QUrl vocals = silence("vocals.wav", 10);
    const QString drums = dir.path() + "/drums.aiff";
    ASSERT_TRUE(writeAiffClaiming(drums, kRate, 1, 10, 1));
    const QUrl bass = silence("bass.wav", 2);
    const std::vector<ProjectStem> stems{
        {"vocals", vocals}, {"drums", QUrl::fromLocalFile(drums)}, {"bass", bass}};
    // tenSeconds is 10 × 48000 × 2 = 960000 bytes, the memory that ten seconds of 16-bit mono
    // take.
    const std::size_t tenSeconds = 10 * kRate * sizeof(int16_t);
    auto tooLong = [](const QString &name) {
        return QStringLiteral("The audio file \u201c%1\u201d is too long to play from memory, and the cache "
                              "folder has no room for it. Free some disk space and open it again.")
            .arg(name)
            .toStdString();
    };
    struct Case {
        const char *what;
        std::size_t budget;
        std::vector<std::string> lanes;
        std::string message;
    };
    // Worked: 2.2 tenSeconds is 2112000 bytes, exactly vocals and drums at 960000 each plus bass
    // at 192000. At 1440000, vocals leaves 480000, drums grows past that and gives its bytes back,
    // and bass's 192000 fits. At 96000 nothing fits, and the message names the last refusal.
    const Case cases[] = {
        {"all fit", 2 * tenSeconds + tenSeconds / 5, {"vocals", "drums", "bass"}, {}},
        {"the first fits, and the last in what is left",
         tenSeconds * 3 / 2,
         {"vocals", "bass"},
         tooLong("drums.aiff")},
        {"none fits", tenSeconds / 10, {}, tooLong("bass.wav")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SourceLimits limits;
        limits.songMemoryBytes = c.budget;
        const ScopedSourceLimits lowered(limits);
        const NoRoomForDecodedSongs noRoom(drums);
        // A new engine for each case, so each budget and no-room state governs a load of its own.
        StemsPlaybackEngine player(std::make_unique<ManualOutput>(kRate));
        player.load(stems, std::nullopt, std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return !player.isLoading(); }));
        std::vector<std::string> lanes;
        for (const StemsTrack &track : player.tracks())
            lanes.push_back(track.id.toStdString());
        EXPECT_EQ(lanes, c.lanes);
        EXPECT_EQ(player.errorMessage().toStdString(), c.message);
    }
}

// The position reaches a sound's time as the sound is heard, at any rate and pitch.
TEST_F(StemsPlaybackEngineTest, thePositionIsTheTimeOfTheSoundBeingHeard)
{
    // One second of silence, then 1.5 s of tone, so the sound at position 1.0 is the tone's start.
    std::vector<float> samples(std::size_t(2.5 * kRate), 0.0f);
    const auto tail = sine(kRate, 1, 1.5, 440, 0.5f);
    std::copy(tail.begin(), tail.end(), samples.begin() + kRate);
    const QUrl url = wav("onset.wav", samples);
    output->setPresentationLatency(0.01);
    struct Case {
        double rate;
        int pitch;
    };
    for (const Case c : {Case{1.0, 0}, Case{1.0, 3}, Case{0.75, 0}, Case{1.5, -5}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.pitch);
        engine->load({{"vocals", url}}, std::nullopt, std::nullopt);
        engine->setTempoRate(c.rate);
        engine->setPitchSemitones(c.pitch);
        engine->play();
        std::vector<float> heard;
        // A negative reachedAt or onset means the position or the tone was never reached, and it
        // fails the case before the comparison.
        const int64_t reachedAt = renderUntilPosition(*engine, *output, 1.0, int64_t(3 * kRate), heard);
        ASSERT_GE(reachedAt, 0);
        // The tone is heard from the middle of its rise; it leaves the output 10 ms after it was
        // rendered.
        const int64_t onset = heardOnset(heard, 0.5, kRate);
        ASSERT_GE(onset, 0);
        // kRate / 100 is the output's 10 ms, 480 frames; the tolerance is 2 ms, 96 frames.
        EXPECT_NEAR(double(reachedAt), double(onset + kRate / 100), 0.002 * kRate);
        engine->stop(true);
    }
}

// A seek while playing readies a fresh pitch shifter for the new start: until it is ready the
// tracks sound on, and where the output already holds more than the start delay the new start
// follows on the next frame, with no gap.
TEST_F(StemsPlaybackEngineTest, aSeekWhilePlayingSoundsOnWhileItsPitchShifterIsSetUp)
{
    // The output holds 0.1 s, the case in which the comment above expects the new start to follow
    // on the next frame.
    output->setPresentationLatency(0.1);
    engine->load({{"vocals", wav("tone.wav", sine(kRate, 1, 6.0, 440, 0.5f))}}, std::nullopt, std::nullopt);
    engine->setPitchSemitones(3);
    engine->play();
    render(0.3);
    std::vector<float> duringSetUp;
    // The hook runs while the new pitch shifter is set up and renders 50 ms at that moment,
    // capturing what the output plays meanwhile. It is cleared right after the seek, so later
    // renders do not run it.
    engine->graph().timePitch().setSetUpHook([&] { duringSetUp = output->render(kRate / 20); });
    engine->seek(2.0);
    engine->graph().timePitch().setSetUpHook({});
    ASSERT_FALSE(duringSetUp.empty()) << "the seek readied a pitch shifter";
    EXPECT_EQ(longestSilentRun(duringSetUp, 2), 0) << "the tracks sound on during the set-up";
    std::vector<float> heard = duringSetUp;
    const std::vector<float> after = render(0.3);
    heard.insert(heard.end(), after.begin(), after.end());
    // Under 48 frames, that is 1 ms, of silence across the set-up and the 0.3 s that follows.
    EXPECT_LT(longestSilentRun(heard, 2), kRate / 1000) << "the new start follows without a gap";
    EXPECT_EQ(engine->scheduledStart(), 2.0);
}
