#include "core/MemoryRelease.h"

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
    EXPECT_TRUE(QTest::qWaitFor([&] { return MemoryRelease::trimsRun() > before; }, 10000));
    MemoryRelease::afterScreenClosed();
    EXPECT_TRUE(QTest::qWaitFor([&] { return MemoryRelease::trimsRun() > before + 1; }, 10000));
    EXPECT_EQ(MemoryRelease::trimsRun(), before + 2);
}
