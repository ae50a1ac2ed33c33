// Both players' metronome against the music over a whole song, rendered offline: every click must
// sound with the beat it belongs to, from the first bar to the last, at every tempo of the song,
// after a seek and through the passes of a loop.
#include "MetronomeSong.h"
#include "TestAudio.h"

#include "playback/ManualOutput.h"
#include "playback/PracticePlaybackEngine.h"
#include "playback/StemsPlaybackEngine.h"

#include "TestLoop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

using namespace brisola;
using namespace brisola::test;

namespace {

constexpr int kRate = 48000;     // the graph's
constexpr int kSongRate = 44100; // the song's, as a song rendered from MIDI would have it
constexpr double kSeconds = 185; // over three minutes
constexpr double kTolerance = 0.010;

// Onsets of a signal made of short sounds: a frame louder than the threshold after at least
// 60 ms below it. Fed block by block, so that minutes of sound need not be kept.
struct Onsets {
    float threshold = 0.02f;
    int64_t quiet = kRate * 6 / 100;
    int64_t frame = 0;
    int64_t lastLoud = -(int64_t(1) << 40);
    std::vector<int64_t> found;

    void add(float v)
    {
        if (std::abs(v) > threshold) {
            if (frame - lastLoud > quiet)
                found.push_back(frame);
            lastLoud = frame;
        }
        ++frame;
    }
};

// What was heard: the clicks (the left channel, where the song is silent) and the song's ticks
// (what the right channel holds beyond the click, which both channels carry alike).
struct Heard {
    Onsets clicks;
    Onsets ticks;

    void add(const std::vector<float> &stereo)
    {
        for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) {
            clicks.add(stereo[i]);
            ticks.add(stereo[i + 1] - stereo[i]);
        }
    }
};

// Every click within the tolerance of a tick and every tick with its click; the worst offset and
// where, for the message.
struct Timing {
    int clicks = 0;
    int ticks = 0;
    int unmatchedTicks = 0;
    int lateOrEarly = 0;
    double worst = 0;
    double worstAt = 0;
    double meanFirst = 0; // mean offset of the first and the last ten clicks, seconds
    double meanLast = 0;

    bool good() const { return clicks == ticks && unmatchedTicks == 0 && lateOrEarly == 0; }
    std::string text() const
    {
        std::ostringstream s;
        s << clicks << " clicks for " << ticks << " beats; " << lateOrEarly << " off by more than 10 ms, "
          << unmatchedTicks << " beats without a click; worst " << worst * 1000 << " ms at " << worstAt
          << " s of output; mean " << meanFirst * 1000 << " ms over the first ten, " << meanLast * 1000
          << " ms over the last ten";
        return s.str();
    }
};

Timing timing(const Heard &heard)
{
    const auto &clicks = heard.clicks.found;
    const auto &ticks = heard.ticks.found;
    Timing t;
    t.clicks = int(clicks.size());
    t.ticks = int(ticks.size());
    auto nearest = [](const std::vector<int64_t> &in, int64_t at) {
        const auto next = std::lower_bound(in.begin(), in.end(), at);
        int64_t best = std::numeric_limits<int64_t>::max() / 2;
        if (next != in.end())
            best = *next;
        if (next != in.begin() && at - *std::prev(next) < std::abs(best - at))
            best = *std::prev(next);
        return best;
    };
    // Click by beat in order when every beat has one, so that a drift past half a beat still reads
    // as the lateness it is.
    std::vector<double> offsets;
    for (std::size_t i = 0; i < clicks.size(); ++i) {
        const int64_t click = clicks[i];
        const int64_t tick = clicks.size() == ticks.size() ? ticks[i] : nearest(ticks, click);
        const double offset = double(click - tick) / kRate;
        offsets.push_back(offset);
        if (std::abs(offset) > kTolerance)
            ++t.lateOrEarly;
        if (std::abs(offset) > std::abs(t.worst)) {
            t.worst = offset;
            t.worstAt = double(click) / kRate;
        }
    }
    for (int64_t tick : ticks)
        if (std::abs(double(nearest(clicks, tick) - tick) / kRate) > kTolerance)
            ++t.unmatchedTicks;
    const std::size_t n = std::min<std::size_t>(10, offsets.size());
    for (std::size_t i = 0; i < n; ++i) {
        t.meanFirst += offsets[i] / double(n);
        t.meanLast += offsets[offsets.size() - n + i] / double(n);
    }
    return t;
}

// The song, written once for the whole suite: three minutes of a WAV cost a moment to make.
struct Song {
    QTemporaryDir dir;
    std::vector<double> beats = MetronomeSong::beatTimes(kSeconds);
    QString path = dir.path() + "/Song.wav";
    QString tempoPath = dir.path() + "/Song Metro.json";

    Song()
    {
        EXPECT_TRUE(writeWav(path, kSongRate, 2, MetronomeSong::render(beats, kSongRate, kSeconds)));
        // Every fourth beat a downbeat, as in the practice player's beats below.
        QByteArray list, downbeats;
        for (std::size_t i = 0; i < beats.size(); ++i) {
            const QByteArray t = "{\"t\":" + QByteArray::number(beats[i], 'g', 17) + "}";
            list += (i ? "," : "") + t;
            if (i % 4 == 0)
                downbeats += (i ? "," : "") + t;
        }
        const QByteArray json = "{\"beats\":[" + list + "],\"downbeats\":[" + downbeats + "]}";
        QFile file(tempoPath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(json) == json.size());
    }
    // A position between two beats near `seconds`, so that no tick is cut in two there.
    double between(double seconds) const
    {
        const auto next = std::lower_bound(beats.begin(), beats.end(), seconds);
        return (*std::prev(next) + *next) / 2;
    }
};

class MetronomeTimingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_song = new Song; }
    static void TearDownTestSuite()
    {
        delete s_song;
        s_song = nullptr;
    }
    static const Song &song() { return *s_song; }

    // Renders through the manual output until `playing` turns false or `seconds` have passed.
    static Heard listen(ManualOutput &output, AudioGraph &graph, double seconds,
                        const std::function<bool()> &playing)
    {
        Heard heard;
        // A sound server asks for what its period holds, rarely a round number.
        static constexpr int kBlocks[] = {4800, 441, 1, 1031, 480};
        std::size_t next = 0;
        for (int64_t left = int64_t(seconds * kRate); left > 0 && playing();) {
            const int n = int(std::min<int64_t>(left, kBlocks[next++ % std::size(kBlocks)]));
            heard.add(output.render(n));
            left -= n;
            QCoreApplication::processEvents();
            graph.deliverEvents();
        }
        return heard;
    }

    static Song *s_song;
};

Song *MetronomeTimingTest::s_song = nullptr;

std::vector<PracticeBeat> practiceBeats(const std::vector<double> &times)
{
    std::vector<PracticeBeat> beats;
    for (std::size_t i = 0; i < times.size(); ++i)
        beats.push_back({times[i], i % 4 == 0});
    return beats;
}

} // namespace

TEST_F(MetronomeTimingTest,
       thePracticePlayersClicksKeepToTheBeatsOverAWholeSongAfterASeekInALoopAndTransposed)
{
    auto manual = std::make_unique<ManualOutput>(kRate);
    ManualOutput &output = *manual;
    PracticePlaybackEngine engine(std::move(manual));
    engine.load(song().path, practiceBeats(song().beats), {});
    ASSERT_TRUE(waitUntil([&] { return !engine.isLoading(); }));
    ASSERT_TRUE(engine.errorMessage().isNull()) << engine.errorMessage().toStdString();
    auto playing = [&] { return engine.isPlaying(); };

    engine.play();
    const Timing whole = timing(listen(output, engine.graph(), kSeconds + 1, playing));
    EXPECT_TRUE(whole.good()) << "the whole song: " << whole.text();
    EXPECT_EQ(whole.ticks, int(song().beats.size()));

    engine.seek(song().between(77));
    engine.play();
    const Timing seeked = timing(listen(output, engine.graph(), 12, playing));
    EXPECT_TRUE(seeked.good()) << "after a seek: " << seeked.text();
    EXPECT_GT(seeked.clicks, 15);

    // Three passes of a loop in the slow part, where a pass is not a whole number of beats.
    engine.setLoop(TimeRange{song().between(121), song().between(126)});
    engine.play();
    const Timing looped = timing(listen(output, engine.graph(), 15, playing));
    EXPECT_TRUE(looped.good()) << "in a loop: " << looped.text();
    EXPECT_GT(looped.clicks, 15);

    // Transposed, the song passes through the stretcher and the clicks do not.
    engine.setLoop(std::nullopt);
    engine.setPitch(-3);
    engine.seek(song().between(160));
    engine.play();
    const Timing transposed = timing(listen(output, engine.graph(), 12, playing));
    EXPECT_TRUE(transposed.good()) << "transposed: " << transposed.text();
    EXPECT_GT(transposed.clicks, 25);
}

TEST_F(MetronomeTimingTest, theStemsPlayersClicksKeepToTheBeatsOverAWholeSongAfterASeekAndAtAnotherTempo)
{
    // The song as the only stem; the mix is muted while there are stems.
    QTemporaryDir dir;
    const QString stem = dir.path() + "/drums.wav";
    ASSERT_TRUE(QFile::copy(song().path, stem));
    auto manual = std::make_unique<ManualOutput>(kRate);
    ManualOutput &output = *manual;
    StemsPlaybackEngine engine(std::move(manual));
    engine.load({{QStringLiteral("drums"), QUrl::fromLocalFile(stem)}}, QUrl::fromLocalFile(song().path),
                QUrl::fromLocalFile(song().tempoPath));
    ASSERT_TRUE(waitUntil([&] { return !engine.isLoading(); }));
    ASSERT_TRUE(engine.errorMessage().isNull()) << engine.errorMessage().toStdString();
    engine.setClickEnabled(true);
    auto playing = [&] { return engine.isPlaying(); };

    engine.play();
    const Timing whole = timing(listen(output, engine.graph(), kSeconds + 1, playing));
    EXPECT_TRUE(whole.good()) << "the whole song: " << whole.text();
    EXPECT_EQ(whole.ticks, int(song().beats.size()));

    engine.seek(song().between(133));
    engine.play();
    const Timing seeked = timing(listen(output, engine.graph(), 12, playing));
    EXPECT_TRUE(seeked.good()) << "after a seek: " << seeked.text();
    EXPECT_GT(seeked.clicks, 10);

    // A faster tempo and another key, changed while playing: the clicks are stretched with the song.
    engine.seek(song().between(60));
    engine.play();
    engine.setTempoRate(1.5);
    engine.setPitchSemitones(2);
    const Timing faster = timing(listen(output, engine.graph(), 12, playing));
    EXPECT_TRUE(faster.good()) << "faster and transposed: " << faster.text();
    EXPECT_GT(faster.clicks, 30);
}
