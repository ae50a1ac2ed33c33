/*
 * Checks the studio's layout and zoom arithmetic: timeline width, zoom steps and labels, pinch
 * limits, playhead size and place, scrub time, the progress floor and track tints. Each test feeds
 * fixed numbers to one StemsStudio function, so the tables also serve as worked examples of the
 * rules.
 */
#include "stems/StemsStudioRules.h"

#include <gtest/gtest.h>

#include <vector>

using namespace brisola;
namespace Rules = brisola::StemsStudio;

TEST(StemsStudioRules, TimelineWidthKeepsItsMinimumAndScalesWithZoom)
{
    struct Case {
        double width, zoom, expected;
    };
    // The expected widths are the track width less 282, at least 240, times the zoom: 1200 gives
    // 918 and 918 × 8 = 7344, while 400 − 282 = 118 falls under the floor, so 240, or 480 at zoom
    // 2.
    for (const Case &c : std::vector<Case>{{400, 1, 240}, {400, 2, 480}, {1200, 1, 918}, {1200, 8, 7344}})
        EXPECT_DOUBLE_EQ(Rules::timelineWidth(c.width, c.zoom), c.expected) << c.width << " × " << c.zoom;
}

TEST(StemsStudioRules, ZoomButtonsWalkTheStepsBothWays)
{
    // Walking up and then back down catches a skipped or repeated step, since the whole sequence
    // is compared.
    std::vector<double> walk{1};
    while (Rules::canZoomIn(walk.back()))
        walk.push_back(Rules::zoomIn(walk.back()));
    EXPECT_EQ(walk, (std::vector<double>{1, 1.5, 2, 3, 4, 6, 8}));
    std::vector<double> back{8};
    while (Rules::canZoomOut(back.back()))
        back.push_back(Rules::zoomOut(back.back()));
    EXPECT_EQ(back, (std::vector<double>{8, 6, 4, 3, 2, 1.5, 1}));
    EXPECT_FALSE(Rules::canZoomOut(1));
    EXPECT_FALSE(Rules::canZoomIn(8));
}

TEST(StemsStudioRules, OffStepZoomMovesToTheNextStepBeyondTheMargin)
{
    struct Case {
        double zoom, in, out;
    };
    // 2.005 lies within the margin of step 2, so zooming in goes to 3 and zooming out goes to 1.5;
    // 1.25 simply goes to its two neighbours.
    for (const Case &c : std::vector<Case>{{1.25, 1.5, 1}, {2.005, 3, 1.5}, {7.995, 8, 6}, {1.005, 1.5, 1}}) {
        EXPECT_DOUBLE_EQ(Rules::zoomIn(c.zoom), c.in) << c.zoom;
        EXPECT_DOUBLE_EQ(Rules::zoomOut(c.zoom), c.out) << c.zoom;
    }
}

TEST(StemsStudioRules, ZoomLabelIsTheWholePercent)
{
    struct Case {
        double zoom;
        const char *label;
    };
    // 1.2599 gives 125%, not 126%, so the percent is cut down to a whole number rather than
    // rounded.
    for (const Case &c :
         std::vector<Case>{{1, "100%"}, {1.5, "150%"}, {8, "800%"}, {2.005, "200%"}, {1.2599, "125%"}})
        EXPECT_EQ(Rules::zoomLabel(c.zoom), QString::fromLatin1(c.label)) << c.zoom;
}

TEST(StemsStudioRules, PinchStopsAtTheEndsAndStartsFromTheLastZoom)
{
    // Pinches clamp to 1..8 (4 × 3 = 12 stops at 8) but are not snapped to the button steps, as
    // 1.25 shows.
    EXPECT_DOUBLE_EQ(Rules::pinchZoom(1, 0.5), 1);
    EXPECT_DOUBLE_EQ(Rules::pinchZoom(4, 3), 8);
    EXPECT_DOUBLE_EQ(Rules::pinchZoom(1, 1.25), 1.25);
    // The next pinch multiplies the zoom the last one left, not 1.
    const double afterFirst = Rules::pinchZoom(1, 2.5);
    EXPECT_DOUBLE_EQ(Rules::pinchZoom(afterFirst, 2), 5);
}

TEST(StemsStudioRules, PlayheadCoversRulerAndRowsAndCentresOnTheTime)
{
    // The height is 26 plus 84 per row. The offset is width × time / duration − 6.5, e.g. 918 × 30
    // / 60 − 6.5 = 452.5; a zero duration puts the playhead at the start.
    EXPECT_DOUBLE_EQ(Rules::playheadHeight(6), 530);
    EXPECT_DOUBLE_EQ(Rules::playheadHeight(0), 26);
    struct Case {
        double width, time, duration, expected;
    };
    for (const Case &c : std::vector<Case>{
             {918, 0, 60, -6.5}, {918, 30, 60, 452.5}, {918, 60, 60, 911.5}, {918, 10, 0, -6.5}})
        EXPECT_DOUBLE_EQ(Rules::playheadOffset(c.width, c.time, c.duration), c.expected) << c.time;
}

TEST(StemsStudioRules, ScrubClampsToTheRecordingAndNeedsDurationAndWidth)
{
    struct Case {
        double anchor, dx, width, duration;
        std::optional<double> expected;
    };
    // The anchor moves by dx's share of the width times the duration: 10 + 100 / 1000 × 60 = 16,
    // clamped to 0..60; a zero duration or width gives no time.
    for (const Case &c : std::vector<Case>{{10, 100, 1000, 60, 16},
                                           {10, -5000, 1000, 60, 0},
                                           {10, 5000, 1000, 60, 60},
                                           {10, 100, 1000, 0, std::nullopt},
                                           {10, 100, 0, 60, std::nullopt}})
        EXPECT_EQ(Rules::scrubTime(c.anchor, c.dx, c.width, c.duration), c.expected)
            << c.dx << " " << c.width;
}

TEST(StemsStudioRules, ProgressBarShowsAtLeastTheStart)
{
    EXPECT_DOUBLE_EQ(Rules::progressValue(0), 0.02);
    EXPECT_DOUBLE_EQ(Rules::progressValue(0.01), 0.02);
    EXPECT_DOUBLE_EQ(Rules::progressValue(0.5), 0.5);
}

TEST(StemsStudioRules, TintsFollowTheStemAndAnUnknownStemTakesTheFirst)
{
    const QColor blue(Qt::blue), ink(Qt::black);
    // The second argument is the kind: stems take a colour by name, and an unknown name takes the
    // vocals colour; the mix takes the accent and the click takes the ink.
    const QColor vocals = Rules::tint("vocals", "stem", blue, ink);
    EXPECT_EQ(vocals, QColor::fromRgbF(0.00f, 0.70f, 0.86f));
    EXPECT_EQ(Rules::tint("drums", "stem", blue, ink), QColor::fromRgbF(0.00f, 0.79f, 0.92f));
    EXPECT_EQ(Rules::tint("bass", "stem", blue, ink), QColor::fromRgbF(0.13f, 0.86f, 0.96f));
    EXPECT_EQ(Rules::tint("other", "stem", blue, ink), QColor::fromRgbF(0.36f, 0.90f, 0.98f));
    EXPECT_EQ(Rules::tint("piano", "stem", blue, ink), vocals);
    EXPECT_EQ(Rules::tint("mix", "mix", blue, ink), blue);
    EXPECT_EQ(Rules::tint("click", "click", blue, ink), ink);
}
