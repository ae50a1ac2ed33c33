/*
 * Checks that WebEngineWarmUp passes the window to its step only after a frame that follows
 * armAfterNextFrame, and only once in its lifetime. Frames before arming start nothing, and
 * neither does arming again after it has run.
 */
#include "app/WebEngineWarmUp.h"

#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

using namespace brisola;

TEST(WebEngineWarmUp, runsOnceAfterTheArmedWindowsNextFrameAndNeverBeforeArming)
{
    std::vector<QQuickWindow *> steps;
    WebEngineWarmUp warmUp([&steps](QQuickWindow &window) { steps.push_back(&window); });
    QQuickWindow window;
    window.resize(200, 100);
    window.show();
    QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
    // A first frame is awaited before arming, to show that frames already swapped don't trigger
    // the step.
    ASSERT_TRUE(frames.wait(10000));
    EXPECT_TRUE(steps.empty()) << "frames before arming start nothing";

    QSignalSpy ran(&warmUp, &WebEngineWarmUp::ran);
    warmUp.armAfterNextFrame(&window);
    EXPECT_TRUE(steps.empty()) << "the step waits for a frame";
    ASSERT_TRUE(ran.wait(10000));
    ASSERT_EQ(steps.size(), 1U);
    EXPECT_EQ(steps.front(), &window);
    EXPECT_TRUE(warmUp.hasRun());

    // Armed again (the workspace shown after signing in anew), with more frames: nothing more.
    warmUp.armAfterNextFrame(&window);
    frames.clear();
    window.update();
    ASSERT_TRUE(frames.wait(10000));
    // Events still queued after the frame are delivered before counting, so a late second run
    // would be seen.
    QCoreApplication::processEvents();
    EXPECT_EQ(steps.size(), 1U);
    EXPECT_EQ(ran.size(), 1);
}
