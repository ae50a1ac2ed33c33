#include "TestAudio.h"
#include "TestTimeLimit.h"

#include "playback/AudioGraph.h"
#include "playback/RenderAhead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <semaphore>
#include <thread>

using namespace brisola;
using namespace brisola::test;

namespace {

// A rendering side that counts frames (left = the frame's number, right = its negative) and can
// be held inside a render on purpose.
struct CountingRender {
    std::atomic<int64_t> next{0};
    std::atomic<bool> hold{false};
    std::binary_semaphore held{0};
    std::binary_semaphore release{0};

    void operator()(float *out, int frames)
    {
        if (hold.exchange(false)) {
            held.release();
            release.acquire();
        }
        for (int i = 0; i < frames; ++i, ++next) {
            out[2 * i] = float(next);
            out[2 * i + 1] = -float(next);
        }
    }
};

bool countsFrom(const std::vector<float> &out, int64_t first, int frames)
{
    for (int i = 0; i < frames; ++i)
        if (out[2 * std::size_t(i)] != float(first + i) || out[2 * std::size_t(i) + 1] != -float(first + i))
            return false;
    return true;
}

} // namespace

// The device's thread only copies: while the rendering side is held up inside a render, the device
// goes on reading what was rendered ahead, gap-free, until that is used up; only then does it get
// silence (counted), and after the hold-up the sound continues where it stopped, nothing lost or
// repeated. A read that waited for the rendering side would never return here.
TEST(RenderAhead, keepsTheDeviceFedWhileTheRenderingSideStallsForLessThanItHolds)
{
    CountingRender counting;
    RenderAhead ahead([&](float *out, int frames) { counting(out, frames); }, 1024, 256);
    ahead.start();
    EXPECT_EQ(ahead.heldFrames(), 1024) << "the device starts on rendered sound";

    counting.hold = true; // the next render stalls
    std::vector<float> out(2048 * 2, 1.0f);
    ahead.read(out.data(), 300);
    counting.held.acquire(); // the rendering side is now stuck inside a render
    EXPECT_TRUE(countsFrom(out, 0, 300));
    ahead.read(out.data(), 700);
    EXPECT_TRUE(countsFrom(out, 300, 700));
    EXPECT_EQ(ahead.missedFrames(), 0);

    ahead.read(out.data(), 100); // 24 frames are left
    EXPECT_TRUE(countsFrom(out, 1000, 24));
    EXPECT_TRUE(std::all_of(out.begin() + 48, out.begin() + 200, [](float v) { return v == 0.0f; }));
    EXPECT_EQ(ahead.missedFrames(), 76);

    counting.release.release();
    ahead.stop(); // the stalled render is kept
    ASSERT_GE(ahead.heldFrames(), 256);
    const int held = ahead.heldFrames();
    ahead.read(out.data(), held);
    EXPECT_TRUE(countsFrom(out, 1024, held));
}

// A rendering thread that is due but kept off its processor (a busy host pausing the virtual
// processor it waits on, for 100 ms and more) must not let the device run dry: the device's
// thread renders in its place, gap-free, for as long as it lasts, and the rendering thread carries
// on from there once it runs again.
TEST(RenderAhead, theDevicesThreadRendersInPlaceOfARenderingThreadKeptOffItsProcessor)
{
    CountingRender counting;
    RenderAhead ahead([&](float *out, int frames) { counting(out, frames); }, 1024, 256);
    std::atomic<bool> keepOff{false};
    std::binary_semaphore keptOff{0};
    std::binary_semaphore resume{0};
    ahead.setTurnHook([&] {
        if (keepOff.exchange(false)) {
            keptOff.release();
            resume.acquire();
        }
    });
    ahead.start();
    keepOff = true;
    std::vector<float> out(1024 * 2);
    ahead.read(out.data(), 300);
    keptOff.acquire(); // the rendering thread is now off its processor
    // Let it go however this test ends, or stopping it would wait for ever.
    std::unique_ptr<std::binary_semaphore, void (*)(std::binary_semaphore *)> letGo(
        &resume, [](std::binary_semaphore *s) { s->release(); });
    EXPECT_TRUE(countsFrom(out, 0, 300));
    int64_t next = 300;
    for (int period = 0; period < 20; ++period) { // six times what the ring holds
        SCOPED_TRACE(period);
        ASSERT_GE(ahead.fill(300), 300);
        ahead.read(out.data(), 300);
        ASSERT_TRUE(countsFrom(out, next, 300));
        next += 300;
    }
    EXPECT_EQ(ahead.missedFrames(), 0);
    EXPECT_LE(ahead.fill(1 << 20), ahead.aheadFrames()) << "never more than the device's thread reads";

    letGo.reset();
    ahead.stop();
    const int held = ahead.heldFrames();
    ahead.read(out.data(), held);
    EXPECT_TRUE(countsFrom(out, next, held)) << "nothing lost or rendered twice";
}

// A key change readies its pitch shifter away from the rendering side: while that set-up is held
// up on purpose, rendering goes on at the old key without waiting for it, and the new key follows
// once it is ready. Rendering that waited for the set-up would deliver nothing more until the test
// lets the set-up end, which it does only once a second of sound came or the test's time is up.
TEST(RenderAhead, aKeyChangeWhoseSetUpIsSlowDoesNotHoldUpRendering)
{
    constexpr int rate = 48000;
    AudioGraph graph(rate);
    graph.setRendering(true);
    auto tone = std::make_shared<AudioBuffer>();
    tone->sampleRate = rate;
    tone->channels = 2;
    tone->samples = sine(rate, 2, 4.0, 440, 0.5f);
    PlayerNode *player = graph.addPlayer(PlayerNode::Route::TimePitch);
    player->scheduleSegment(tone, 0, tone->frames());
    graph.play({player});

    std::binary_semaphore settingUp{0};
    std::binary_semaphore finish{0};
    graph.timePitch().setSetUpHook([&] {
        settingUp.release();
        finish.acquire();
    });
    std::thread keyChange([&] { graph.timePitch().setPitchCents(200); });
    settingUp.acquire();

    RenderAhead ahead(graph, 4800, 256);
    std::atomic<bool> started{false};
    std::thread starting([&] {
        ahead.start(); // returns once the first sound is rendered
        started = true;
    });
    std::vector<float> heard(std::size_t(rate) * 2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testTimeLimitMs());
    int done = 0;
    while (done < rate && std::chrono::steady_clock::now() < deadline) { // as fast as it renders
        const int n = started ? std::min(ahead.heldFrames(), rate - done) : 0;
        if (n == 0) {
            std::this_thread::yield();
            continue;
        }
        ahead.read(heard.data() + 2 * std::size_t(done), n);
        done += n;
    }
    if (done < rate) {
        finish.release(); // or the rendering side may wait for ever
        keyChange.join();
        starting.join();
        FAIL() << "rendering waited for the key change's set-up: " << done << " of " << rate
               << " frames within the test's time";
    }
    starting.join();
    EXPECT_EQ(ahead.missedFrames(), 0);
    EXPECT_NEAR(dominantFrequency(heard, 2, 0, rate / 2, 16384, rate), 440, 2.0) << "the old key, unbroken";

    finish.release();
    keyChange.join();
    ahead.stop();
    std::vector<float> after(std::size_t(rate) * 2);
    graph.render(after.data(), rate);
    EXPECT_NEAR(dominantFrequency(after, 2, 0, rate / 2, 16384, rate), 440 * std::pow(2.0, 2.0 / 12), 2.0);
}
