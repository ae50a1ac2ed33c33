/*
 * Checks PDFBeatLayout. It places one box per chart beat inside the barline intervals of detected
 * staff systems, hit-tests page points against those boxes and picks an anchor box for a
 * rectangle. The helpers build a system with its left edge at 50, build measures of fresh beats,
 * and read the lefts and widths of a result. Each case then compares numbers traced by hand from
 * the intervals.
 */
#include "reader/PDFBeatLayout.h"

#include <gtest/gtest.h>

#include <vector>

using namespace brisola;

namespace {

// With the default height of 40 a staff space is 10. That is the unit of the one-and-a-half-space
// barline distance used in the cases below.
PDFStaffSystem systemOf(std::vector<double> barlines, std::vector<double> notes, double bottom = 300,
                        double height = 40, int page = 0)
{
    return {page, bottom, bottom + height, 50, std::move(barlines), std::move(notes)};
}

// Beats of one measure share a fresh bar id and carry their index within it. They also carry a
// running position over all beats and a flag set only on the first, so {2, 1} gives positions 0, 1
// and 2.
std::vector<ResolvedChartBeat> measures(std::vector<int> counts)
{
    std::vector<ResolvedChartBeat> beats;
    for (int n : counts) {
        const QUuid bar = newUuid();
        for (int i = 0; i < n; ++i)
            beats.push_back({newUuid(), bar, i, static_cast<double>(beats.size()), i == 0});
    }
    return beats;
}

std::vector<double> lefts(const std::vector<PDFBeatLocation> &locations)
{
    std::vector<double> out;
    for (const auto &l : locations)
        out.push_back(l.bounds.left());
    return out;
}

std::vector<double> widths(const std::vector<PDFBeatLocation> &locations)
{
    std::vector<double> out;
    for (const auto &l : locations)
        out.push_back(l.bounds.width());
    return out;
}

} // namespace

TEST(PDFBeatLayout, laysMeasuresIntoBarlineIntervals)
{
    struct Case {
        const char *name;
        PDFStaffSystem system;
        std::vector<int> bars;
        std::vector<double> lefts;
        std::vector<double> widths;
    };
    const std::vector<Case> cases = {
        {"notes match the beats",
         systemOf({150}, {60, 85, 110, 130}),
         {4},
         {60, 85, 110, 130},
         {25, 25, 20, 20}},
        {"fewer notes: spread from the first note",
         systemOf({150}, {60, 100, 130}),
         {4},
         {60, 82.5, 105, 127.5},
         {22.5, 22.5, 22.5, 22.5}},
        {"no notes: spread from the interval start",
         systemOf({150}, {}),
         {4},
         {50, 75, 100, 125},
         {25, 25, 25, 25}},
        {"a note at the start belongs, one at the barline does not",
         systemOf({150, 250}, {50, 150}),
         {1, 1},
         {50, 150},
         {100, 100}},
        {"onsets 0.4 apart give a box 1 wide", systemOf({150}, {60, 60.4}), {2}, {60, 60.4}, {1, 89.6}},
        {"more measures than intervals leave the rest without boxes",
         systemOf({150, 250}, {}),
         {4, 4, 4},
         {50, 75, 100, 125, 150, 175, 200, 225},
         {25, 25, 25, 25, 25, 25, 25, 25}},
        {"an opening barline at the staff start closes no measure",
         systemOf({50, 150}, {60, 85, 110, 130}),
         {4},
         {60, 85, 110, 130},
         {25, 25, 20, 20}},
        {"nor does one within one and a half staff spaces of it",
         systemOf({64.9, 150}, {}),
         {2},
         {64.9, 107.45},
         {42.55, 42.55}},
        {"one further away does", systemOf({65.1, 150}, {}), {1, 1}, {50, 65.1}, {15.1, 84.9}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto locations = PDFBeatLayout::locations({c.system}, measures(c.bars));
        const std::vector<double> l = lefts(locations), w = widths(locations);
        ASSERT_EQ(l.size(), c.lefts.size());
        for (std::size_t i = 0; i < l.size(); ++i) {
            EXPECT_NEAR(l[i], c.lefts[i], 1e-9) << i;
            EXPECT_NEAR(w[i], c.widths[i], 1e-9) << i;
        }
    }
}

TEST(PDFBeatLayout, boxesReachBelowAndAboveTheSystem)
{
    struct Case {
        double height;
        double y;
        double boxHeight;
    };
    // A box runs from 0.75 system heights below the bottom to 0.75 above the top, so height 40
    // gives 270 to 370. A height of 0.8 is taken as 1, which gives 299.25 and 2.5.
    for (const Case &c : {Case{40, 270, 100}, Case{0.8, 299.25, 2.5}}) {
        const auto locations =
            PDFBeatLayout::locations({systemOf({150}, {}, 300, c.height, 2)}, measures({2}));
        ASSERT_EQ(locations.size(), 2u);
        for (const auto &l : locations) {
            EXPECT_DOUBLE_EQ(l.bounds.top(), c.y); // the lower edge: y grows upwards
            EXPECT_DOUBLE_EQ(l.bounds.height(), c.boxHeight);
            EXPECT_EQ(l.pageIndex, 2);
        }
    }
    EXPECT_TRUE(PDFBeatLayout::locations({}, measures({4})).empty());
    EXPECT_TRUE(PDFBeatLayout::locations({systemOf({150}, {})}, {}).empty());
}

TEST(PDFBeatLayout, groupsOnlyConsecutiveBeatsOfOneMeasureAndGivesARepeatedIdNoSecondBox)
{
    const QUuid a = newUuid(), b = newUuid();
    std::vector<ResolvedChartBeat> beats;
    for (const QUuid &bar : {a, a, b, b, a})
        beats.push_back({newUuid(), bar, 0, static_cast<double>(beats.size()), false});
    // The bars run a, a, b, b, a, and the last a starts a new group instead of joining the first.
    // So the groups fill 50..150 with two beats 50 wide, then 150..250 the same way, then 250..350
    // with one beat.
    const auto locations = PDFBeatLayout::locations({systemOf({150, 250, 350, 450}, {})}, beats);
    // A, B, A: three intervals used, the fourth left empty.
    EXPECT_EQ(lefts(locations), (std::vector<double>{50, 100, 150, 200, 250}));

    std::vector<ResolvedChartBeat> repeated = measures({2, 2});
    // The fourth beat reuses the first beat's id, so only three boxes come back. The second
    // measure's first beat still sits at 150, and the place of its second beat gets nothing.
    repeated[3].id = repeated[0].id;
    const auto boxes = PDFBeatLayout::locations({systemOf({150, 250}, {})}, repeated);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].beatID, repeated[0].id);
    EXPECT_DOUBLE_EQ(boxes[0].bounds.left(), 50);
    EXPECT_DOUBLE_EQ(boxes[2].bounds.left(), 150); // the repeat's own place stays empty
}

TEST(PDFBeatLayout, hitTestIncludesLeftAndLowerEdgesOnlyAndStaysOnItsPage)
{
    const QUuid first = newUuid(), second = newUuid(), elsewhere = newUuid();
    const std::vector<PDFBeatLocation> boxes = {{first, 0, QRectF(50, 270, 25, 100)},
                                                {second, 0, QRectF(75, 270, 25, 100)},
                                                {elsewhere, 1, QRectF(0, 0, 500, 500)}};
    struct Case {
        QPointF point;
        int page;
        std::optional<QUuid> beat;
    };
    // Boxes include their left and lower edges but not their right and upper ones. So (75, 300)
    // goes to the second box, while (100, 300) and (60, 370) go to none. The page-wide box answers
    // only on page 1.
    const std::vector<Case> cases = {
        {{50, 270}, 0, first},         {{74.99, 369.99}, 0, first},  {{75, 300}, 0, second},
        {{100, 300}, 0, std::nullopt}, {{60, 370}, 0, std::nullopt}, {{49.99, 300}, 0, std::nullopt},
        {{60, 300}, 1, elsewhere},     {{60, 300}, 2, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << "," << c.point.y() << " page " << c.page);
        EXPECT_EQ(PDFBeatLayout::beatID(c.point, c.page, boxes), c.beat);
    }
}

TEST(PDFBeatLayout, anchorIsTheNearestLeftEdgeMiddleOnThePageAndTheFirstOfEqualOnes)
{
    const QUuid near = newUuid(), far = newUuid(), tie = newUuid(), other = newUuid();
    const std::vector<PDFBeatLocation> boxes = {{other, 1, QRectF(100, 100, 10, 10)},
                                                {far, 0, QRectF(300, 100, 10, 10)},
                                                {near, 0, QRectF(110, 95, 10, 10)},
                                                {tie, 0, QRectF(90, 95, 10, 10)}};
    // From the lower left corner (100, 100) to the left-edge middles (110, 100) and (90, 100).
    const auto anchor = PDFBeatLayout::anchor(QRectF(100, 100, 56, 24), 0, boxes);
    // near and tie are both 10 from the corner; near is listed first and wins.
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->beatID, near);
    EXPECT_FALSE(PDFBeatLayout::anchor(QRectF(100, 100, 56, 24), 3, boxes));
    EXPECT_EQ(PDFBeatLayout::anchor(QRectF(0, 0, 1, 1), 1, boxes)->beatID, other);
}

// Each onset is the start of one of count equal steps, so the end itself never appears. A count of
// 0 still yields the start.
TEST(PDFBeatLayout, evenOnsetsEndOneStepBeforeTheEnd)
{
    EXPECT_EQ(PDFBeatLayout::evenOnsets(0, 100, 4), (std::vector<double>{0, 25, 50, 75}));
    EXPECT_EQ(PDFBeatLayout::evenOnsets(10, 20, 1), (std::vector<double>{10}));
    EXPECT_EQ(PDFBeatLayout::evenOnsets(10, 20, 0), (std::vector<double>{10}));
}
