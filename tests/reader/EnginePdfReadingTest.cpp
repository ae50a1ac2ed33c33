// Scores written by the analysis engine's own PDF writer, read back by the score reader.
#include "ChartScore.h"

#include "reader/PDFBeatLayout.h"
#include "reader/PDFScoreFile.h"
#include "reader/PDFScoreLayout.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>

using namespace brisola;

namespace {

// Builds `perBar` beats for each of `bars` bars: every beat of a bar shares one new bar id,
// carries its index within the bar, takes 0.5 times the running count as its time, and is flagged
// only when it opens the bar. With 2 bars of 3, the times run 0, 0.5 … 2.5.
std::vector<ResolvedChartBeat> beatsOf(int bars, int perBar)
{
    std::vector<ResolvedChartBeat> beats;
    for (int b = 0; b < bars; ++b) {
        const QUuid bar = newUuid();
        for (int i = 0; i < perBar; ++i)
            beats.push_back({newUuid(), bar, i, 0.5 * static_cast<double>(beats.size()), i == 0});
    }
    return beats;
}

} // namespace

TEST(EngineScorePdf, everySystemIsFoundAndEveryBeatSitsOnItsSlash)
{
    // `systems` is the total the reader must find, and `onFirstPage` is how many of them lie on
    // page 0.
    struct Case {
        int bars;
        int numerator;
        std::size_t systems;
        std::size_t onFirstPage;
    };
    // 74 points per system from 692 down: nine fit the first page, the rest go to the second.
    for (const Case &c : {Case{48, 4, 12, 9}, Case{10, 3, 3, 3}}) {
        SCOPED_TRACE(c.bars);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("score.pdf"));
        engine::ChartScore score;
        score.title = "Reading Back";
        score.numerator = c.numerator;
        score.bars.resize(static_cast<std::size_t>(c.bars));
        score.bars[0].chords.push_back({0, "G", -1, "G", -1});
        engine::writePdf(path.toStdString(), score);

        const std::vector<PDFStaffSystem> systems = PDFScoreFile::systems(path);
        ASSERT_EQ(systems.size(), c.systems);
        EXPECT_EQ(
            std::count_if(systems.begin(), systems.end(), [](const auto &s) { return s.pageIndex == 0; }),
            static_cast<long>(c.onFirstPage));
        for (const PDFStaffSystem &s : systems) {
            EXPECT_DOUBLE_EQ(s.top - s.bottom, 24);
            EXPECT_DOUBLE_EQ(s.left, 50);
            // A slash per beat; the opening barline and one per bar, the final double bar once.
            const std::size_t barsHere = s.noteXs.size() / static_cast<std::size_t>(c.numerator);
            // A remainder of zero means each system holds only whole bars of slashes.
            EXPECT_EQ(s.noteXs.size() % static_cast<std::size_t>(c.numerator), 0u);
            EXPECT_EQ(s.barlines.size(), barsHere + 1);
        }

        const std::vector<ResolvedChartBeat> beats = beatsOf(c.bars, c.numerator);
        // Beats are matched to slashes in reading order: system by system, then left to right.
        const std::vector<PDFBeatLocation> locations = PDFBeatLayout::locations(systems, beats);
        ASSERT_EQ(locations.size(), beats.size());
        // `next` walks the beats in that same order, so the n-th slash met must carry the n-th
        // beat, on its system's page and at its x.
        std::size_t next = 0;
        for (const PDFStaffSystem &s : systems) {
            for (double x : s.noteXs) {
                ASSERT_LT(next, locations.size());
                EXPECT_EQ(locations[next].beatID, beats[next].id);
                EXPECT_EQ(locations[next].pageIndex, s.pageIndex);
                EXPECT_DOUBLE_EQ(locations[next].bounds.left(), x);
                ++next;
            }
        }
        // Every beat is used exactly once: 48 bars of 4 give 192 beats for 192 slashes.
        EXPECT_EQ(next, beats.size());
    }
}
