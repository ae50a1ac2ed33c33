#include "core/MemoryRelease.h"
#include "TestLoop.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace brisola;

// Closing a screen tears down several objects in a row: their calls make one trim, and a screen
// closed after it makes the next.
TEST(MemoryRelease, closesTogetherMakeOneTrimAndALaterCloseAnother)
{
    const int before = MemoryRelease::trimsRun();
    for (int i = 0; i < 3; ++i)
        MemoryRelease::afterScreenClosed();
    EXPECT_TRUE(test::waitUntil([&] { return MemoryRelease::trimsRun() > before; }));
    MemoryRelease::afterScreenClosed();
    EXPECT_TRUE(test::waitUntil([&] { return MemoryRelease::trimsRun() > before + 1; }));
    EXPECT_EQ(MemoryRelease::trimsRun(), before + 2);
}
