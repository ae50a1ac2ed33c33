/*
 * Tests the pure helpers behind the stems studio: the texts for tempo, key and pitch, the geometry
 * of waveform bars and ruler ticks, and the mapping of drags and clicks to seek times and pan,
 * plus lane dimming and tints. Each test feeds fixed inputs to these functions and compares the
 * results with worked values, so no state is shared and the tests need no order.
 */
#include "stems/StemsLaneRules.h"
#include "stems/StemsToolTexts.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace brisola;

TEST(StemsToolTexts, TempoKeyAndLabelTexts)
{
    using namespace StemsTexts;
    // Pairs a computed text with the one expected, so the table below can list every case and one
    // loop checks them all.
    struct Case {
        QString got, expected;
    };
    // With a known tempo the rate becomes beats per minute, 97 × 1.25 = 121.25 shown as "121";
    // with no tempo (nullopt) it shows as a percentage instead.
    const Case cases[] = {
        {tempoText(1.25, 97), "121"},
        {tempoText(0.5, 97), "49"}, // 48.5 rounds away from zero
        {tempoText(1.0, 120), "120"},
        {tempoText(0.9, 120), "108"},
        {tempoText(1.0, std::nullopt), "100%"},
        {tempoText(1.25, std::nullopt), "125%"},
        {rateLabel(0.9, 120), QStringLiteral("108 BPM \u00B7 90%")},
        {rateLabel(0.6, std::nullopt), "60%"},
        {signedText(3), "+3"},
        {signedText(-2), "-2"},
        {signedText(0), "0"},
        {keyText("", 0), "Key"},
        {keyText("", 3), "+3"},
        {keyText("", -2), "-2"},
        {keyText("C", 2), "D"},
        {pitchLabel("C", 2), "D (+2)"},
        {pitchLabel("C", 0), "C (original)"},
        {pitchLabel("", 0), "0"},
        {pitchLabel("", -6), "-6"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.expected);
    EXPECT_EQ(pct(0.125), 13); // half away from zero, not to even
    // The tempo list has 9 choices and the pitch list 13, starting at -6.
    EXPECT_EQ(tempoRates().size(), 9);
    EXPECT_EQ(pitchShifts().size(), 13);
    EXPECT_EQ(pitchShifts().front().toInt(), -6);
}

TEST(StemsLanes, WaveformBarsGroupPeaks)
{
    using StemsLanes::waveformBars;
    // Every peak is 0.1 except one at 0.9, so the bar that holds index 4321 stands out from the
    // rest.
    std::vector<float> peaks(8000, 0.1f);
    peaks[4321] = 0.9f;

    // Narrower than one pitch: one bar of the largest peak.
    const auto one = waveformBars(peaks, QRectF(0, 0, 1.5, 40));
    // A width under one slot still gives one bar, 0.9 × 40 = 36 high, filling 72% of the 1.5 point
    // width.
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0].height(), 36, 1e-5);
    EXPECT_DOUBLE_EQ(one[0].width(), 1.5 * 0.72);

    // Wide enough for every peak: one bar each.
    EXPECT_EQ(waveformBars(peaks, QRectF(0, 0, 20000, 40)).size(), 8000u);
    // 800 points: 400 bars, the loud peak in its group's bar only.
    const auto grouped = waveformBars(peaks, QRectF(10, 0, 800, 40));
    // 8000 peaks over 400 bars is 20 peaks per bar, so index 4321 falls in bar 216 (4321 / 20 =
    // 216.05), 36 high, while bar 215 shows only 0.1 × 40 = 4.
    ASSERT_EQ(grouped.size(), 400u);
    EXPECT_DOUBLE_EQ(grouped[0].left(), 10);
    EXPECT_NEAR(grouped[216].height(), 36, 1e-5);
    EXPECT_NEAR(grouped[215].height(), 4, 1e-5);

    // No peaks, or no width, gives no bars rather than a division by zero.
    EXPECT_TRUE(waveformBars({}, QRectF(0, 0, 100, 40)).empty());
    EXPECT_TRUE(waveformBars(peaks, QRectF(0, 0, 0, 40)).empty());

    // A silent peak still shows a 1.5 point line; a full one fills the height, centred.
    const auto quiet = waveformBars({0.0f, 1.0f}, QRectF(0, 10, 4, 40));
    // Two peaks over 4 points give 2 point slots, so the second bar starts at x = 2; the rect
    // spans y 10 to 50, centred at 30.
    ASSERT_EQ(quiet.size(), 2u);
    EXPECT_DOUBLE_EQ(quiet[0].height(), 1.5);
    EXPECT_DOUBLE_EQ(quiet[0].center().y(), 30);
    EXPECT_DOUBLE_EQ(quiet[1].top(), 10);
    EXPECT_DOUBLE_EQ(quiet[1].height(), 40);
    EXPECT_DOUBLE_EQ(quiet[1].left(), 2);
}

TEST(StemsLanes, RulerTicks)
{
    using StemsLanes::rulerTicks;
    // With no beats, a tick falls on each whole second from 0 to 12 for 12.5 seconds, every fifth
    // one major.
    const auto seconds = rulerTicks({}, {}, 12.5);
    ASSERT_EQ(seconds.size(), 13u);
    for (std::size_t t = 0; t < seconds.size(); ++t) {
        EXPECT_EQ(seconds[t].time, double(t));
        EXPECT_EQ(seconds[t].major, t % 5 == 0) << t;
    }
    // A zero duration gives no ticks even when beats are known.
    EXPECT_TRUE(rulerTicks({0.5, 1.0}, {0}, 0).empty());
    // The second list picks major beats by index: beats 0 and 3 here.
    const auto beats = rulerTicks({0.5, 1.0, 1.5, 2.0}, {0, 3}, 10);
    ASSERT_EQ(beats.size(), 4u);
    EXPECT_TRUE(beats[0].major);
    EXPECT_FALSE(beats[1].major);
    EXPECT_TRUE(beats[3].major);

    // A tick at 5 s of 10 s across 200 points sits at x = 100; major ticks rise from the bottom to
    // 80% of the height.
    const QRectF major = StemsLanes::rulerTickRect({5, true}, 10, QSizeF(200, 26));
    EXPECT_DOUBLE_EQ(major.left(), 100);
    EXPECT_DOUBLE_EQ(major.bottom(), 26);
    EXPECT_DOUBLE_EQ(major.height(), 26 * 0.8);
    // Click ticks are 34% of the height and centred: (76 − 25.84) / 2 from the top.
    const QRectF click = StemsLanes::clickTickRect({5, false}, 10, QSizeF(200, 76));
    EXPECT_DOUBLE_EQ(click.height(), 76 * 0.34);
    EXPECT_DOUBLE_EQ(click.top(), (76 - 76 * 0.34) / 2);
    EXPECT_DOUBLE_EQ(click.width(), 1.2);
}

TEST(StemsLanes, SeekPanDimmingAndTints)
{
    using StemsLanes::seekTime;
    // The x position maps across the width to time, clamped to [0, duration]: 50 / 200 × 10 = 2.5;
    // a zero duration or width gives no time at all.
    EXPECT_EQ(seekTime(50, 200, 10), 2.5);
    EXPECT_EQ(seekTime(-5, 200, 10), 0.0);
    EXPECT_EQ(seekTime(250, 200, 10), 10.0);
    EXPECT_EQ(seekTime(200, 200, 10), 10.0);
    EXPECT_FALSE(seekTime(50, 200, 0));
    EXPECT_FALSE(seekTime(50, 0, 10));

    // A 30 point drag moves pan by 0.5, so 60 points span half the range; results clamp to [-1,
    // 1], as 90 points from 0 shows.
    EXPECT_FLOAT_EQ(StemsLanes::panFromDrag(0, 30), 0.5f);
    EXPECT_FLOAT_EQ(StemsLanes::panFromDrag(0, 90), 1.0f);
    EXPECT_FLOAT_EQ(StemsLanes::panFromDrag(0.5f, -30), 0.0f);
    EXPECT_FLOAT_EQ(StemsLanes::panFromDrag(-0.5f, -120), -1.0f);

    // A lane is dimmed when muted, or when some lane is soloed and it is not; muting wins even
    // over its own solo.
    struct Dim {
        bool muted, solo, anySolo, dimmed;
    };
    for (const Dim &d :
         {Dim{false, false, false, false}, Dim{true, false, false, true}, Dim{false, false, true, true},
          Dim{false, true, true, false}, Dim{true, true, true, true}})
        EXPECT_EQ(StemsLanes::isDimmed(d.muted, d.solo, d.anySolo), d.dimmed);

    EXPECT_EQ(StemsLanes::stemTint("vocals"), QColor::fromRgbF(0.00f, 0.70f, 0.86f));
    EXPECT_EQ(StemsLanes::stemTint("other"), QColor::fromRgbF(0.36f, 0.90f, 0.98f));
    // tint returns one of its two given colours; these cases pin which one for these names and
    // flags.
    EXPECT_EQ(StemsLanes::tint("mix", true, false, Qt::blue, Qt::black), QColor(Qt::blue));
    EXPECT_EQ(StemsLanes::tint("click", false, true, Qt::blue, Qt::black), QColor(Qt::black));
}
