// The measure commands of the toolbar and the chart page: copy and paste, moving the selection,
// chords, line breaks, measures per row, the time signature and beat rhythms.
#include "EditorTestSupport.h"

using namespace brisola;
using namespace brisola::test;

namespace {

using R = ChartBeatRhythm;

// Chords on beats 0, 2.5 and 3, annotations on beats 1 and 3, and four rhythm figures. The late
// items are what a shorter target meter cuts away.
ChartMeasure richBar()
{
    ChartMeasure bar;
    bar.chords = {ChartChord{newUuid(), 0, QStringLiteral("C")},
                  ChartChord{newUuid(), 2.5, QStringLiteral("F")},
                  ChartChord{newUuid(), 3, QStringLiteral("G7")}};
    bar.annotations = {
        ChartAnnotation{newUuid(), ChartAnnotation::Kind::smallText, 1, QStringLiteral("la")},
        ChartAnnotation{newUuid(), ChartAnnotation::Kind::rehearsalMark, 3, QStringLiteral("B")}};
    bar.rhythm = std::vector<R>{R::eighths, R::triplet, R::rest, R::sixteenths};
    return bar;
}

} // namespace

TEST_F(EditorTest, pastingCutsTheCopiedBarToTheTargetsMeter)
{
    struct Case {
        const char *name;
        std::int64_t targetNumerator;
        std::size_t chords, annotations;
        std::optional<std::vector<R>> rhythm;
    };
    // Onto 3/4, items on beat 3 or later are dropped: 2 chords, 1 annotation and three figures are
    // left. Onto 5/4, everything fits.
    const Case cases[] = {
        {"4/4 onto 3/4", 3, 2, 1, std::vector<R>{R::eighths, R::triplet, R::rest}},
        {"four figures onto 5/4", 5, 3, 2, std::vector<R>{R::eighths, R::triplet, R::rest, R::sixteenths}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChartDocument chart = makeChart(3);
        const ChartMeasure source = richBar();
        chart.measures[0].chords = source.chords;
        chart.measures[0].annotations = source.annotations;
        chart.measures[0].rhythm = source.rhythm;
        // The target's meter and line break are set so the test can check that the paste keeps
        // them.
        chart.measures[1].numerator = c.targetNumerator;
        chart.measures[1].breakAfter = true;
        auto editor = openChart(chart);

        editor->copy();
        EXPECT_TRUE(editor->canPaste());
        // Copying is not an edit, so the undo stack stays empty.
        EXPECT_FALSE(editor->canUndo()); // copying is no step
        editor->selectMeasure(chart.measures[1].id, false);
        editor->pasteMeasure();

        const ChartMeasure &target = editor->document()->measures[1];
        // The paste keeps the target's id, meter and break, and takes only the copied content.
        EXPECT_EQ(target.id, chart.measures[1].id);
        EXPECT_EQ(target.numerator, c.targetNumerator);
        EXPECT_TRUE(target.breakAfter);
        EXPECT_EQ(target.chords.size(), c.chords);
        EXPECT_EQ(target.annotations.size(), c.annotations);
        EXPECT_EQ(target.rhythm, c.rhythm);
        // Pasted chords get new ids; none shares an id with the source bar.
        for (const ChartChord &chord : target.chords)
            EXPECT_TRUE(std::none_of(source.chords.begin(), source.chords.end(),
                                     [&](const ChartChord &s) { return s.id == chord.id; }));
        EXPECT_EQ(editor->pasteCount(), 1);
        EXPECT_EQ(editor->undoDepth(), 1u);
        if (c.targetNumerator == 5) {
            editor->selectBeat(target.id, 4);
            // The fifth beat lies past the four copied figures and reads as a quarter.
            EXPECT_EQ(editor->selectedRhythm(), R::quarter);
        }
    }
}

TEST_F(EditorTest, pastesFillConsecutiveVisibleBarsAndStopAtTheLast)
{
    ChartDocument chart = makeChart(5);
    chart.measures[0].chords = {ChartChord{newUuid(), 0, QStringLiteral("Am")}};
    // Bar index 2 is hidden, so the selection's walk must step over it.
    chart.measures[2].isHidden = true;
    auto editor = openChart(chart);
    editor->copy();
    editor->selectMeasure(chart.measures[1].id, false);
    // Seeks are cleared so that only those caused by the pastes are counted.
    player->seeks.clear();

    // After each paste the selection moves to the next visible bar.
    editor->pasteMeasure(); // bar 2, then over the hidden bar 3 to bar 4
    EXPECT_EQ(editor->selectedMeasureID(), chart.measures[3].id);
    editor->pasteMeasure();
    EXPECT_EQ(editor->selectedMeasureID(), chart.measures[4].id);
    EXPECT_EQ(editor->pasteCount(), 2);
    const auto &bars = editor->document()->measures;
    EXPECT_EQ(bars[1].chords[0].symbol, QStringLiteral("Am"));
    EXPECT_EQ(bars[3].chords[0].symbol, QStringLiteral("Am"));
    EXPECT_NE(bars[1].chords[0].id, bars[3].chords[0].id);
    EXPECT_TRUE(bars[2].chords.empty());
    // One seek is recorded for each move, 6.0 then 8.0.
    EXPECT_EQ(player->seeks, (std::vector<double>{6.0, 8.0})); // each move seeks to its bar

    // The third paste still writes to the last visible bar, but there is no next bar, so the
    // selection stays.
    editor->pasteMeasure(); // on the last visible bar: it stays selected
    EXPECT_EQ(editor->selectedMeasureID(), chart.measures[4].id);
    EXPECT_EQ(editor->document()->measures[4].chords[0].symbol, QStringLiteral("Am"));
}

TEST_F(EditorTest, copyingWithoutASelectionEmptiesTheClipboard)
{
    auto editor = openChart(makeChart(2));
    // A copy straight after opening already fills the clipboard.
    editor->copy();
    EXPECT_TRUE(editor->property("canPaste").toBool());
    // An id naming no bar leaves nothing selected, so the next copy empties the clipboard. The
    // paste then does nothing and adds no undo step.
    editor->selectMeasure(newUuid(), false); // names no bar
    editor->copy();
    EXPECT_FALSE(editor->property("canPaste").toBool());
    editor->pasteMeasure();
    EXPECT_FALSE(editor->canUndo());
    EXPECT_EQ(editor->pasteCount(), 0);
}

TEST_F(EditorTest, movingTheSelectionWalksVisibleBarsWithinBounds)
{
    ChartDocument chart = makeChart(4);
    chart.measures[1].isHidden = true;
    auto editor = openChart(chart);
    using D = ChartEditorViewModel::MoveDirection;
    struct Step {
        D direction;
        int expected;
    };
    // Bar index 1 is hidden. Left and up stay on bar 0 at the start. Right skips to bar 2, down
    // goes to bar 3, right stays on the last bar, and left returns to bar 2.
    const Step steps[] = {{D::left, 0}, {D::up, 0}, {D::right, 2}, {D::down, 3}, {D::right, 3}, {D::left, 2}};
    for (const Step &step : steps) {
        editor->moveSelection(step.direction);
        EXPECT_EQ(editor->selectedMeasureID(), chart.measures[std::size_t(step.expected)].id);
    }
    // From a hidden bar the walk starts at the first visible one.
    editor->selectMeasure(chart.measures[1].id, false);
    editor->moveSelection(D::right);
    EXPECT_EQ(editor->selectedMeasureID(), chart.measures[2].id);
    // Moving the selection is never an undo step.
    EXPECT_FALSE(editor->canUndo());
}

TEST_F(EditorTest, addChordAppendsCAtTheSelectedBeatEvenTwice)
{
    const ChartDocument chart = makeChart(2);
    auto editor = openChart(chart);
    editor->selectBeat(chart.measures[1].id, 2);
    // Each call appends a new C chord at the selected beat, even where one already exists.
    editor->addChord();
    editor->addChord();
    const auto &chords = editor->document()->measures[1].chords;
    ASSERT_EQ(chords.size(), 2u);
    EXPECT_EQ(chords[0].symbol, QStringLiteral("C"));
    EXPECT_EQ(chords[1].beat, 2);
    // The newest chord becomes both the selected chord and the one asked to take focus.
    EXPECT_EQ(editor->selectedChordID(), chords[1].id);
    EXPECT_EQ(editor->requestedChordFocusID(), chords[1].id);
    EXPECT_EQ(editor->property("selectedChordID").toString(), uuidText(chords[1].id));
    editor->selectMeasure(chart.measures[0].id, false); // a selection change clears it
    EXPECT_EQ(editor->selectedChordID(), std::nullopt);
}

TEST_F(EditorTest, commandsThatChangeNothingAreStillOneStepExceptARevertOfAnotherKind)
{
    ChartDocument chart = makeChart(3);
    chart.measures[0].breakAfter = true;
    chart.measures[2].isHidden = true;
    chart.measures[2].breakAfter = true;
    const QUuid first = chart.measures[0].id;
    struct Case {
        const char *name;
        std::function<void(ChartEditorViewModel &)> command;
        std::size_t steps;
        std::function<bool(const ChartDocument &)> holds;
    };
    // Each case opens the same chart afresh. A command that changes nothing still counts as one
    // step, except a revert naming another kind and an unknown rhythm name, which add none.
    const Case cases[] = {
        {"toggle a break", [&](auto &e) { e.toggleBreak(first); }, 1,
         [](const ChartDocument &d) { return !d.measures[0].breakAfter; }},
        {"toggle on a missing bar", [](auto &e) { e.toggleBreak(newUuid()); }, 1,
         [](const ChartDocument &d) { return d.measures[0].breakAfter; }},
        {"revert a break", [&](auto &e) { e.revert(first, QStringLiteral("break")); }, 1,
         [](const ChartDocument &d) { return !d.measures[0].breakAfter; }},
        {"revert another kind", [&](auto &e) { e.revert(first, QStringLiteral("chord")); }, 0,
         [](const ChartDocument &d) { return d.measures[0].breakAfter; }},
        {"clear all breaks, hidden bars too", [](auto &e) { e.clearAllBreaks(); }, 1,
         [](const ChartDocument &d) { return !d.measures[0].breakAfter && !d.measures[2].breakAfter; }},
        {"clear all breaks twice",
         [](auto &e) {
             e.clearAllBreaks();
             e.clearAllBreaks();
         },
         2, [](const ChartDocument &d) { return !d.measures[0].breakAfter; }},
        {"measures per row 0", [](auto &e) { e.setMeasuresPerRow(0); }, 1,
         [](const ChartDocument &d) { return d.style.measuresPerRow == 1; }},
        {"measures per row 12", [](auto &e) { e.setMeasuresPerRow(12); }, 1,
         [](const ChartDocument &d) { return d.style.measuresPerRow == 8; }},
        {"rhythm beyond the bar",
         [](auto &e) {
             // Beat index 4 lies past a 4/4 bar. The command is still a step but leaves no rhythm
             // list.
             e.selectBeat(e.document()->measures[0].id, 4);
             e.setRhythm(R::rest);
         },
         1, [](const ChartDocument &d) { return !d.measures[0].rhythm; }},
        {"rhythm for the whole bar", [](auto &e) { e.setRhythmForWholeMeasure(R::triplet); }, 1,
         [](const ChartDocument &d) { return d.measures[0].rhythm == std::vector<R>(4, R::triplet); }},
        {"rhythm by name", [](auto &e) { e.setRhythm(QStringLiteral("dottedEighth")); }, 1,
         [](const ChartDocument &d) {
             // Only the first beat takes the named figure; the other beats are filled with
             // quarters.
             return d.measures[0].rhythm ==
                    std::vector<R>{R::dottedEighth, R::quarter, R::quarter, R::quarter};
         }},
        {"unknown rhythm name", [](auto &e) { e.setRhythm(QStringLiteral("whole")); }, 0,
         [](const ChartDocument &d) { return !d.measures[0].rhythm; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = openChart(chart);
        c.command(*editor);
        EXPECT_EQ(editor->undoDepth(), c.steps);
        EXPECT_TRUE(c.holds(*editor->document()));
    }
}

// When every beat is a quarter, the rhythm list is removed, and selectedRhythm still reads
// "quarter".
TEST_F(EditorTest, quartersEverywhereRemoveTheRhythmList)
{
    auto editor = openChart(makeChart(1));
    editor->setRhythmForWholeMeasure(R::eighths);
    EXPECT_EQ(editor->property("selectedRhythm").toString(), QStringLiteral("eighths"));
    editor->setRhythmForWholeMeasure(R::quarter);
    EXPECT_EQ(editor->document()->measures[0].rhythm, std::nullopt);
    EXPECT_EQ(editor->property("selectedRhythm").toString(), QStringLiteral("quarter"));
}

TEST_F(EditorTest, theTimeSignatureClampsTheBarAndWrapsItsChords)
{
    struct Case {
        int numerator, denominator;
        std::int64_t storedNumerator, storedDenominator;
        int selectedBeat;
    };
    // The numerator is clamped to between 1 and 16, and the denominator 5 is kept. The selected
    // beat 3 is clamped to the bar: 0 in 1/4, still 3 in 16/4, 2 in 3/4.
    const Case cases[] = {{0, 4, 1, 4, 0}, {20, 4, 16, 4, 3}, {3, 5, 3, 5, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.numerator);
        ChartDocument chart = makeChart(1);
        chart.measures[0].chords = {ChartChord{newUuid(), 3, QStringLiteral("G")},
                                    ChartChord{newUuid(), 3.5, QStringLiteral("D")}};
        auto editor = openChart(chart);
        editor->selectBeat(chart.measures[0].id, 3);
        editor->setTimeSignature(c.numerator, c.denominator);
        const ChartMeasure &bar = editor->document()->measures[0];
        EXPECT_EQ(bar.numerator, c.storedNumerator);
        EXPECT_EQ(bar.denominator, c.storedDenominator);
        EXPECT_EQ(editor->selectedBeatIndex(), c.selectedBeat);
        // In 3/4, beats 3 and 3.5 fall past the bar and wrap to 0 and 0.5.
        if (c.storedNumerator == 3) {
            EXPECT_EQ(bar.chords[0].beat, 0);
            EXPECT_EQ(bar.chords[1].beat, 0.5);
        }
    }
    // Nothing selected: nothing happens.
    auto editor = openChart(makeChart(1));
    // An id naming no bar leaves nothing selected, so the time signature change is not applied and
    // adds no step.
    editor->selectMeasure(newUuid(), false);
    editor->setTimeSignature(3, 4);
    EXPECT_FALSE(editor->canUndo());
}
