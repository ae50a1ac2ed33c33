// The one edit path: edits typed into the chart page, the written versus sounding chart, undo and
// the structure signature.
#include "EditorTestSupport.h"

#include <QSignalSpy>

using namespace brisola;
using namespace brisola::test;

namespace {

// Builds one ChartEdit. Without an item id, a non-empty text appends a new chord or annotation at
// the beat; with one, it replaces or removes that item.
ChartEdit edit(const char *kind, std::optional<QUuid> measure, const QString &text, double beat = 0,
               std::optional<QUuid> item = std::nullopt)
{
    ChartEdit e;
    e.kind = QString::fromUtf8(kind);
    e.measureID = measure;
    e.text = text;
    e.beat = beat;
    e.itemID = item;
    return e;
}

} // namespace

TEST_F(EditorTest, typedChordsAndKeysAreStoredAsWrittenInTheWrittenKeysSpelling)
{
    struct Case {
        const char *name;
        QString writtenKey;
        int transpose;
        const char *kind;
        QString typed;
        QString stored;
    };
    // Typed text is read in the sounding key and stored moved back by the transpose, spelled by
    // the written key. For example, in F up 2, typed Eb is stored as Db; in G, as C#. D/F# becomes
    // C/E, and N.C. has no note letter to move. A typed key D with the chart down 3 is stored as
    // F.
    const Case cases[] = {
        {"flat key", QStringLiteral("F"), 2, "chord", QStringLiteral("Eb"), QStringLiteral("Db")},
        {"sharp key", QStringLiteral("G"), 2, "chord", QStringLiteral("Eb"), QStringLiteral("C#")},
        {"slash chord", QStringLiteral("G"), 2, "chord", QStringLiteral("D/F#"), QStringLiteral("C/E")},
        {"untransposed", QStringLiteral("G"), 0, "chord", QStringLiteral("Eb"), QStringLiteral("Eb")},
        {"no note letter", QStringLiteral("G"), 2, "chord", QStringLiteral("N.C."), QStringLiteral("N.C.")},
        {"key down three", QStringLiteral("C"), -3, "key", QStringLiteral("D"), QStringLiteral("F")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The chart has no heading key, so the project's key is the written key.
        project.key = c.writtenKey;
        ChartDocument chart = makeChart(1);
        chart.transpose = c.transpose == 0 ? std::nullopt : std::optional<std::int64_t>(c.transpose);
        auto editor = openChart(chart);
        const QUuid bar = chart.measures[0].id;
        // Leading spaces and the trailing newline are trimmed before the text is stored.
        editor->apply(edit(c.kind, bar, QStringLiteral("  ") + c.typed + QStringLiteral("\n"), 1.5));
        const ChartDocument &document = *editor->document();
        if (QByteArray(c.kind) == "chord") {
            ASSERT_EQ(document.measures[0].chords.size(), 1u);
            EXPECT_EQ(document.measures[0].chords[0].symbol, c.stored);
            EXPECT_EQ(document.measures[0].chords[0].beat, 1.5);
        } else {
            ASSERT_TRUE(document.heading.has_value());
            EXPECT_EQ(document.heading->key, c.stored);
            EXPECT_EQ(editor->writtenKey(), c.stored);
            // The heading keeps the written key F, while the sounding key stays the D that was
            // typed.
            EXPECT_EQ(editor->soundingKey(), QStringLiteral("D"));
            EXPECT_EQ(editor->heading().key, QStringLiteral("D"));
        }
        // Each edit, chord or key alike, is exactly one undo step.
        EXPECT_EQ(editor->undoDepth(), 1u);
    }
}

TEST_F(EditorTest, chordAndAnnotationEditsReplaceRemoveOrAppend)
{
    ChartDocument chart = makeChart(1);
    ChartMeasure &bar = chart.measures[0];
    bar.chords = {ChartChord{newUuid(), 0, QStringLiteral("C")}};
    bar.annotations = {
        ChartAnnotation{newUuid(), ChartAnnotation::Kind::smallText, 1, QStringLiteral("la")},
        ChartAnnotation{newUuid(), ChartAnnotation::Kind::expression, 2, QStringLiteral("soft")},
        ChartAnnotation{newUuid(), ChartAnnotation::Kind::expression, 3, QStringLiteral("loud")}};
    const QUuid chordID = bar.chords[0].id;
    const QUuid lyricID = bar.annotations[0].id;
    const QUuid noteID = bar.annotations[1].id;
    auto editor = openChart(chart);
    const auto measure = [&] { return editor->document()->measures[0]; };

    // With the chord's id, the edit replaces its symbol and keeps its id and beat.
    editor->apply(edit("chord", bar.id, QStringLiteral("Am7"), 0, chordID));
    EXPECT_EQ(measure().chords, (std::vector<ChartChord>{{chordID, 0, QStringLiteral("Am7")}}));
    // An empty text with the chord's id removes that chord.
    editor->apply(edit("chord", bar.id, QString(), 0, chordID));
    EXPECT_TRUE(measure().chords.empty());
    // An empty text where there is no chord changes nothing, yet is a step.
    editor->apply(edit("chord", bar.id, QString(), 2));
    EXPECT_TRUE(measure().chords.empty());
    EXPECT_EQ(editor->undoDepth(), 3u);

    // A lyric with no id appends a smallText annotation at the given beat, with its text trimmed.
    editor->apply(edit("lyric", bar.id, QStringLiteral(" day "), 2));
    ASSERT_EQ(measure().annotations.size(), 4u);
    EXPECT_EQ(measure().annotations[3].kind, ChartAnnotation::Kind::smallText);
    EXPECT_EQ(measure().annotations[3].text, QStringLiteral("day"));
    EXPECT_EQ(measure().annotations[3].beat, 2);
    // Removal by id ignores the kind named in the edit, so "mark" removes the lyric.
    editor->apply(edit("mark", bar.id, QString(), 0, lyricID)); // any kind matches by id
    EXPECT_EQ(measure().annotations.size(), 3u);
    editor->apply(edit("mark", bar.id, QStringLiteral("A"), 0));
    EXPECT_EQ(measure().annotations.back().kind, ChartAnnotation::Kind::rehearsalMark);

    // One note per bar: it keeps the first note's beat and gets a new id.
    editor->apply(edit("note", bar.id, QStringLiteral("swing"), 0, noteID));
    std::vector<ChartAnnotation> notes;
    for (const ChartAnnotation &a : measure().annotations)
        if (a.kind == ChartAnnotation::Kind::expression)
            notes.push_back(a);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].beat, 2);
    EXPECT_EQ(notes[0].text, QStringLiteral("swing"));
    EXPECT_NE(notes[0].id, noteID);
    // An empty note text with no id removes all of the bar's expressions.
    editor->apply(edit("note", bar.id, QString()));
    const std::vector<ChartAnnotation> left = measure().annotations;
    EXPECT_EQ(
        std::count_if(left.begin(), left.end(),
                      [](const ChartAnnotation &a) { return a.kind == ChartAnnotation::Kind::expression; }),
        0);

    // An edit naming no bar of the chart is still a step.
    const std::size_t steps = editor->undoDepth();
    // Neither an unknown bar id nor a missing one changes the chart, yet each still adds a step.
    editor->apply(edit("chord", newUuid(), QStringLiteral("G")));
    editor->apply(edit("chord", std::nullopt, QStringLiteral("G")));
    EXPECT_EQ(editor->undoDepth(), steps + 2);
}

TEST_F(EditorTest, headingEditsAndUnknownKinds)
{
    auto editor = openChart(makeChart(1));
    editor->apply(edit("title", std::nullopt, QString()));
    EXPECT_EQ(editor->document()->metadata.title, QString());
    // A kind edit creates the heading override with an empty kind and no key.
    editor->apply(edit("kind", std::nullopt, QString()));
    ASSERT_TRUE(editor->document()->heading.has_value());
    EXPECT_EQ(editor->document()->heading->kind, QString());
    EXPECT_EQ(editor->document()->heading->key, std::nullopt);
    // The bpm is trimmed and shows in both heading() and QML's heading map.
    editor->apply(edit("bpm", std::nullopt, QStringLiteral(" 96 ")));
    EXPECT_EQ(editor->document()->heading->bpm, QStringLiteral("96"));
    EXPECT_EQ(editor->heading().bpm, QStringLiteral("96"));
    EXPECT_EQ(editor->property("heading").toMap().value(QStringLiteral("bpm")).toString(),
              QStringLiteral("96"));
    editor->apply(edit("notes", std::nullopt, QStringLiteral("Repeat twice")));
    EXPECT_EQ(editor->document()->notes, QStringLiteral("Repeat twice"));
    // Notes that are only spaces are stored as none.
    editor->apply(edit("notes", std::nullopt, QStringLiteral("  ")));
    EXPECT_EQ(editor->document()->notes, std::nullopt);
    EXPECT_EQ(editor->undoDepth(), 5u);

    // Kinds are matched exactly. "Chord", "tempo" and the empty kind match nothing and add no
    // step.
    for (const char *kind : {"Chord", "tempo", ""}) {
        editor->apply(edit(kind, editor->document()->measures[0].id, QStringLiteral("x")));
        EXPECT_EQ(editor->undoDepth(), 5u) << kind;
    }
}

TEST_F(EditorTest, aHundredAndOneChangesUndoToTheFirstChangeAndNoFurther)
{
    auto editor = openChart(makeChart(1));
    // 101 changes against a limit of 100, so undoing everything stops at transpose 1, the first
    // change, not at the loaded 0.
    for (int i = 1; i <= 101; ++i)
        editor->setTranspose(i);
    EXPECT_EQ(editor->undoDepth(), 100u);
    for (int i = 0; i < 100; ++i)
        editor->undo();
    EXPECT_EQ(editor->transpose(), 1);
    EXPECT_FALSE(editor->canUndo());
    // An extra undo on an empty stack changes nothing.
    editor->undo();
    EXPECT_EQ(editor->transpose(), 1);
    EXPECT_EQ(editor->redoDepth(), 100u);
}

TEST_F(EditorTest, undoRestoresTheSnapshotWithItsUpdateTimeAndEmptiesNothingButTheStack)
{
    const ChartDocument chart = makeChart(2);
    auto editor = openChart(chart);
    const QDateTime opened = editor->document()->metadata.updatedAt;
    const QDateTime before = QDateTime::currentDateTimeUtc();
    editor->toggleBreak(chart.measures[0].id);
    // An edit stamps updatedAt with the current time, so it is at least the time read just before.
    EXPECT_GE(editor->document()->metadata.updatedAt, before);
    EXPECT_TRUE(editor->canUndo());
    editor->undo();
    // Undo restores the snapshot, so the time the chart was opened comes back with it.
    EXPECT_EQ(editor->document()->metadata.updatedAt, opened);
    EXPECT_FALSE(editor->document()->measures[0].breakAfter);
    EXPECT_EQ(editor->redoDepth(), 1u);
    // The undo itself is scheduled for autosave.
    EXPECT_EQ(editor->saveStateText(), QStringLiteral("saving")); // an undo is saved too
    editor->toggleBreak(chart.measures[1].id);
    // A new edit clears the redo stack.
    EXPECT_EQ(editor->redoDepth(), 0u);
}

TEST_F(EditorTest, transposingStoresNoneForZeroAndUndoLeavesThePlayersPitch)
{
    project.key = QStringLiteral("F");
    auto editor = openChart(makeChart(1));
    QSignalSpy keys(editor.get(), &ChartEditorViewModel::soundingKeyChanged);
    player->calls.clear();
    editor->setTranspose(2);
    EXPECT_EQ(editor->soundingKey(), QStringLiteral("G"));
    EXPECT_EQ(editor->property("soundingKey").toString(), QStringLiteral("G"));
    EXPECT_EQ(editor->property("writtenKey").toString(), QStringLiteral("F"));
    // A transpose of 0 is stored as none.
    editor->setTranspose(0);
    EXPECT_EQ(editor->document()->transpose, std::nullopt);
    editor->setTranspose(-20); // the toolbar clamps, the model does not
    EXPECT_EQ(editor->transpose(), -20);
    editor->undo();
    editor->undo();
    EXPECT_EQ(editor->transpose(), 2);
    // One signal per change of sounding key: the three settings, then two undos (-20 to 0, then 0
    // to 2).
    EXPECT_EQ(keys.count(), 5); // G, F, the key twenty below, F, G
    // Transposing the chart never sends a pitch call to the player.
    EXPECT_FALSE(std::any_of(player->calls.begin(), player->calls.end(),
                             [](const QString &call) { return call.startsWith(QStringLiteral("pitch")); }));
}

TEST_F(EditorTest, theSoundingChartIsWhatIsLaidOut)
{
    project.key = QStringLiteral("C");
    ChartDocument chart = makeChart(1);
    chart.measures[0].chords = {ChartChord{newUuid(), 0, QStringLiteral("C")}};
    chart.transpose = 2;
    auto editor = openChart(chart);
    // Up 2 from C, the C chord sounds as D, and the layout is built from that sounding chart.
    EXPECT_EQ(editor->soundingDocument()->measures[0].chords[0].symbol, QStringLiteral("D"));
    EXPECT_EQ(editor->layout().pages[0].systems[0].measureSlots[0].measure.chords[0].symbol,
              QStringLiteral("D"));
    EXPECT_EQ(editor->layout().heading.key, QStringLiteral("D"));
    // The written chart keeps its C.
    EXPECT_EQ(editor->document()->measures[0].chords[0].symbol, QStringLiteral("C"));
}

TEST_F(EditorTest, theStructureSignatureFollowsWhatShapesThePageOnly)
{
    ChartDocument chart = makeChart(4);
    chart.measures[0].chords = {ChartChord{newUuid(), 0, QStringLiteral("C")}};
    const QUuid bar = chart.measures[0].id;
    const QUuid chordID = chart.measures[0].chords[0].id;
    auto editor = openChart(chart);

    struct Step {
        const char *name;
        std::function<void()> change;
        bool rebuilds;
    };
    // Steps run in order on one editor, so each step starts from the chart the previous one left.
    // Chord text and title edits leave the signature alone; anything that reshapes the page
    // changes it.
    const Step steps[] = {
        {"chord text", [&] { editor->apply(edit("chord", bar, QStringLiteral("Dm"), 0, chordID)); }, false},
        {"title", [&] { editor->apply(edit("title", std::nullopt, QStringLiteral("Other"))); }, false},
        {"line break", [&] { editor->toggleBreak(bar); }, true},
        {"paste",
         [&] {
             editor->copy();
             editor->pasteMeasure();
         },
         true},
        {"transpose", [&] { editor->setTranspose(1); }, true},
        {"section title", [&] { editor->addSection(QStringLiteral("verse")); }, true},
        {"time signature", [&] { editor->setTimeSignature(3, 4); }, true},
        {"measures per row", [&] { editor->setMeasuresPerRow(2); }, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const qint64 before = editor->structureSignature();
        QSignalSpy announced(editor.get(), &ChartEditorViewModel::structureSignatureChanged);
        step.change();
        EXPECT_EQ(editor->structureSignature() != before, step.rebuilds);
        // A changing step announces the new signature exactly once, and an unchanged one not at
        // all.
        EXPECT_EQ(announced.count(), step.rebuilds ? 1 : 0);
        EXPECT_EQ(editor->property("structureSignature").toLongLong(), editor->structureSignature());
    }
}

TEST_F(EditorTest, anIdFromQmlThatIsNoUuidChangesNothing)
{
    const ChartDocument chart = makeChart(2);
    auto editor = openChart(chart);
    // Texts that do not parse as a UUID are ignored, so none of these three calls adds a step.
    editor->toggleBreak(QStringLiteral("bar-1"));
    editor->revert(QStringLiteral(""), QStringLiteral("break"));
    editor->deleteSection(QStringLiteral("{x}"));
    EXPECT_FALSE(editor->canUndo());
    editor->setProperty("scrollTarget", uuidText(chart.measures[1].id));
    // An unparsable scroll target is ignored and leaves the previous target in place.
    editor->setProperty("scrollTarget", QStringLiteral("bar-2"));
    EXPECT_EQ(editor->scrollTarget(), chart.measures[1].id);
    // An empty string clears the target.
    editor->setProperty("scrollTarget", QString()); // handed back once shown
    EXPECT_EQ(editor->scrollTarget(), std::nullopt);
    // A valid UUID in text form is accepted and toggles that bar's break.
    editor->toggleBreak(uuidText(chart.measures[0].id));
    EXPECT_TRUE(editor->document()->measures[0].breakAfter);
}
