// Sections: the sorted list, adding and deleting by hand, and the analysis through the library
// store, anchored to the chart's downbeats.
#include "EditorTestSupport.h"

#include "engine/EngineError.h"

#include <QSignalSpy>

using namespace brisola;
using namespace brisola::test;

namespace {

// Builds the engine's section list from pairs of start time in seconds and a UTF-8 title. The
// tests below use it both as the fake engine's output and as direct input to applySections.
QList<EngineSection> found(std::initializer_list<std::pair<double, const char *>> sections)
{
    QList<EngineSection> list;
    for (const auto &[start, title] : sections)
        list.append(EngineSection{start, QString::fromUtf8(title)});
    return list;
}

} // namespace

TEST_F(EditorTest, foundSectionsAnchorToTheNearestDownbeatsBar)
{
    struct Case {
        const char *name;
        bool downbeats;
        QList<EngineSection> sections;
        std::vector<std::pair<int, QString>> expected; // bar index, title
    };
    const Case cases[] = {
        {"two land on one bar: the first keeps it",
         true,
         found({{0.0, "Intro"}, {12.3, "verse"}, {12.4, "Chorus"}}),
         {{0, QStringLiteral("Intro")}, {6, QStringLiteral("verse")}}},
        {"half-way goes to the earlier", true, found({{1.0, "A"}}), {{0, QStringLiteral("A")}}},
        {"nearest downbeat, not nearest beat", true, found({{1.4, "A"}}), {{1, QStringLiteral("A")}}},
        {"without downbeat flags any beat serves", false, found({{1.4, "A"}}), {{0, QStringLiteral("A")}}},
        {"beyond the end", true, found({{99.0, "Outro"}}), {{7, QStringLiteral("Outro")}}},
    };
    for (const Case &c : cases) {
        // Tags every failure inside this iteration with the case name.
        SCOPED_TRACE(c.name);
        ChartDocument chart = makeChart(8, c.downbeats);
        auto editor = openChart(chart);
        // A nullopt return means the sections were applied with nothing to explain.
        EXPECT_EQ(editor->applySections(c.sections), std::nullopt);
        const std::vector<ChartSection> sections = editor->sections();
        ASSERT_EQ(sections.size(), c.expected.size());
        for (std::size_t i = 0; i < sections.size(); ++i) {
            // Bars are checked by measure id, taken from the chart at the expected index.
            EXPECT_EQ(sections[i].measureID, chart.measures[std::size_t(c.expected[i].first)].id);
            EXPECT_EQ(sections[i].title, c.expected[i].second);
        }
    }
}

// The chart starts with one hand-made BRIDGE section. Applying two found sections must replace it
// wholesale rather than add to it.
TEST_F(EditorTest, applyingSectionsReplacesAllInOneStepThatUndoRestores)
{
    ChartDocument chart = makeChart(4);
    chart.sections =
        std::vector<ChartSection>{ChartSection{newUuid(), chart.measures[1].id, QStringLiteral("BRIDGE")}};
    auto editor = openChart(chart);
    editor->applySections(found({{0.0, "Intro"}, {4.0, "Verse"}}));
    // The whole replacement is a single undo step.
    EXPECT_EQ(editor->undoDepth(), 1u);
    ASSERT_EQ(editor->sections().size(), 2u);
    // The Verse at 4.0 s anchors two bars of two seconds in, which is measure index 2.
    EXPECT_EQ(editor->sections()[1].measureID, chart.measures[2].id);
    editor->undo();
    // Undo brings back the exact previous list, including the old section's own id.
    EXPECT_EQ(editor->document()->sections, chart.sections);
}

TEST_F(EditorTest, applyingSectionsExplainsWhyNothingChanged)
{
    // A chart whose beat list is empty, so found sections have nothing to snap to.
    auto noBeats = [&] {
        ChartDocument chart = makeChart(2);
        chart.sync.beats.clear();
        return chart;
    };
    struct Case {
        const char *name;
        std::optional<ChartDocument> chart;
        QList<EngineSection> sections;
        QString message;
    };
    const Case cases[] = {
        {"no document", std::nullopt, found({{0, "A"}}), QStringLiteral("The chart is not open yet.")},
        {"nothing found", makeChart(2), {}, QStringLiteral("No sections were heard in this audio.")},
        {"no beats", noBeats(), found({{0, "A"}}),
         QStringLiteral("This chart has no beat grid, so the sections cannot be anchored.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the chart file means the "no document" case opens with no chart left over from
        // the case before it.
        QFile::remove(chartPath());
        auto editor = c.chart ? openChart(*c.chart) : open();
        // Each refusal comes back as a user-facing message instead of nullopt.
        EXPECT_EQ(editor->applySections(c.sections), c.message);
        // A refused apply records no undo step.
        EXPECT_FALSE(editor->canUndo());
    }
}

// A section whose measure id is not in the chart sorts first, with bar number 0. The others follow
// in chart order with 1-based bar numbers, even though they were stored out of order: measure
// index 1 becomes bar 2, and index 4 becomes bar 5.
TEST_F(EditorTest, sectionsAreListedInChartOrderWithTheirBarNumbers)
{
    ChartDocument chart = makeChart(6);
    const QUuid removed = newUuid();
    chart.sections =
        std::vector<ChartSection>{ChartSection{newUuid(), chart.measures[4].id, QStringLiteral("C")},
                                  ChartSection{newUuid(), chart.measures[1].id, QStringLiteral("B")},
                                  ChartSection{newUuid(), removed, QStringLiteral("GONE")}};
    auto editor = openChart(chart);
    // Read through the Qt property system, the same way QML would see the list.
    const QVariantList rows = editor->property("sections").toList();
    ASSERT_EQ(rows.size(), 3);
    const auto row = [&](int i) { return rows[i].toMap(); };
    EXPECT_EQ(row(0).value(QStringLiteral("title")).toString(), QStringLiteral("GONE"));
    EXPECT_EQ(row(0).value(QStringLiteral("measureNumber")).toInt(), 0);
    EXPECT_EQ(row(0).value(QStringLiteral("measureID")).toString(), uuidText(removed));
    EXPECT_EQ(row(1).value(QStringLiteral("title")).toString(), QStringLiteral("B"));
    EXPECT_EQ(row(1).value(QStringLiteral("measureNumber")).toInt(), 2);
    EXPECT_EQ(row(2).value(QStringLiteral("measureNumber")).toInt(), 5);
    // The last row keeps the id of the first stored section, C, so rows are sorted without being
    // re-created.
    EXPECT_EQ(row(2).value(QStringLiteral("id")).toString(), uuidText((*chart.sections)[0].id));
    // sectionTitles maps each measure id, as text, to its section title.
    const QVariantMap titles = editor->property("sectionTitles").toMap();
    EXPECT_EQ(titles.value(uuidText(chart.measures[4].id)).toString(), QStringLiteral("C"));
}

TEST_F(EditorTest, aSectionAddedByHandGoesToThePlayingBarOrTheFirstVisibleOne)
{
    ChartDocument chart = makeChart(6);
    // The hidden first measure forces a section added before the music to go to measure 1.
    chart.measures[0].isHidden = true;
    for (ChartBeat &beat : chart.sync.beats)
        beat.baseTime += 1.0; // the song starts one second in
    chart.sections =
        std::vector<ChartSection>{ChartSection{newUuid(), chart.measures[4].id, QStringLiteral("OLD")}};
    auto editor = openChart(chart);

    // The title is trimmed and upper-cased. The player is still at 0 s, before the first beat at 1
    // s, so the section goes to the first visible measure.
    editor->addSection(QStringLiteral("  intro \n")); // before the first beat
    // A blank title adds nothing and records no undo step, so the depth stays 1.
    editor->addSection(QStringLiteral("   "));        // nothing
    EXPECT_EQ(editor->undoDepth(), 1u);
    // The 1 s offset plus four bars of 2 s reaches 9.0 s, the start of measure index 4. 9.7 s lies
    // inside that bar.
    player->setCurrentTime(1.0 + 4 * 2.0 + 0.7); // inside bar 5
    editor->addSection(QStringLiteral("Chorus"));
    const std::vector<ChartSection> sections = editor->sections();
    // Two sections, not three: the new section on measure 4 takes the place of OLD there.
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].measureID, chart.measures[1].id);
    EXPECT_EQ(sections[0].title, QStringLiteral("INTRO"));
    EXPECT_EQ(sections[1].measureID, chart.measures[4].id);
    EXPECT_EQ(sections[1].title, QStringLiteral("CHORUS"));

    editor->deleteSection(newUuid()); // not there: still a step
    // Intro, Chorus and the no-op delete make three steps.
    EXPECT_EQ(editor->undoDepth(), 3u);
    // The section id is accepted in its text form.
    editor->deleteSection(uuidText(sections[0].id));
    EXPECT_EQ(editor->sections().size(), 1u);
}

// The analysis through the library store

TEST_F(EditorTest, anAnalysisReportsItsProgressAndAppliesWhatWasFound)
{
    // The fake engine reports two steps and holds the job open, so each status can be observed
    // before the job ends.
    engine->reports = {{0.1, QStringLiteral("Uploading your audio"), 1},
                       {0.6, QStringLiteral("Finding sections"), 2}};
    engine->sections = found({{0.0, "Intro"}, {4.0, "Verse"}});
    engine->hold = true;
    const ChartDocument chart = makeChart(4);
    auto editor = openChart(chart);
    // Records every status text that the change signal announces, in order.
    QStringList statuses;
    QObject::connect(editor.get(), &ChartEditorViewModel::sectionsAnalysisChanged,
                     [&] { statuses << editor->sectionsAnalysis(); });

    editor->analyzeSections();
    // The second press must not start another job, so the engine sees one call.
    editor->analyzeSections(); // a second press while it runs
    // Three statuses appear while the job is held: the initial "Listening…" and the two reports.
    ASSERT_TRUE(waitUntil([&] { return statuses.size() == 3; }));
    engine->hold = false;
    ASSERT_TRUE(waitUntil([&] { return !editor->isAnalyzingSections(); }));
    EXPECT_EQ(engine->sectionCalls, 1);
    // The empty string last is the status being cleared when the job ends.
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Listening…"), QStringLiteral("Uploading your audio"),
                                     QStringLiteral("Finding sections"), QString()}));
    EXPECT_TRUE(editor->sectionsError().isEmpty());
    ASSERT_EQ(editor->sections().size(), 2u);
    // The Verse at 4.0 s lands on measure index 2.
    EXPECT_EQ(editor->sections()[1].measureID, chart.measures[2].id);

    // A late report of the finished job shows nothing.
    ASSERT_TRUE(engine->lastProgress);
    // lastProgress is the progress callback that the fake engine kept. Calling it after the job
    // ended must not mark the editor busy again.
    engine->lastProgress({0.99, QStringLiteral("Finishing"), 3});
    EXPECT_FALSE(editor->isAnalyzingSections());
}

TEST_F(EditorTest, anAnalysisThatEndsWithoutSectionsSaysWhy)
{
    ChartDocument noBeats = makeChart(2);
    noBeats.sync.beats.clear();
    struct Case {
        const char *name;
        ChartDocument chart;
        bool hasAudio;
        QList<EngineSection> sections;
        std::exception_ptr error;
        QString message;
        int engineCalls;
    };
    // Engine calls per case: the missing-audio case is refused before the engine is asked, so 0;
    // the others reach it once. The failure case expects the error's own text as the message.
    const Case cases[] = {
        {"nothing heard",
         makeChart(2),
         true,
         {},
         nullptr,
         QStringLiteral("No sections were heard in this audio."),
         1},
        {"no beat grid", noBeats, true, found({{0, "A"}}), nullptr,
         QStringLiteral("This chart has no beat grid, so the sections cannot be anchored."), 1},
        {"no audio", makeChart(2), false, found({{0, "A"}}), nullptr,
         QStringLiteral("This transcription has no reference audio."), 0},
        {"engine failure",
         makeChart(2),
         true,
         {},
         std::make_exception_ptr(
             EngineError::renderFailed(QStringLiteral("The sections could not be analyzed"))),
         EngineError::renderFailed(QStringLiteral("The sections could not be analyzed")).text(),
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engine->sectionCalls = 0;
        engine->sections = c.sections;
        engine->error = c.error;
        // Audio is removed from the project only while this editor opens. Restoring it right after
        // keeps the next case's project whole.
        BrizProject withAudio = project;
        if (!c.hasAudio)
            project.audioURL.reset();
        auto editor = openChart(c.chart);
        project = withAudio;
        editor->analyzeSections();
        ASSERT_TRUE(waitUntil([&] { return !editor->isAnalyzingSections(); }));
        EXPECT_EQ(editor->sectionsError(), c.message);
        EXPECT_EQ(engine->sectionCalls, c.engineCalls);
        // No case applies anything, so none leaves an undo step.
        EXPECT_FALSE(editor->canUndo());
        engine->error = nullptr;
    }
}

TEST_F(EditorTest, anAnalysisEndingAfterTheEditorClosedNeverWrites)
{
    engine->sections = found({{0.0, "Intro"}});
    // Runs the same scenario once with the editor closed and once with it destroyed mid-job.
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "closed");
        engine->sectionCalls = 0;
        engine->hold = true;
        auto editor = openChart(makeChart(4));
        const QByteArray before = fileBytes(chartPath());
        editor->analyzeSections();
        // Waits until the engine holds the call, so the close or destroy happens while the job is
        // running.
        ASSERT_TRUE(waitUntil([&] { return engine->sectionCalls == 1; }));
        if (destroyed) {
            editor.reset();
        } else {
            ASSERT_TRUE(editor->close());
        }
        // Snapshot taken before release, so the wait below sees exactly this job's answer.
        const int answered = engine->answered;
        engine->hold = false;
        // The job ends in the store and its result reaches the editor in the same turn.
        ASSERT_TRUE(waitUntil([&] { return engine->answered == answered + 1; }));
        // The chart file on disk must be byte-for-byte what it was before the analysis started.
        EXPECT_EQ(fileBytes(chartPath()), before);
        if (editor) {
            // Nothing applied, so no autosave is waiting either.
            EXPECT_FALSE(editor->canUndo());
            EXPECT_EQ(editor->saveStateText(), QStringLiteral("saved"));
            EXPECT_TRUE(editor->isAnalyzingSections()); // the closed editor heard nothing more
        }
    }
}
