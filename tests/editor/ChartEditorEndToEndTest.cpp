// One chart through the real road: imported by the real local analysis engine, opened in the
// editor with a real practice player, and its sections found by the engine and saved.
#include "EngineRoadSupport.h"
#include "LibraryTestSupport.h"
#include "TestHome.h"
#include "TestLoop.h"

#include "chart/ChartDocumentStore.h"
#include "editor/ChartEditorViewModel.h"
#include "library/ProjectStore.h"
#include "playback/ManualOutput.h"
#include "playback/PracticePlaybackEngine.h"

#include <set>

using namespace brisola;
using namespace brisola::test;

TEST(ChartEditorEndToEnd, findsTheSectionsOfAnImportedSongOnItsDownbeatsAndSavesThem)
{
    // Without the built engine program and its install script nothing below can run, so the test
    // is skipped rather than failed.
    if (!builtEngineAvailable())
        GTEST_SKIP() << "The analysis engine program or its install script is not configured in this build.";

    TestHome home;
    // A non-empty problem text means the library, documents folder or audio could not be laid out
    // under the test home, and every later step would be meaningless.
    const EngineRoad road = prepareEngineRoad(home.path(), home.dataHome());
    ASSERT_TRUE(road.problem.isEmpty()) << road.problem.toStdString();
    ProjectStore::Options options;
    options.documentsFolder = road.documents;
    std::unique_ptr<EngineClientService> service = engineOn(road.engineRoot, home.path());
    // The raw pointer is taken before the service moves into the store, so the test can stop the
    // engine server itself later; it is valid only while the store lives.
    EngineClientService *engine = service.get();
    ProjectStore store(ProjectScanner{road.libraryRoot}, std::move(service), options);

    store.acceptAudio(QUrl::fromLocalFile(road.audio));
    store.prepareDefaultSaveTarget();
    // runTask drives the import to its end; finished is false if the task never completed, and a
    // missing value counts as a failed import.
    TaskOutcome<bool> imported = runTask(store.transcribe());
    ASSERT_TRUE(imported.finished);
    ASSERT_TRUE(imported.value.value_or(false)) << store.status().toStdString();
    ASSERT_FALSE(store.projects().empty());
    const BrizProject project = store.projects().front();

    auto player = std::make_unique<PracticePlaybackEngine>(std::make_unique<ManualOutput>());
    PracticePlaybackEngine *playback = player.get();
    // The playback pointer is kept before the player moves into the editor so its duration can be
    // checked; more than 20 s shows that the imported audio really loaded.
    ChartEditorViewModel editor(project, std::move(player), store.engineJobs());
    ASSERT_TRUE(editor.hasDocument()) << editor.errorMessage().toStdString();
    EXPECT_TRUE(editor.errorMessage().isEmpty()) << editor.errorMessage().toStdString();
    EXPECT_GT(playback->duration(), 20.0);
    ASSERT_FALSE(editor.resolvedBeats().empty());

    editor.analyzeSections();
    EXPECT_TRUE(editor.isAnalyzingSections());
    // analyzeSections runs asynchronously, so the test spins the loop until the flag drops, then
    // stops the engine server before any assertion below can end the test.
    ASSERT_TRUE(waitUntil([&] { return !editor.isAnalyzingSections(); }));
    runTask(engine->stopServer());
    ASSERT_TRUE(editor.sectionsError().isEmpty()) << editor.sectionsError().toStdString();

    // Each downbeat marks the start of a bar; every section the engine finds must begin on one of
    // these bars.
    std::set<QUuid> downbeatBars;
    for (const ResolvedChartBeat &beat : editor.resolvedBeats()) {
        if (beat.isDownbeat)
            downbeatBars.insert(beat.measureID);
    }
    const std::vector<ChartSection> sections = editor.sections();
    ASSERT_FALSE(sections.empty());
    for (const ChartSection &section : sections)
        EXPECT_TRUE(downbeatBars.count(section.measureID)) << section.title.toStdString();

    // The editor saves on its own, so the test waits for the "saved" state before reading the
    // chart file back from disk.
    ASSERT_TRUE(waitUntil([&] { return editor.saveStateText() == QStringLiteral("saved"); }));
    const ChartDocument saved = ChartDocumentStore::load(ChartDocumentStore::documentURL(project));
    EXPECT_EQ(saved.sections, editor.document()->sections);
}
