/*
 * Checks the login gate's layout rules as pure functions of window width and status text. Tables
 * pin where the two columns stack, where the stacked padding shrinks, and which status lines read
 * as failures.
 */
#include "account/LoginGateLayout.h"

#include <gtest/gtest.h>

using brisola::LoginGateLayout;

TEST(LoginGateLayout, switchesAtItsWidths)
{
    struct Row {
        double width;
        bool sideBySide;
        double padding;
    };
    // Rows straddle each boundary. 960 is still side by side while 959.5 stacks, so the cut is
    // exactly at 960. Padding stays 42 down to 760 and drops to 24 at 759.
    const Row rows[] = {{1600, true, 42}, {960, true, 42},  {959.5, false, 42}, {959, false, 42},
                        {760, false, 42}, {759, false, 24}, {320, false, 24}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.width);
        EXPECT_EQ(LoginGateLayout::isSideBySide(row.width), row.sideBySide);
        EXPECT_EQ(LoginGateLayout::stackedPadding(row.width), row.padding);
    }
}

TEST(LoginGateLayout, anyMentionOfAnErrorReadsAsAFailure)
{
    struct Row {
        const char *status;
        bool failure;
    };
    const Row rows[] = {{"No active window to sign in", false},
                        {"Opening Google...", false},
                        {"Signed in", false},
                        {"", false},
                        {"Sign-in error 3: Google returned no authorization code", true},
                        {"error", true},
                        {"ERRORS everywhere", true},
                        {"Network error 1: The server refused the connection.", true}};
    for (const Row &row : rows)
        EXPECT_EQ(LoginGateLayout::isErrorStatus(QString::fromUtf8(row.status)), row.failure) << row.status;
}
