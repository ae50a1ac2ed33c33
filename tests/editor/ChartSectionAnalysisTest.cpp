// The section analysis on its own, with a stand-in engine job: one job at a time, its progress,
// where found sections are anchored, and late results after close or destruction.
#include "EditorTestSupport.h"

#include "TestLoop.h"
#include "editor/ChartSectionAnalysis.h"
#include "engine/EngineError.h"

#include <QCoro/QCoroTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>

using namespace brisola;
using namespace brisola::test;

namespace {

// A job that reports one step, then waits until it is released and returns or fails.
struct Job {
    // started counts runs, released lets a run finish, fails makes it throw, and ended is set once
    // it finishes. found defaults to one INTRO section at 0.0 s.
    int started = 0;
    bool released = false;
    bool fails = false;
    bool ended = false;
    QList<EngineSection> found{{0.0, QStringLiteral("INTRO")}};
};

// The analyzer reports its one step before its first suspension. Because of this, the status is
// already visible when start returns.
ChartSectionAnalysis::Analyzer analyzerOf(std::shared_ptr<Job> job)
{
    return [job](EngineProgressFn report) -> QCoro::Task<QList<EngineSection>> {
        ++job->started;
        report(EngineProgress{0.5, QStringLiteral("Finding sections"), 1});
        while (!job->released)
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        job->ended = true;
        if (job->fails)
            throw std::runtime_error("the engine stopped");
        QList<EngineSection> found = job->found; // co_return moves from what it is given
        co_return found;
    };
}

// Records each hand-over of found sections. answer is what the apply callback returns, which the
// analysis then shows as its error.
struct Applied {
    std::vector<QList<EngineSection>> calls;
    std::optional<QString> answer;
};

ResolvedChartBeat beatAt(double time, const QUuid &measure, bool downbeat)
{
    return ResolvedChartBeat{newUuid(), measure, 0, time, downbeat};
}

} // namespace

// Shows one job at a time, with progress visible at once. Found sections are handed over exactly
// once, and the apply callback's answer becomes the error. A failure shows the exception's text
// and hands nothing over.
TEST(ChartSectionAnalysis, runsOneJobAtATimeShowingItsProgressThenHandsOverWhatWasFound)
{
    auto job = std::make_shared<Job>();
    Applied applied;
    applied.answer = QStringLiteral("No sections were heard in this audio.");
    ChartSectionAnalysis analysis([&](const QList<EngineSection> &found) {
        applied.calls.push_back(found);
        return applied.answer;
    });

    analysis.start(analyzerOf(job));
    EXPECT_TRUE(analysis.isRunning());
    EXPECT_EQ(analysis.status(), QStringLiteral("Finding sections"));
    // A second start while a job runs is ignored, so started stays 1.
    analysis.start(analyzerOf(job)); // already running
    EXPECT_EQ(job->started, 1);

    job->released = true;
    ASSERT_TRUE(test::waitUntil([&] { return !analysis.isRunning(); }));
    ASSERT_EQ(applied.calls.size(), 1u);
    EXPECT_EQ(applied.calls.front(), job->found);
    // The applier's answer becomes the analysis error even though the job succeeded.
    EXPECT_EQ(analysis.error(), *applied.answer);
    EXPECT_TRUE(analysis.status().isEmpty());

    // A failed job says why; starting again clears the last message.
    job->released = false;
    job->fails = true;
    analysis.start(analyzerOf(job));
    // Starting again clears the previous message before the new job ends.
    EXPECT_TRUE(analysis.error().isEmpty());
    job->released = true;
    ASSERT_TRUE(test::waitUntil([&] { return !analysis.isRunning(); }));
    EXPECT_EQ(analysis.error(), QStringLiteral("the engine stopped"));
    // The failed job handed nothing over, so the apply callback still has one call.
    EXPECT_EQ(applied.calls.size(), 1u);
}

TEST(ChartSectionAnalysis, dropsWhatArrivesAfterCloseOrDestruction)
{
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "closed");
        auto job = std::make_shared<Job>();
        int applied = 0;
        // The apply callback only counts calls; an empty optional means nothing to report.
        auto analysis = std::make_unique<ChartSectionAnalysis>([&](const QList<EngineSection> &) {
            ++applied;
            return std::optional<QString>();
        });
        analysis->start(analyzerOf(job));
        if (destroy)
            analysis.reset();
        else
            analysis->close();
        job->released = true;
        // The job ends on its own; nothing is handed over from it.
        ASSERT_TRUE(test::waitUntil([&] { return job->ended; }));
        EXPECT_EQ(applied, 0);
        if (analysis) {
            analysis->start(analyzerOf(job));
            EXPECT_EQ(job->started, 1); // a closed analysis starts nothing
        }
    }
}

// Downbeats are at 0 (m1), 2 (m2) and 4 (m3), with upbeats at 1 and 3. 0.8 goes to m1 although the
// upbeat at 1.0 is nearer. 3.3 is 0.7 from 4.0 and 1.3 from 2.0, so it goes to m3. 1.0 ties
// between 0 and 2 and keeps the earlier m1. 2.0 and 2.2 both land on m2, and A wins. With no
// downbeat flags, 1.1 snaps to the beat at 1.0 in m2.
TEST(ChartSectionAnalysis, anchorsEachSectionAtTheNearestDownbeatOncePerMeasure)
{
    const QUuid m1 = newUuid(), m2 = newUuid(), m3 = newUuid();
    const std::vector<ResolvedChartBeat> beats = {
        beatAt(0.0, m1, true),  beatAt(1.0, m1, false), beatAt(2.0, m2, true),
        beatAt(3.0, m2, false), beatAt(4.0, m3, true),
    };
    struct Case {
        const char *name;
        QList<EngineSection> found;
        std::vector<ResolvedChartBeat> beats;
        std::vector<std::pair<QUuid, QString>> sections; // measure, title
        QString problem;
    };
    const std::vector<Case> cases = {
        {"nearest downbeat, not the nearer upbeat",
         {{0.8, "A"}, {3.3, "B"}},
         beats,
         {{m1, "A"}, {m3, "B"}},
         {}},
        {"a tie keeps the earlier", {{1.0, "A"}}, beats, {{m1, "A"}}, {}},
        {"one per measure, the first wins", {{2.0, "A"}, {2.2, "B"}}, beats, {{m2, "A"}}, {}},
        {"no downbeats: any beat",
         {{1.1, "A"}},
         {beatAt(0.0, m1, false), beatAt(1.0, m2, false)},
         {{m2, "A"}},
         {}},
        {"nothing found", {}, beats, {}, QStringLiteral("No sections were heard in this audio.")},
        {"no beats",
         {{1.0, "A"}},
         {},
         {},
         QStringLiteral("This chart has no beat grid, so the sections cannot be anchored.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // anchored returns either the anchored sections or the text explaining why none could be
        // made.
        const auto result = ChartSectionAnalysis::anchored(c.found, c.beats);
        if (!c.problem.isEmpty()) {
            ASSERT_TRUE(std::holds_alternative<QString>(result));
            EXPECT_EQ(std::get<QString>(result), c.problem);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<std::vector<ChartSection>>(result));
        std::vector<std::pair<QUuid, QString>> made;
        for (const ChartSection &section : std::get<std::vector<ChartSection>>(result))
            made.emplace_back(section.measureID, section.title);
        EXPECT_EQ(made, c.sections);
    }
}
