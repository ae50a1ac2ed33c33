// The engine's files read back with the application's own chart readers: the score, the tempo file
// and the chords file must agree bar for bar and beat for beat.
#include "Jobs.h"
#include "SongSynth.h"

#include "chart/BeatGridBuilder.h"
#include "chart/ChordTimeline.h"
#include "chart/MSCXChartCodec.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUrl>

#include <set>

using namespace brisola;
namespace fs = std::filesystem;

TEST(ApplicationReaders, readTheScoreTempoAndChordsFilesConsistently)
{
    for (int beatsPerBar : {4, 3}) {
        SCOPED_TRACE(beatsPerBar);
        QTemporaryDir dir;
        fs::path folder(dir.path().toStdString());
        engine::synth::SongSpec spec;
        spec.bpm = 104;
        spec.bars = 10;
        spec.beatsPerBar = beatsPerBar;
        // A flat chord in a sharp key: both files spell it alike.
        spec.progression = {{7, "maj"}, {4, "min7"}, {10, "7"}, {2, "7"}};
        auto song = engine::synth::synthesise(spec);
        engine::synth::writeWavFile((folder / "song.wav").string(), song.interleaved(), song.sampleRate, 2);
        auto out =
            engine::renderChart(folder / "song.wav", folder, {"Readers", "lead", false},
                                engine::Models::load(BZ_MODELS_DIR), [](const std::string &, double) {});

        ChartDocument fromScore = MSCXChartCodec::read(
            QUrl::fromLocalFile(QString::fromStdString(out.mscx.string())), "Readers", "");
        ASSERT_GE(fromScore.measures.size(), 9u);
        EXPECT_EQ(fromScore.measures[0].numerator, beatsPerBar);

        auto grid = BeatGridBuilder::load(
            QUrl::fromLocalFile(QString::fromStdString((folder / "metro.json").string())), std::nullopt,
            std::nullopt);
        EXPECT_EQ(grid.source, ChartSyncMap::Source::detectedDownbeats);
        EXPECT_EQ(grid.measures.size(), fromScore.measures.size());

        // The chords file placed on the tempo grid gives the chords the score holds.
        ChartDocument fromFiles = fromScore;
        for (auto &m : fromFiles.measures)
            m.chords.clear();
        fromFiles.sync = BeatGridBuilder::apply(grid, fromFiles.measures, std::nullopt);
        ASSERT_EQ(fromFiles.measures.size(), fromScore.measures.size());
        ChordTimeline::apply(QUrl::fromLocalFile(QString::fromStdString((folder / "chords.txt").string())),
                             fromFiles);
        int compared = 0;
        std::set<std::string> seen;
        for (std::size_t i = 0; i < fromScore.measures.size(); ++i) {
            std::set<std::pair<double, QString>> score, files;
            for (const auto &c : fromScore.measures[i].chords)
                score.insert({c.beat, c.symbol});
            for (const auto &c : fromFiles.measures[i].chords)
                files.insert({c.beat, c.symbol});
            for (const auto &c : fromFiles.measures[i].chords)
                seen.insert(c.symbol.toStdString());
            // Both name a chord where it changes; the score also names the chord of its first bar.
            for (const auto &entry : files) {
                EXPECT_TRUE(score.count(entry))
                    << "bar " << i << " beat " << entry.first << " " << entry.second.toStdString();
                ++compared;
            }
        }
        EXPECT_GE(compared, 8);
        EXPECT_TRUE(seen.count("Bb7")) << "the chords file holds no Bb7";
    }
}

// The metronome clicks on the tempo file's beats and on those the chart adds to fill the last bar. On songs
// whose beats are known (at tempi whose beats fall anywhere within the engine's analysis frames, starting on
// the recording's first sample or just after it, with rests on some beats) every one of them lies within a
// few milliseconds of the song's beat.
TEST(ApplicationReaders, placeTheTrackedAndTheFilledInBeatsOnTheSongsBeats)
{
    struct Case {
        double bpm;
        double leadIn;
        int beatsPerBar = 4;
        int restEvery = 0;
    };
    for (Case c : {Case{100, 0.5}, Case{87, 0.5}, Case{133, 0.5}, Case{100, 1.337}, Case{100, 0.0},
                   Case{100, 0.005}, Case{118, 0.77, 3}, Case{96, 0.5, 4, 7}}) {
        SCOPED_TRACE(std::to_string(c.bpm) + " BPM from " + std::to_string(c.leadIn) + " s, rest every " +
                     std::to_string(c.restEvery));
        QTemporaryDir dir;
        fs::path folder(dir.path().toStdString());
        engine::synth::SongSpec spec;
        spec.bpm = c.bpm;
        spec.leadIn = c.leadIn;
        spec.beatsPerBar = c.beatsPerBar;
        spec.restEvery = c.restEvery;
        spec.bars = 8;
        spec.progression = {{0, "maj"}, {9, "min"}, {5, "maj"}, {7, "maj"}};
        auto song = engine::synth::synthesise(spec);
        // The recording stops half a beat into its last bar, so the chart fills in that bar's other beats.
        const double period = 60.0 / c.bpm;
        const double lastBar = song.downbeats.back();
        const auto kept = static_cast<std::size_t>((lastBar + period / 2) * song.sampleRate);
        song.left.resize(kept);
        song.right.resize(kept);
        engine::synth::writeWavFile((folder / "song.wav").string(), song.interleaved(), song.sampleRate, 2);
        engine::renderChart(folder / "song.wav", folder, {"Beats", "lead", false},
                            engine::Models::load(BZ_MODELS_DIR), [](const std::string &, double) {});

        auto grid = BeatGridBuilder::load(
            QUrl::fromLocalFile(QString::fromStdString((folder / "metro.json").string())), std::nullopt,
            std::nullopt);
        std::vector<double> tracked = grid.preRollBeatTimes, filled;
        for (const auto &bar : grid.measures)
            for (double beat : bar.beats)
                (beat > lastBar + period / 2 ? filled : tracked).push_back(beat);
        EXPECT_EQ(tracked.size(), static_cast<std::size_t>(spec.bars * c.beatsPerBar - c.beatsPerBar + 1));
        EXPECT_EQ(filled.size(), static_cast<std::size_t>(c.beatsPerBar - 1));
        auto offBeat = [&](double t) {
            return t - (c.leadIn + std::round((t - c.leadIn) / period) * period);
        };
        for (double t : tracked)
            EXPECT_NEAR(offBeat(t), 0.0, 0.005) << "tracked beat at " << t;
        for (double t : filled)
            EXPECT_NEAR(offBeat(t), 0.0, 0.005) << "filled-in beat at " << t;
    }
}
