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
