// The render thread must never allocate: the sound card does not wait for the allocator. This
// program replaces the C allocator's entry points (which operator new, the C++ library and Rubber
// Band all reach) with counting forwarders, and counts what the graph's render() asks for.
#include "TestAudio.h"
#include "TestLoop.h"

#include "playback/ManualOutput.h"
#include "playback/PracticePlaybackEngine.h"
#include "playback/StemsPlaybackEngine.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
// The forwarders reach glibc's own allocator through these names, because calling malloc from
// inside the replacement malloc would only call the replacement again.
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *pointer, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void *pointer);
}

namespace {

// The flag is per thread, so allocations made by any other thread at the same time stay out of the
// tally; only code that sets the flag on its own thread is counted.
thread_local bool t_rendering = false;
std::atomic<int> g_renderAllocations{0};

inline void noteAllocation()
{
    // Relaxed ordering is enough because the tally is read back on the same thread that added to
    // it.
    if (t_rendering)
        g_renderAllocations.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

extern "C" {
void *malloc(std::size_t size)
{
    noteAllocation();
    return __libc_malloc(size);
}
void *calloc(std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc(count, size);
}
void *realloc(void *pointer, std::size_t size)
{
    noteAllocation();
    return __libc_realloc(pointer, size);
}
void *memalign(std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}
// Both aligned forms go through memalign, so each request is counted exactly once.
void *aligned_alloc(std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}
// On failure this reports ENOMEM and leaves *out untouched, as posix_memalign's callers expect.
int posix_memalign(void **out, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    void *pointer = __libc_memalign(alignment, size);
    if (!pointer)
        return ENOMEM;
    *out = pointer;
    return 0;
}
// Freeing is passed straight through and not counted; only requests for memory add to the tally.
void free(void *pointer)
{
    __libc_free(pointer);
}
}

using namespace brisola;
using namespace brisola::test;

namespace {

constexpr int kRate = 48000;

// Renders as an output's render thread does, counting its allocations; completions are then
// delivered on this (main) thread outside the count.
int renderCounting(AudioGraph &graph, double seconds)
{
    // The buffer is static and built while the flag is still false, so its one allocation happens
    // outside every count.
    static std::vector<float> buffer(std::size_t(AudioGraph::kMaxQuantum) * 2);
    const int before = g_renderAllocations.load();
    // The audio is rendered in chunks of 480 frames; for example, 0.6 s at 48000 Hz is 28800
    // frames, which is 60 renders.
    for (int left = int(seconds * kRate); left > 0; left -= 480) {
        // The flag is raised only around render(), so the loop's own bookkeeping is not counted.
        t_rendering = true;
        graph.render(buffer.data(), std::min(left, 480));
        t_rendering = false;
    }
    // Only the difference is returned, so allocations counted by earlier tests do not affect this
    // one.
    const int counted = g_renderAllocations.load() - before;
    // Events and completions are handled after the count, so whatever they allocate is left out of
    // it.
    QCoreApplication::processEvents();
    graph.deliverEvents();
    return counted;
}

} // namespace

TEST(RenderAllocation, theCounterSeesAnAllocationOnTheRenderThread)
{
    // This checks that the replacement functions are really in use; if a flagged new went
    // uncounted, every zero in the tests below would prove nothing.
    t_rendering = true;
    auto *probe = new std::vector<int>(1000);
    t_rendering = false;
    delete probe;
    EXPECT_GE(g_renderAllocations.load(), 1);
}

TEST(RenderAllocation, thePracticePlayerRendersWithoutAllocating)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/tone.wav";
    ASSERT_TRUE(writeWav(path, kRate, 2, sine(kRate, 2, 4.0, 440, 0.5f)));
    auto manual = std::make_unique<ManualOutput>(kRate);
    PracticePlaybackEngine engine(std::move(manual));
    engine.load(path, {{0.5, true}, {1.0, false}, {1.5, false}, {2.0, true}}, {0.25});
    engine.play();
    AudioGraph &graph = engine.graph();

    struct Step {
        const char *what;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"start at pitch 0", [] {}},
        {"pitch 0 to +3 while playing", [&] { engine.setPitch(3); }},
        {"+3 to +5", [&] { engine.setPitch(5); }},
        {"+5 to -12", [&] { engine.setPitch(-12); }},
        {"-12 to +12", [&] { engine.setPitch(12); }},
        {"back to 0", [&] { engine.setPitch(0); }},
        {"a loop that wraps",
         [&] {
             engine.setLoop(TimeRange{0.2, 0.5});
         }},
        {"the loop at +3", [&] { engine.setPitch(3); }},
        {"no loop, a seek",
         [&] {
             engine.setLoop(std::nullopt);
             engine.seek(1.0);
         }},
        {"click off", [&] { engine.setClickEnabled(false); }},
    };
    // The steps run in order, each one starting from the state the last one left. Every change is
    // made first, and the 0.6 s rendered after it counts whatever the change makes the render
    // thread allocate.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(renderCounting(graph, 0.6), 0);
    }
}

TEST(RenderAllocation, aLongSongInAMappedFileRendersWithoutAllocating)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/long.wav";
    // The song runs two seconds past kDecodeAtOnceSeconds, so it is longer than what the engine
    // decodes in one go.
    const double seconds = PracticePlaybackEngine::kDecodeAtOnceSeconds + 2;
    ASSERT_TRUE(writeWav(path, kRate, 2, sine(kRate, 2, seconds, 440, 0.5f)));
    PracticePlaybackEngine engine(std::make_unique<ManualOutput>(kRate));
    engine.load(path, {}, {});
    ASSERT_TRUE(waitUntil([&] { return !engine.isLoading(); }));
    engine.play();
    ASSERT_TRUE(engine.isPlaying());
    // The seeks go to both the start and three seconds before the end, so both ends of the file
    // are rendered.
    for (double at : {0.0, seconds - 3}) {
        SCOPED_TRACE(at);
        engine.seek(at);
        EXPECT_EQ(renderCounting(engine.graph(), 0.6), 0);
        engine.updateCurrentTime(); // gives pages back and reads ahead
        // The second count renders the pages that updateCurrentTime has just read in.
        EXPECT_EQ(renderCounting(engine.graph(), 0.6), 0);
    }
}

TEST(RenderAllocation, theStemsPlayerRendersWithoutAllocating)
{
    QTemporaryDir dir;
    const QString a = dir.path() + "/vocals.wav";
    const QString b = dir.path() + "/drums.wav";
    ASSERT_TRUE(writeWav(a, kRate, 1, sine(kRate, 1, 4.0, 440, 0.4f)));
    ASSERT_TRUE(writeWav(b, kRate, 1, sine(kRate, 1, 4.0, 220, 0.4f)));
    // A beat file is written so that the click has beats to play once it is enabled.
    const QString metro = dir.path() + "/Song Metro.json";
    QFile file(metro);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"beats":[{"t":0.5},{"t":1.0},{"t":1.5}],"downbeats":[{"t":0.5}]})");
    file.close();

    StemsPlaybackEngine engine(std::make_unique<ManualOutput>(kRate));
    engine.load({{"vocals", QUrl::fromLocalFile(a)}, {"drums", QUrl::fromLocalFile(b)}}, std::nullopt,
                QUrl::fromLocalFile(metro));
    engine.setClickEnabled(true);
    engine.play();
    AudioGraph &graph = engine.graph();

    struct Step {
        const char *what;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"start", [] {}},
        {"rate 0.5", [&] { engine.setTempoRate(0.5); }},
        {"rate 2 and pitch +7",
         [&] {
             engine.setTempoRate(2.0);
             engine.setPitchSemitones(7);
         }},
        {"pitch -12", [&] { engine.setPitchSemitones(-12); }},
        {"a seek", [&] { engine.seek(0.5); }},
        {"back to rate 1, pitch 0",
         [&] {
             engine.setTempoRate(1.0);
             engine.setPitchSemitones(0);
         }},
    };
    // Each step is followed by 0.5 s of rendering, which is 24000 frames, or 50 renders.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(renderCounting(graph, 0.5), 0);
    }
}
