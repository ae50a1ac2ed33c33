/*
 * Tests for BeatGridBuilder, which turns a tempo JSON file, or a BPM and duration, into a
 * DetectedBeatGrid of bars and count-in beats. It then applies that grid to a chart's measures to
 * produce a ChartSyncMap. The parameterized suite feeds JSON text through loadBytes and compares
 * the whole grid. The other tests cover BPM synthesis, appending chart measures, the half-second
 * fallback, file and parse errors, and size bounds. The helper fromJson wraps loadBytes, and
 * measures builds numbered chart measures with a chosen numerator.
 */
#include "chart/BeatGridBuilder.h"
#include "chart/BeatGridError.h"
#include "chart/ChartFileError.h"
#include "chart/ChartSizeError.h"

#include "TestHome.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace brisola;
using Source = ChartSyncMap::Source;
using Bar = DetectedBeatGrid::Measure;

namespace {

// Parses JSON text as if read from a tempo file; bpm and duration are passed through as the values
// loadBytes may fall back on.
DetectedBeatGrid fromJson(const char *json, std::optional<std::int64_t> bpm = std::nullopt,
                          std::optional<double> duration = std::nullopt)
{
    return BeatGridBuilder::loadBytes(QByteArray(json), bpm, duration);
}

// Builds count measures numbered from 1, each with the given numerator and otherwise default
// fields.
std::vector<ChartMeasure> measures(int count, std::int64_t numerator = 4)
{
    std::vector<ChartMeasure> list(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        list[static_cast<std::size_t>(i)].number = i + 1;
        list[static_cast<std::size_t>(i)].numerator = numerator;
    }
    return list;
}

} // namespace

// One row of the parameterized suite: a readable name, the tempo JSON, an optional duration for
// the loader, and the complete grid expected.
struct GridCase {
    const char *name;
    const char *json;
    std::optional<double> duration;
    DetectedBeatGrid expected;
};

// Lets GoogleTest print a failing case by its name instead of dumping its bytes.
void PrintTo(const GridCase &c, std::ostream *os)
{
    *os << c.name;
}

class BeatGridFromFile : public testing::TestWithParam<GridCase> {};

// Each row compares the whole grid, so the source, every bar and the count-in beats must all
// match.
TEST_P(BeatGridFromFile, readsBarsAndCountIn)
{
    const GridCase &c = GetParam();
    EXPECT_EQ(fromJson(c.json, std::nullopt, c.duration), c.expected);
}

// In the first case the downbeats at 6 and 2 are ordered, so bars start at beat 2 and beats 0 and
// 1 become count-in. Each bar takes four beats and ends where the next starts: 2 to 6, then 6 to
// 10. With one beat short, the last bar is padded at the one-second spacing to end at 10, or at
// the later duration 12.5. Numeric strings are accepted, negative and non-numeric entries dropped,
// near-duplicates collapsed, and "initial" beats preferred over top-level ones.
INSTANTIATE_TEST_SUITE_P(
    BeatGridBuilder, BeatGridFromFile,
    testing::Values(
        GridCase{"downbeatSplitsCountIn",
                 R"({"beats":[0,1,2,3,4,5,6,7,8,9],"downbeats":[{"t":6},{"t":2.0}]})",
                 std::nullopt,
                 {Source::detectedDownbeats,
                  {Bar{2, 6, {2, 3, 4, 5}, 4, 4}, Bar{6, 10, {6, 7, 8, 9}, 4, 4}},
                  {0, 1}}},
        GridCase{"shortLastBarIsPadded",
                 R"({"beats":[0,1,2,3,4,5,6,7,8],"downbeats":[2]})",
                 std::nullopt,
                 {Source::detectedDownbeats,
                  {Bar{2, 6, {2, 3, 4, 5}, 4, 4}, Bar{6, 10, {6, 7, 8, 9}, 4, 4}},
                  {0, 1}}},
        GridCase{"lastBarEndsAtLaterDuration",
                 R"({"beats":[0,1,2,3,4,5,6,7,8],"downbeats":[2]})",
                 12.5,
                 {Source::detectedDownbeats,
                  {Bar{2, 6, {2, 3, 4, 5}, 4, 4}, Bar{6, 12.5, {6, 7, 8, 9}, 4, 4}},
                  {0, 1}}},
        GridCase{"downbeatAfterAllBeats",
                 R"({"beats":[0,0.5,1,1.5],"downbeats":[30]})",
                 std::nullopt,
                 {Source::detectedDownbeats, {Bar{0, 2, {0, 0.5, 1, 1.5}, 4, 4}}, {}}},
        GridCase{"mixedListKeepsOnlyNumbers",
                 R"({"beats":[0.5,"1.0",{"t":1.5},-1,"x"," 2.0"]})",
                 std::nullopt,
                 {Source::detectedBeats, {Bar{0.5, 2.5, {0.5, 1.0, 1.5, 2.0}, 4, 4}}, {}}},
        GridCase{"nearDuplicatesCollapse",
                 R"({"beats":[{"t":1.00005},{"time":1.0},{"t":"2"}]})",
                 std::nullopt,
                 {Source::detectedBeats, {Bar{1, 5, {1, 2, 3, 4}, 4, 4}}, {}}},
        GridCase{"initialPayloadWithTopLevelDuration",
                 R"({"initial":{"beats":[0,0.5,1,1.5]},"duration":"9.5","beats":[7]})",
                 std::nullopt,
                 {Source::detectedBeats, {Bar{0, 9.5, {0, 0.5, 1, 1.5}, 4, 4}}, {}}},
        GridCase{"initialThatIsNoObjectIsIgnored",
                 R"({"initial":[1,2],"beats":[1,2,3,4]})",
                 std::nullopt,
                 {Source::detectedBeats, {Bar{1, 5, {1, 2, 3, 4}, 4, 4}}, {}}},
        GridCase{
            "earliestSignatureForEveryBar",
            R"({"beats":[0,1,2,3,4,5],"time_signatures":[{"signature":"4/4","t":30},{"signature":"3/4","time":0}]})",
            std::nullopt,
            {Source::detectedBeats, {Bar{0, 3, {0, 1, 2}, 3, 4}, Bar{3, 6, {3, 4, 5}, 3, 4}}, {}}},
        GridCase{"zeroNumeratorRaisedToOne",
                 R"({"beats":[0,1],"time_signatures":[{"signature":"/4","t":0},{"signature":"0/4","t":1}]})",
                 std::nullopt,
                 {Source::detectedBeats, {Bar{0, 1, {0}, 1, 4}, Bar{1, 2, {1}, 1, 4}}, {}}}),
    [](const testing::TestParamInfo<GridCase> &info) { return info.param.name; });

// At 120 BPM a beat lasts 0.5 s and a 4/4 bar 2 s, so 10 s gives five bars, the last from 8 to 10.
// Applying the grid to three 3/4 measures appends two measures without a source index and sets
// every numerator to 4. The map then holds 5 × 4 = 20 beats: beat 16 is the fifth bar's downbeat
// at 8 s and beat 19 falls at 9.5 s.
TEST(BeatGridBuilder, synthesizesFourFourGridFromBpmAndAppendsMeasures)
{
    const DetectedBeatGrid grid = BeatGridBuilder::load(std::nullopt, 120, 10.0);
    ASSERT_EQ(grid.measures.size(), 5u);
    EXPECT_EQ(grid.source, Source::synthesizedBPM);
    EXPECT_EQ(grid.measures.back(), (Bar{8, 10, {8, 8.5, 9, 9.5}, 4, 4}));

    std::vector<ChartMeasure> chart = measures(3, 3);
    const ChartSyncMap map = BeatGridBuilder::apply(grid, chart, 120);
    ASSERT_EQ(chart.size(), 5u);
    EXPECT_EQ(chart[3].number, 4);
    EXPECT_EQ(chart[4].number, 5);
    EXPECT_FALSE(chart[4].sourceIndex.has_value());
    for (const ChartMeasure &measure : chart)
        EXPECT_EQ(measure.numerator, 4);
    ASSERT_EQ(map.beats.size(), 20u);
    EXPECT_EQ(map.beats[19].measureID, chart[4].id);
    EXPECT_EQ(map.beats[19].baseTime, 9.5);
    EXPECT_TRUE(map.beats[16].isDownbeat);
    EXPECT_FALSE(map.beats[17].isDownbeat);
}

TEST(BeatGridBuilder, shortSongStillGetsOneBar)
{
    // 0.7 s is shorter than one 2 s bar at 120 BPM, yet a full bar is still built rather than
    // none.
    const DetectedBeatGrid grid = BeatGridBuilder::load(std::nullopt, 120, 0.7);
    EXPECT_EQ(grid.measures, (std::vector<Bar>{Bar{0, 2, {0, 0.5, 1, 1.5}, 4, 4}}));
}

TEST(BeatGridBuilder, withoutGridOrBpmMeasuresGetHalfSecondBeats)
{
    // With neither grid nor BPM the loader returns an empty grid. apply then marks the map
    // unavailable and spaces the eight 4/4 measures' 32 beats half a second apart, beat i at 0.5 ×
    // i.
    const DetectedBeatGrid grid = BeatGridBuilder::load(std::nullopt, std::nullopt, 30.0);
    EXPECT_EQ(grid, DetectedBeatGrid{});
    std::vector<ChartMeasure> chart = measures(8);
    const ChartSyncMap map = BeatGridBuilder::apply(grid, chart, std::nullopt);
    EXPECT_EQ(map.source, Source::unavailable);
    ASSERT_EQ(map.beats.size(), 32u);
    for (std::size_t i = 0; i < map.beats.size(); ++i)
        EXPECT_DOUBLE_EQ(map.beats[i].baseTime, 0.5 * static_cast<double>(i));
}

TEST(BeatGridBuilder, measuresBeyondGridContinueAtFallbackTempo)
{
    // The one-bar grid covers beats 0 to 3 at one second each and forces the first measure to 4/4.
    // The two 2/4 measures beyond it continue at the 60 BPM fallback, giving beats 4 to 7 at 4 to
    // 7 s. The downbeat at 0 leaves no count-in.
    const DetectedBeatGrid grid = fromJson(R"({"beats":[0,1,2,3],"downbeats":[0]})");
    std::vector<ChartMeasure> chart = measures(3, 2);
    const ChartSyncMap map = BeatGridBuilder::apply(grid, chart, 60);
    ASSERT_EQ(map.beats.size(), 8u); // the grid bar takes 4/4; two 2/4 bars follow
    EXPECT_EQ(chart[0].numerator, 4);
    EXPECT_EQ(chart[1].numerator, 2);
    EXPECT_EQ(map.beats[4].baseTime, 4.0);
    EXPECT_EQ(map.beats[7].baseTime, 7.0);
    EXPECT_EQ(map.preRollBeatTimes, std::vector<double>{});
}

TEST(BeatGridBuilder, emptyChartGetsOneMeasurePerBar)
{
    std::vector<double> beats;
    for (int i = 0; i < 48; ++i)
        beats.push_back(i * 0.5);
    // 48 half-second beats with a single 3/4 signature make 16 bars. With no chart measures, apply
    // creates one measure per bar, numbered from 1, each taking the bar's numerator.
    const DetectedBeatGrid grid = BeatGridBuilder::gridFromBeats(beats, 0.0, {{0, 3, 4}}, std::nullopt);
    ASSERT_EQ(grid.measures.size(), 16u);
    std::vector<ChartMeasure> chart;
    const ChartSyncMap map = BeatGridBuilder::apply(grid, chart, std::nullopt);
    ASSERT_EQ(chart.size(), 16u);
    EXPECT_EQ(chart[11].number, 12);
    EXPECT_EQ(chart[11].numerator, 3);
    EXPECT_EQ(map.beats.size(), 48u);
    EXPECT_EQ(map.source, Source::detectedDownbeats);
}

TEST(BeatGridBuilder, refusesFilesThatAreNotObjects)
{
    // An array is valid JSON but not an object, so the builder raises its own BeatGridError. A
    // bare number and truncated text instead surface as the parser's parse_error. An unreadable
    // file raises ChartFileError even when BPM and duration are given.
    EXPECT_THROW(fromJson("[1, 2, 3]"), BeatGridError);
    EXPECT_THROW(fromJson("42"), nlohmann::json::parse_error);
    EXPECT_THROW(fromJson("{\"beats\": [1,"), nlohmann::json::parse_error);
    EXPECT_THROW(BeatGridBuilder::load(QUrl::fromLocalFile("/nonexistent/x Metro.json"), 120, 10.0),
                 ChartFileError);
    EXPECT_EQ(BeatGridError().text(), QStringLiteral("The tempo file does not contain valid JSON."));
}

TEST(BeatGridBuilder, fileWithoutBeatsFallsBackToBpmAndArgumentDuration)
{
    // An empty beat list counts as no grid, so 60 BPM is used. The 8 s argument sets the length
    // rather than the file's 100, and at one second per beat that makes two 4/4 bars.
    const DetectedBeatGrid grid = fromJson(R"({"duration": 100, "beats": []})", 60, 8.0);
    EXPECT_EQ(grid.source, Source::synthesizedBPM);
    EXPECT_EQ(grid.measures.size(), 2u);
}

TEST(BeatGridBuilder, hostileTempoFileStaysBounded)
{
    // The fixture is judged only by its effects: one bar, its numerator capped at maxMeterPart, 64
    // beats and an end of 32 s.
    const DetectedBeatGrid grid = BeatGridBuilder::load(
        QUrl::fromLocalFile(test::fixturePath(QStringLiteral("chart-sources/hostile Metro.json"))),
        std::nullopt, std::nullopt);
    ASSERT_EQ(grid.measures.size(), 1u);
    EXPECT_EQ(grid.measures[0].numerator, BeatGridBuilder::maxMeterPart);
    EXPECT_EQ(grid.measures[0].beats.size(), 64u);
    EXPECT_DOUBLE_EQ(grid.measures[0].end, 32.0); // negative and "nan" durations count as absent

    // Times past a day of audio are dropped instead of padding the bar out to infinity.
    const DetectedBeatGrid farBeat = BeatGridBuilder::loadBytes(
        R"({"beats":[0, 1, 1e308], "downbeats":[1e300]})", std::nullopt, std::nullopt);
    ASSERT_EQ(farBeat.measures.size(), 1u);
    // The 1e308 beat and the 1e300 downbeat are dropped, so the bar grows from beats 0 and 1,
    // padded at one-second spacing to four beats that end at 4.
    EXPECT_EQ(farBeat.measures[0].beats, (std::vector<double>{0, 1, 2, 3}));
    EXPECT_DOUBLE_EQ(farBeat.measures[0].end, 4.0);

    // The longest song a chart is made for still fits; a day of bars is refused before it is built.
    EXPECT_EQ(BeatGridBuilder::load(std::nullopt, 300, 7200).measures.size(), 9000u);
    // Above, 300 BPM gives 0.8 s bars, so 7200 s makes 9000 bars. At 120 BPM, 1e15 s would need
    // far more bars, so a ChartSizeError is thrown. 5000 BPM yields an empty grid, and an infinite
    // duration still gives just one bar.
    EXPECT_THROW(BeatGridBuilder::load(std::nullopt, 120, 1e15), ChartSizeError);
    EXPECT_EQ(BeatGridBuilder::load(std::nullopt, 5000, 10.0), DetectedBeatGrid{});
    EXPECT_EQ(
        BeatGridBuilder::load(std::nullopt, 120, std::numeric_limits<double>::infinity()).measures.size(),
        1u);
}
