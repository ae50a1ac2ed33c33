/*
 * Checks the player bar's time text, skip targets and slider range against fixed numbers,
 * including values that are not finite.
 */
#include "ui/PlayerBarRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brisola {
namespace {

TEST(PlayerBarRules, timeTextWritesWholeMinutesAndTwoDigitSeconds)
{
    // Seconds are truncated, not rounded: 65.9 becomes 65 s, which is "1:05", and 59.99 stays
    // "0:59". Minutes never roll into hours, so 3725 s is "62:05". Negative, NaN and infinite
    // input all read "0:00".
    const struct {
        double seconds;
        const char *text;
    } cases[] = {
        {0, "0:00"},
        {65.9, "1:05"},
        {3725, "62:05"},
        {59.99, "0:59"},
        {-1, "0:00"},
        {std::nan(""), "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"},
        {-std::numeric_limits<double>::infinity(), "0:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PlayerBarRules::timeText(c.seconds).toStdString(), c.text) << c.seconds;
}

TEST(PlayerBarRules, timeTextOfAnAbsurdlyLargeValueStaysAWellFormedText)
{
    const QString text = PlayerBarRules::timeText(1e300);
    EXPECT_TRUE(text.contains(QLatin1Char(':')));
    EXPECT_FALSE(text.startsWith(QLatin1Char('-')));
}

TEST(PlayerBarRules, skipsAreClampedToTheAudio)
{
    // Both skips move 10 seconds. Back: 25 − 10 = 15, and 3.2 − 10 clamps to 0. Forward: 20 + 10 =
    // 30, and 96 + 10 clamps to the length of 100.
    EXPECT_DOUBLE_EQ(PlayerBarRules::backTarget(3.2), 0.0);
    EXPECT_DOUBLE_EQ(PlayerBarRules::backTarget(25.0), 15.0);
    EXPECT_DOUBLE_EQ(PlayerBarRules::forwardTarget(96.0, 100.0), 100.0);
    EXPECT_DOUBLE_EQ(PlayerBarRules::forwardTarget(20.0, 100.0), 30.0);
}

TEST(PlayerBarRules, sliderSpansAtLeastOneSecond)
{
    // The maximum is the duration but never below one second; NaN also gives 1.
    EXPECT_DOUBLE_EQ(PlayerBarRules::sliderMaximum(0), 1.0);
    EXPECT_DOUBLE_EQ(PlayerBarRules::sliderMaximum(0.4), 1.0);
    EXPECT_DOUBLE_EQ(PlayerBarRules::sliderMaximum(std::nan("")), 1.0);
    EXPECT_DOUBLE_EQ(PlayerBarRules::sliderMaximum(212.5), 212.5);
}

} // namespace
} // namespace brisola
