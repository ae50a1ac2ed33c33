// Opening a chart: what is loaded or built, how the player is prepared, and the playing beat.
#include "EditorTestSupport.h"

#include "chart/ChartDocumentError.h"
#include "playback/AudioError.h"
#include "render/output/web/ChartWebViewController.h"

#include <QSignalSpy>

using namespace brisola;
using namespace brisola::test;

TEST_F(EditorTest, withoutAnySourceThereIsNoDocumentNoErrorAndTheEmptyLayout)
{
    // With no chart file and no score to build from, there is no document, and the layout is the
    // empty layout both directly and through its QVariant property.
    auto editor = open();
    EXPECT_FALSE(editor->hasDocument());
    EXPECT_TRUE(editor->errorMessage().isEmpty());
    EXPECT_EQ(editor->layout(), ChartA4Layout::empty());
    EXPECT_EQ(editor->layoutValue().value<ChartA4Layout>(), ChartA4Layout::empty());
    EXPECT_TRUE(player->calls.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(chartPath()));
    // Nothing to edit: no undo step, no save.
    editor->setMeasuresPerRow(2);
    EXPECT_FALSE(editor->canUndo());
    EXPECT_EQ(editor->saveStateText(), QStringLiteral("saved"));
}

TEST_F(EditorTest, anUnreadableChartFileGivesItsTextAndNoDocument)
{
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // One case is bytes that are not JSON, the other a version of 99; the backup is removed first
    // so no earlier case leaves one behind.
    const Case cases[] = {
        {"corrupt", "{ not json"},
        {"future version", R"({"version": 99, "metadata": {}})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(chartPath());
        QFile::remove(ChartDocumentStore::backupPath(chartPath()));
        QFile file(chartPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        auto editor = open();
        EXPECT_FALSE(editor->hasDocument());
        EXPECT_FALSE(editor->errorMessage().isEmpty());
        EXPECT_EQ(editor->layout(), ChartA4Layout::empty());
        EXPECT_FALSE(player->calls.contains(QStringLiteral("load")));
        // The unreadable file is left exactly as it was, not replaced by a new chart.
        EXPECT_EQ(fileBytes(chartPath()), c.bytes); // nothing written over it
    }
}

TEST_F(EditorTest, audioThatDoesNotOpenGivesItsTextAndTheChartStaysEditable)
{
    writeChart(makeChart(4));
    auto recording = std::make_unique<RecordingPracticePlayer>();
    // The load throws an AudioError whose text becomes the editor's error, yet the chart still
    // opens with its first bar selected and edits still record undo steps.
    recording->loadError =
        std::make_exception_ptr(AudioError(QStringLiteral("The audio file could not be read.")));
    player = recording.get();
    ChartEditorViewModel editor(project, std::move(recording), store->engineJobs());

    EXPECT_EQ(editor.errorMessage(), QStringLiteral("The audio file could not be read."));
    ASSERT_TRUE(editor.hasDocument());
    EXPECT_TRUE(editor.selectedMeasureID().has_value());
    EXPECT_NE(editor.layout(), ChartA4Layout::empty());
    editor.setMeasuresPerRow(2);
    EXPECT_TRUE(editor.canUndo());
}

TEST_F(EditorTest, aChartIsBuiltFromTheScoreAndSelectsItsFirstVisibleBar)
{
    const QString score = QDir(folder).filePath(QStringLiteral("Blue Bossa.mscx"));
    // Only a score exists, so the editor builds the chart from it and writes the chart file,
    // selecting the first visible bar.
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("chart-sources/score.mscx")), score));
    project.mscxURL = QUrl::fromLocalFile(score);
    auto editor = open();
    ASSERT_TRUE(editor->hasDocument()) << editor->errorMessage().toStdString();
    EXPECT_TRUE(QFileInfo::exists(chartPath()));
    EXPECT_EQ(editor->selectedMeasureID(), editor->document()->visibleMeasures().front().id);
    EXPECT_EQ(editor->layout().pages.size(), 1u);
}

TEST_F(EditorTest, thePitchIsTheTranspositionAndIsSetBeforeTheAudioLoads)
{
    struct Case {
        std::optional<std::int64_t> transpose;
        QString pitchCall;
    };
    // The pitch is the chart's transpose, or 0 when it has none, and is always set before the
    // audio is loaded.
    const Case cases[] = {{3, QStringLiteral("pitch 3")}, {std::nullopt, QStringLiteral("pitch 0")}};
    for (const Case &c : cases) {
        ChartDocument chart = makeChart(4);
        chart.transpose = c.transpose;
        auto editor = openChart(chart);
        EXPECT_EQ(player->calls, (QStringList{c.pitchCall, QStringLiteral("load")}));
        EXPECT_EQ(player->loadedPath, project.audioURL->toLocalFile());
        // makeChart(4) gives 4 bars of 4 beats, 0.5 s apart: beat 4 opens the second bar at 4 ×
        // 0.5 = 2.0 s.
        ASSERT_EQ(player->beats.size(), 16u);
        EXPECT_TRUE(player->beats[4].isDownbeat);
        EXPECT_DOUBLE_EQ(player->beats[4].time, 2.0);
    }
}

TEST_F(EditorTest, withoutAudioThePlayerStaysUnloadedAndNothingIsSaid)
{
    project.audioURL.reset();
    auto editor = openChart(makeChart(2));
    EXPECT_TRUE(editor->hasDocument());
    EXPECT_TRUE(player->calls.isEmpty());
    EXPECT_TRUE(editor->errorMessage().isEmpty());
}

TEST_F(EditorTest, theActiveBeatIsTheLatestThatHasBegunWithAFifteenMillisecondLead)
{
    struct Case {
        const char *name;
        std::vector<double> beatTimes;
        double position;
        std::optional<int> active; // index into beatTimes
    };
    // A beat counts as begun when its time is at most the position plus 0.015 s: 0.010 ≤ 0.015
    // gives beat 0; 0.020 > 0.015 gives none; 10.01 ≤ 10.015 gives beat 1; 10.5 > 10.015 leaves
    // beat 0.
    const Case cases[] = {
        {"10 ms ahead", {0.010, 1.0}, 0.0, 0},
        {"20 ms ahead", {0.020, 1.0}, 0.0, std::nullopt},
        {"just ahead of 10 s", {9.5, 10.01}, 10.0, 1},
        {"between beats", {9.5, 10.5}, 10.0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChartDocument chart = makeChart(1);
        // The beats are replaced by ones all in the first bar, with only the first marked as a
        // downbeat.
        chart.sync.beats.clear();
        for (std::size_t i = 0; i < c.beatTimes.size(); ++i)
            chart.sync.beats.push_back(
                ChartBeat{newUuid(), chart.measures[0].id, std::int64_t(i), c.beatTimes[i], i == 0});
        auto editor = openChart(chart);
        player->setCurrentTime(c.position);
        const std::optional<ResolvedChartBeat> beat = editor->activeBeat();
        ASSERT_EQ(beat.has_value(), c.active.has_value());
        if (c.active) {
            EXPECT_EQ(beat->beatIndex, *c.active);
            EXPECT_EQ(editor->property("activeBeatIndex").toInt(), *c.active);
            EXPECT_EQ(editor->property("activeMeasureID").toString(), uuidText(chart.measures[0].id));
        } else {
            // With no active beat, the property reports -1.
            EXPECT_EQ(editor->property("activeBeatIndex").toInt(), -1);
        }
    }
}

TEST_F(EditorTest, theActiveBeatIsAnnouncedOnlyWhenItChangesWhilePlayerChangesAreAllForwarded)
{
    auto editor = openChart(makeChart(2));
    QSignalSpy active(editor.get(), &ChartEditorViewModel::activeBeatChanged);
    QSignalSpy forwarded(editor.get(), &ChartEditorViewModel::playerChanged);
    player->setCurrentTime(0.1);
    player->setCurrentTime(0.2); // same beat
    player->setCurrentTime(0.6); // next beat
    player->play();
    EXPECT_EQ(active.count(), 1);
    // The four player changes (three time moves and play) are all forwarded, but only the move to
    // 0.6 s leaves beat 0, so the active beat is announced once.
    EXPECT_EQ(forwarded.count(), 4);
    EXPECT_EQ(editor->property("activeBeatIndex").toInt(), 1);
}

TEST_F(EditorTest, selectingMovesPlaybackOnlyWhereThereIsATime)
{
    ChartDocument chart = makeChart(3);
    // The third bar has no beats of its own.
    std::erase_if(chart.sync.beats, [&](const ChartBeat &b) { return b.measureID == chart.measures[2].id; });
    auto editor = openChart(chart);
    const QUuid second = chart.measures[1].id;
    const QUuid third = chart.measures[2].id;

    // Without the seek flag playback does not move; with it, playback seeks to the bar's first
    // beat at 2.0 s, and beat 2 of that bar lies at 2.0 + 2 × 0.5 = 3.0 s.
    editor->selectMeasure(second, false);
    EXPECT_TRUE(player->seeks.empty());
    editor->selectMeasure(second, true);
    EXPECT_EQ(player->seeks, (std::vector<double>{2.0}));
    editor->selectBeat(second, 2);
    EXPECT_EQ(player->seeks.back(), 3.0);
    EXPECT_EQ(editor->selectedBeatIndex(), 2);

    player->seeks.clear();
    // The third bar has no beats, so the selection moves but no seek happens.
    editor->selectMeasure(third, true); // a bar without beats has no time range
    EXPECT_EQ(editor->selectedMeasureID(), third);
    editor->selectBeat(third, 1); // no resolved time: the selection moves, playback does not
    EXPECT_EQ(editor->selectedMeasureID(), third);
    EXPECT_EQ(editor->selectedBeatIndex(), 1);
    EXPECT_TRUE(player->seeks.empty());

    // Ids from QML that are not UUIDs change nothing.
    editor->selectMeasure(QStringLiteral("not-an-id"), true);
    editor->selectBeat(QStringLiteral("{") + uuidText(second) + QStringLiteral("}"), 0);
    EXPECT_EQ(editor->selectedMeasureID(), third);
    editor->selectMeasure(uuidText(second).toLower(), true);
    EXPECT_EQ(editor->selectedMeasureID(), second);
    EXPECT_EQ(editor->property("selectedMeasureID").toString(), uuidText(second));
}

TEST_F(EditorTest, everyChangeClearsThePlayersLoopAndHandsOverTheNewBeats)
{
    auto editor = openChart(makeChart(2));
    player->calls.clear();
    // Any edit hands the player the new beats and then clears its loop, in that order.
    editor->setTimeSignature(3, 4);
    EXPECT_EQ(player->calls, (QStringList{QStringLiteral("updateBeats"), QStringLiteral("loop none")}));
    EXPECT_EQ(player->loops.back(), std::nullopt);
}
