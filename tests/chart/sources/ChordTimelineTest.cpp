/*
 * Checks ChordTimeline against small beat grids. position maps a time in seconds to a measure
 * index and a beat snapped to the nearest half beat. place appends ChordsFile entries to a
 * ChartDocument's measures as chords, by time when a beat grid and a usable time exist and by
 * entry index otherwise. documentWithBeats builds the grid the beats resolve against, and placed
 * flattens the result so one comparison covers both where and in what order chords land.
 */
#include "chart/ChordTimeline.h"

#include <gtest/gtest.h>

using namespace brisola;
using Entry = ChordsFile::Entry;
using Position = ChordTimeline::Position;

namespace {

// Measures of `beatsEach` beats laid 0.5 s apart from `start` on.
ChartDocument documentWithBeats(int measureCount, int beatsEach, double start)
{
    // Time runs on across bar lines, so two 4-beat measures from 0.0 give beats 0 to 3.5 with no
    // gap between bars.
    ChartDocument document;
    double time = start;
    for (int m = 0; m < measureCount; ++m) {
        ChartMeasure measure;
        measure.number = m + 1;
        measure.numerator = beatsEach;
        for (int k = 0; k < beatsEach; ++k) {
            ChartBeat beat;
            beat.measureID = measure.id;
            beat.beatIndex = k;
            beat.baseTime = time;
            beat.isDownbeat = k == 0;
            document.sync.beats.push_back(beat);
            time += 0.5;
        }
        document.measures.push_back(measure);
    }
    return document;
}

// Pairs are measure index and chord beat, in measure order and then chord order, so both placement
// and sequence are compared.
std::vector<std::pair<std::size_t, double>> placed(const ChartDocument &document)
{
    std::vector<std::pair<std::size_t, double>> result;
    for (std::size_t i = 0; i < document.measures.size(); ++i) {
        for (const ChartChord &chord : document.measures[i].chords)
            result.emplace_back(i, chord.beat);
    }
    return result;
}

} // namespace

struct PositionCase {
    double time;
    std::optional<Position> expected;
};

void PrintTo(const PositionCase &c, std::ostream *os)
{
    *os << c.time << " s";
}

class ChordTimelinePosition : public testing::TestWithParam<PositionCase> {};

TEST_P(ChordTimelinePosition, snapsToNearestHalfBeat)
{
    const ChartDocument document = documentWithBeats(1, 4, 10.0); // beats 10.0, 10.5, 11.0, 11.5
    const auto resolved = document.sync.resolvedBeats(document.measures);
    EXPECT_EQ(ChordTimeline::position(GetParam().time, resolved, document.measures), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    ChordTimeline, ChordTimelinePosition,
    testing::Values(PositionCase{10.1, Position{0, 0}}, PositionCase{10.125, Position{0, 0.5}},
                    PositionCase{10.37, Position{0, 0.5}}, PositionCase{10.375, Position{0, 1}},
                    PositionCase{9.9995, Position{0, 0}}, PositionCase{9.99, std::nullopt},
                    PositionCase{11.6, Position{0, 3}}, PositionCase{500, Position{0, 3}},
                    PositionCase{std::nan(""), std::nullopt}));

TEST(ChordTimeline, placesTimedEntriesAndFallsBackToIndex)
{
    ChartDocument document = documentWithBeats(2, 4, 0.0); // beats 0 ... 3.5
    // E and E2 share 2.0 s and both land on beat 0 of the second bar in entry order, so duplicates
    // are kept, not merged.
    ChordTimeline::place({Entry{0.0, "No Chord"}, Entry{0.6, "A"}, Entry{std::nullopt, "B"}, Entry{-4.0, "C"},
                          Entry{1.9, "D"}, Entry{2.0, "E"}, Entry{2.0, "E2"}, Entry{99, "F"}, Entry{99, "G"}},
                         document);
    // "No Chord" takes index 0 but adds nothing; B and C (no usable time) take index slots 2 and 3.
    EXPECT_EQ(placed(document), (std::vector<std::pair<std::size_t, double>>{
                                    {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 0}, {1, 0}, {1, 3}, {1, 3}}));
    QStringList symbols;
    for (const ChartMeasure &measure : document.measures) {
        for (const ChartChord &chord : measure.chords)
            symbols << chord.symbol;
    }
    // D at 1.9 s is 80 % of the way to the next bar's first beat; F and G pile on the last beat.
    EXPECT_EQ(symbols, (QStringList{"A", "B", "C", "D", "E", "E2", "F", "G"}));
}

TEST(ChordTimeline, withoutBeatsFourEntriesFillEachMeasure)
{
    ChartDocument document = documentWithBeats(2, 3, 0.0);
    // Clearing the beats forces the index fallback even though every entry carries a time.
    document.sync.beats.clear();
    std::vector<Entry> entries;
    for (int i = 0; i < 10; ++i)
        entries.push_back({static_cast<double>(i), QString::number(i)});
    ChordTimeline::place(entries, document);
    // Each measure takes four index slots whatever its 3-beat signature; entries 8 and 9 run past
    // the last slot and go to beats 0 and 1 of the last measure again.
    EXPECT_EQ(placed(document),
              (std::vector<std::pair<std::size_t, double>>{
                  {0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 0}, {1, 1}}));
}

TEST(ChordTimeline, documentWithoutMeasuresReceivesNothing)
{
    ChartDocument document;
    // With no measures, nothing is placed and no measure is created, not even for the untimed B.
    ChordTimeline::place({Entry{1.0, "A"}, Entry{std::nullopt, "B"}}, document);
    EXPECT_TRUE(document.measures.empty());
}
