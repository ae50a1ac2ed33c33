// The written chart's one edit path, its undo and redo steps, and the chart as it sounds.
#include "EditorTestSupport.h"

#include "editor/ChartEditHistory.h"

#include <gtest/gtest.h>

using namespace brisola;
using namespace brisola::test;

namespace {

// Builds a history from a project that has only its key set. It then loads the given chart, or
// none; writtenKey() falls back to that key.
ChartEditHistory historyOf(const QString &projectKey, std::optional<ChartDocument> document)
{
    BrizProject project;
    project.key = projectKey;
    ChartEditHistory history(project);
    history.reset(std::move(document));
    return history;
}

// Each call is one edit, so one undo step; the hundred-step test uses it to fill the stack.
void setTitle(ChartEditHistory &history, const QString &title)
{
    history.edit([&](ChartDocument &document) { document.metadata.title = title; });
}

} // namespace

TEST(ChartEditHistory, withoutAChartNothingIsEditedOrKept)
{
    ChartEditHistory history = historyOf(QStringLiteral("C"), std::nullopt);
    bool called = false;
    // Without a chart, edit() returns false and never runs the function.
    EXPECT_FALSE(history.edit([&](ChartDocument &) { called = true; }));
    EXPECT_FALSE(called);
    EXPECT_FALSE(history.undo());
    EXPECT_EQ(history.undoDepth(), 0u);
    EXPECT_FALSE(history.soundingDocument());
    EXPECT_EQ(history.writtenKey(), QStringLiteral("C"));
    // With no chart the heading is the default ChartA4Heading.
    EXPECT_EQ(history.heading(), ChartA4Heading());
}

TEST(ChartEditHistory, anEditStampsItsTimeAndUndoBringsTheOldChartBackAsARedoStep)
{
    ChartEditHistory history = historyOf(QStringLiteral("C"), makeChart(4));
    const ChartDocument original = *history.document();
    // A fixed UTC time is passed to edit() so that the stamped updatedAt can be compared exactly.
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());

    ASSERT_TRUE(history.edit([](ChartDocument &document) { document.metadata.title = "Autumn"; }, now));
    EXPECT_EQ(history.document()->metadata.title, QStringLiteral("Autumn"));
    EXPECT_EQ(history.document()->metadata.updatedAt, now);
    EXPECT_EQ(history.undoDepth(), 1u);

    ASSERT_TRUE(history.undo());
    // Undo restores the whole snapshot, updatedAt included, so the chart equals the one first
    // loaded.
    EXPECT_EQ(*history.document(), original);
    EXPECT_EQ(history.undoDepth(), 0u);
    EXPECT_EQ(history.redoDepth(), 1u);
    // Undo on an empty stack returns false and leaves the redo step in place.
    EXPECT_FALSE(history.undo());

    // A new edit drops the redo steps; a reload drops everything.
    setTitle(history, QStringLiteral("Solar"));
    EXPECT_EQ(history.redoDepth(), 0u);
    // reset() replaces the chart and clears both the undo and the redo stack.
    history.reset(makeChart(2));
    EXPECT_FALSE(history.canUndo());
    EXPECT_EQ(history.redoDepth(), 0u);
    EXPECT_EQ(history.document()->measures.size(), 2u);
}

TEST(ChartEditHistory, keepsOnlyTheLatestHundredSteps)
{
    ChartEditHistory history = historyOf(QStringLiteral("C"), makeChart(1));
    // 105 edits against a limit of 100. The five oldest steps are dropped, so undoing everything
    // stops at title "5", not at the loaded chart.
    for (int i = 1; i <= 105; ++i)
        setTitle(history, QString::number(i));
    EXPECT_EQ(history.undoDepth(), ChartEditHistory::undoLimit);
    while (history.undo()) {
    }
    // The oldest five steps were dropped, so undo stops at the chart after the fifth edit.
    EXPECT_EQ(history.document()->metadata.title, QStringLiteral("5"));
    // Every kept step has been undone, so each one is now a redo step.
    EXPECT_EQ(history.redoDepth(), ChartEditHistory::undoLimit);
}

TEST(ChartEditHistory, soundsTheWrittenChartInTheTransposedKey)
{
    struct Case {
        QString projectKey;
        std::optional<QString> overrideKey;
        int transpose;
        QString written, sounding, chord;
    };
    const std::vector<Case> cases = {
        {"C", std::nullopt, 0, "C", "C", "F"},
        {"C", std::nullopt, 2, "C", "D", "G"},
        {"C", QStringLiteral("F"), -2, "F", "Eb", "Eb"},
        {"", std::nullopt, 3, "", "", "G#"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.projectKey.toStdString() + " " + std::to_string(c.transpose));
        ChartDocument chart = makeChart(1);
        // An F chord on beat 0 shows chord transposition apart from the key. For example, C up 2
        // is D and F becomes G; F down 2 sounds Eb.
        chart.measures[0].chords.push_back(ChartChord{newUuid(), 0, QStringLiteral("F")});
        if (c.overrideKey)
            chart.heading = ChartHeadingOverride{.key = c.overrideKey};
        // A transpose of 0 is left unset rather than stored.
        if (c.transpose != 0)
            chart.transpose = c.transpose;
        // With no key at all, written and sounding keys stay empty, yet the chord still moves: F
        // up 3 is G#.
        const ChartEditHistory history = historyOf(c.projectKey, chart);
        EXPECT_EQ(history.transpose(), c.transpose);
        EXPECT_EQ(history.writtenKey(), c.written);
        EXPECT_EQ(history.soundingKey(), c.sounding);
        // The heading shown is in the sounding key.
        EXPECT_EQ(history.heading().key, c.sounding);
        EXPECT_EQ(history.soundingDocument()->measures[0].chords[0].symbol, c.chord);
        // The written chart is never changed by showing it sounding.
        EXPECT_EQ(history.document()->measures[0].chords[0].symbol, QStringLiteral("F"));
    }
}
