/*
 * Tests how a sync map turns stored beat times into playback times for a list of measures. Anchors
 * set a correction for whole measures, and measures between anchors get one interpolated by
 * position. The global offset is added on top, and resolved beats are kept in raw-time order at
 * least 1 ms apart. Count-in times and per-measure ranges come from the same data.
 */
#include "chart/ChartDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace brisola;

namespace {

std::vector<ChartMeasure> measures(int count)
{
    std::vector<ChartMeasure> list(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        list[static_cast<std::size_t>(i)].number = i + 1;
    return list;
}

// Four beats per measure, 0.5 s apart, measure i starting at 2 s x i.
ChartSyncMap evenGrid(const std::vector<ChartMeasure> &bars)
{
    ChartSyncMap map;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        for (int beat = 0; beat < 4; ++beat) {
            map.beats.push_back({.measureID = bars[i].id,
                                 .beatIndex = beat,
                                 .baseTime = 2.0 * static_cast<double>(i) + 0.5 * beat,
                                 .isDownbeat = beat == 0});
        }
    }
    return map;
}

// Resolved time of a measure's downbeat minus its raw time.
double shiftOf(const std::vector<ResolvedChartBeat> &resolved, const ChartMeasure &measure, double rawStart)
{
    for (const auto &beat : resolved) {
        if (beat.measureID == measure.id && beat.beatIndex == 0)
            return beat.time - rawStart;
    }
    // The NaN returned makes the caller's DOUBLE_EQ fail as well.
    ADD_FAILURE() << "measure has no resolved downbeat";
    return std::nan("");
}

} // namespace

TEST(ChartSyncMap, anchorsCorrectWholeMeasuresInterpolatedByPosition)
{
    const auto bars = measures(10);
    ChartSyncMap map = evenGrid(bars);
    map.globalOffset = 0.25;
    map.anchors = {{bars[6].id, 12.0 + 3.0}, {bars[2].id, 4.0 + 1.0}}; // stored out of order

    const auto resolved = map.resolvedBeats(bars);
    ASSERT_EQ(resolved.size(), 40u);
    // Anchor times leave out the global offset. Measure 2's raw start of 4, anchored at 5, gives a
    // correction of 1; measure 6's start of 12 at 15 gives 3. Measure 3 lies a quarter of the way
    // between them, so its correction is 1 + 0.25 x 2 = 1.5. Measures outside the anchors take the
    // nearest anchor's correction.
    const std::pair<int, double> expected[] = {{0, 1.0}, {2, 1.0}, {3, 1.5}, {4, 2.0}, {6, 3.0}, {9, 3.0}};
    for (auto [index, correction] : expected) {
        const auto i = static_cast<std::size_t>(index);
        EXPECT_DOUBLE_EQ(shiftOf(resolved, bars[i], 2.0 * index), 0.25 + correction) << "measure " << index;
    }
    for (std::size_t i = 1; i < resolved.size(); ++i)
        EXPECT_GE(resolved[i].time - resolved[i - 1].time, 0.001 - 1e-12);
}

TEST(ChartSyncMap, resolutionFollowsRawTimeAndKeepsTimesRising)
{
    auto bars = measures(3);
    ChartSyncMap map;
    const QUuid gone = QUuid::createUuid();
    map.beats = {
        {.measureID = bars[1].id, .beatIndex = 0, .baseTime = 0.5, .isDownbeat = true},
        {.measureID = bars[0].id, .beatIndex = 0, .baseTime = 1.0, .isDownbeat = true},
        {.measureID = bars[0].id, .beatIndex = 1, .baseTime = 1.0},
        {.measureID = gone, .beatIndex = 0, .baseTime = 0.0},
    };
    // Anchors on a bar without beats and on a removed bar are ignored.
    map.anchors = {{bars[2].id, 9.0}, {gone, 9.0}};

    // The removed measure's beat is dropped, the rest are ordered by raw time across measures, and
    // the ignored anchors leave every time unchanged.
    const auto resolved = map.resolvedBeats(bars);
    ASSERT_EQ(resolved.size(), 3u);
    EXPECT_EQ(resolved[0].measureID, bars[1].id); // the later bar sounds first
    EXPECT_EQ(resolved[0].time, 0.5);
    EXPECT_EQ(resolved[1].id, map.beats[1].id);
    EXPECT_EQ(resolved[1].time, 1.0);
    EXPECT_EQ(resolved[2].id, map.beats[2].id); // equal raw time: stored order, pushed 1 ms on
    EXPECT_DOUBLE_EQ(resolved[2].time, 1.001);
    EXPECT_EQ(resolved[2].beatIndex, 1);
    EXPECT_FALSE(resolved[2].isDownbeat);

    // An empty map resolves to no beats.
    EXPECT_TRUE(ChartSyncMap{}.resolvedBeats(bars).empty());
}

TEST(ChartSyncMap, twoAnchorsOnOneMeasureUseStoredOrder)
{
    const auto bars = measures(6);
    ChartSyncMap map = evenGrid(bars);
    map.anchors = {{bars[2].id, 4.0 + 1.0}, {bars[2].id, 4.0 + 2.0}, {bars[4].id, 8.0 + 4.0}};
    // Both anchors on measure 2 count, in stored order, with corrections 1 then 2. Up to measure 2
    // the first applies; from there the second is interpolated towards measure 4's 4, so measure 3
    // gets 3.
    const auto resolved = map.resolvedBeats(bars);
    EXPECT_DOUBLE_EQ(shiftOf(resolved, bars[0], 0.0), 1.0);
    EXPECT_DOUBLE_EQ(shiftOf(resolved, bars[2], 4.0), 1.0);
    EXPECT_DOUBLE_EQ(shiftOf(resolved, bars[3], 6.0), 3.0); // halfway from the second (2.0) to 4.0
    EXPECT_DOUBLE_EQ(shiftOf(resolved, bars[5], 10.0), 4.0);
}

TEST(ChartSyncMap, countInMovesLikeTheFirstBeatAndIsClampedAtZero)
{
    const auto bars = measures(2);
    ChartSyncMap map = evenGrid(bars);
    map.preRollBeatTimes = {-1.0, 0.0, -0.5, -2.0, std::numeric_limits<double>::quiet_NaN()};
    map.globalOffset = 0.25;
    map.anchors = {{bars[0].id, 1.0}}; // first bar moves by +1.0, plus the offset
    // The first beat moves by 1 + 0.25 = 1.25. So -1, 0 and -0.5 become 0.25, 1.25 and 0.75, while
    // -2 gives -0.75 and NaN; both of those end as 0, and the list comes out sorted.
    EXPECT_EQ(map.resolvedPreRollBeatTimes(bars), (std::vector{0.0, 0.0, 0.25, 0.75, 1.25}));

    ChartSyncMap noBeats;
    noBeats.preRollBeatTimes = {1.0, 0.1, 0.5};
    noBeats.globalOffset = -0.25;
    // Without beats only the offset applies: 1.0, 0.1 and 0.5 minus 0.25 give 0.75, -0.15 clamped
    // to 0, and 0.25, sorted.
    EXPECT_EQ(noBeats.resolvedPreRollBeatTimes(bars), (std::vector{0.0, 0.25, 0.75}));
}

TEST(ChartSyncMap, timeRangeRunsToTheNextMeasureWithBeatsOrTheEnd)
{
    auto bars = measures(5);
    ChartSyncMap map;
    auto beat = [&](std::size_t bar, double time) {
        map.beats.push_back({.measureID = bars[bar].id, .baseTime = time});
    };
    beat(0, 0.0);
    beat(0, 0.4);
    beat(0, 0.6);
    beat(3, 5.0); // bars 1 and 2 have no beats
    beat(4, 8.0); // a one-beat last bar

    using Range = std::optional<ChartTimeRange>;
    // Measure 0 runs to measure 3's first beat, skipping measures 1 and 2, which have no beats.
    EXPECT_EQ(map.timeRange(bars[0].id, bars, std::nullopt), (Range{{0.0, 5.0}}));
    // A measure without beats, or one not in the list, has no range.
    EXPECT_EQ(map.timeRange(bars[1].id, bars, 10.0), std::nullopt);
    EXPECT_EQ(map.timeRange(QUuid::createUuid(), bars, 10.0), std::nullopt);
    // A one-beat last measure with no given end ends 0.5 s after its start.
    EXPECT_EQ(map.timeRange(bars[4].id, bars, std::nullopt), (Range{{8.0, 8.5}}));
    EXPECT_EQ(map.timeRange(bars[4].id, bars, 9.25), (Range{{8.0, 9.25}}));
    // A given end after the start is used; 3.0 and NaN are not after it, so the range becomes 1 ms
    // long.
    EXPECT_EQ(map.timeRange(bars[4].id, bars, 3.0), (Range{{8.0, 8.001}}));
    EXPECT_EQ(map.timeRange(bars[4].id, bars, std::numeric_limits<double>::quiet_NaN()),
              (Range{{8.0, 8.001}}));

    // Without a following bar the end is start + smallest step x beats: 3 beats, step 0.2.
    bars.erase(bars.begin() + 1, bars.end());
    EXPECT_EQ(map.timeRange(bars[0].id, bars, std::nullopt)->start, 0.0);
    EXPECT_NEAR(map.timeRange(bars[0].id, bars, std::nullopt)->end, 0.6, 1e-12);
    // An empty map gives no range.
    EXPECT_EQ(ChartSyncMap{}.timeRange(bars[0].id, bars, 10.0), std::nullopt);
}
