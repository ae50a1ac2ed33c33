// One import through the real local analysis engine, started through its start script in a private
// engine root, and the application's real chart PDF writer.
#include "EngineRoadSupport.h"
#include "LibraryTestSupport.h"
#include "TestHome.h"

#include "app/AppImportServices.h"
#include "library/ProjectStore.h"

#include <poppler/qt6/poppler-qt6.h>

using namespace brisola;
using namespace brisola::test;

namespace {

// Reads the Creator entry of a PDF's information dictionary through Poppler. It returns "<no PDF>"
// when the file cannot be loaded or is locked, so a failed check names the cause.
QString pdfCreator(const QString &path)
{
    std::unique_ptr<Poppler::Document> pdf = Poppler::Document::load(path);
    return pdf && !pdf->isLocked() ? pdf->info(QStringLiteral("Creator")) : QStringLiteral("<no PDF>");
}

} // namespace

TEST(ImportEndToEnd, dropsASynthesisedSongAndGetsAFinishedTranscription)
{
    // Skips unless the build defines the engine program and its install script exists on disk.
    if (!builtEngineAvailable())
        GTEST_SKIP() << "The analysis engine program or its install script is not configured in this build.";

    TestHome home;
    const EngineRoad road = prepareEngineRoad(home.path(), home.dataHome());
    ASSERT_TRUE(road.problem.isEmpty()) << road.problem.toStdString();
    ProjectStore::Options options;
    options.documentsFolder = road.documents;
    options.importServices = AppImportServices::standard();
    // The store takes ownership of the service below, so the raw pointer is kept to stop the
    // server after the import.
    std::unique_ptr<EngineClientService> service = engineOn(road.engineRoot, home.path());
    EngineClientService *engine = service.get();
    ProjectStore store(ProjectScanner{road.libraryRoot}, std::move(service), options);

    store.acceptAudio(QUrl::fromLocalFile(road.audio));
    // The chart name comes from the file name without its extension.
    ASSERT_EQ(store.chartName(), QStringLiteral("Synth Bossa"));
    store.prepareDefaultSaveTarget();
    std::vector<QString> statuses;
    // Connected after accepting the audio and preparing the save target, so statuses holds only
    // what transcribe() reports.
    QObject::connect(&store, &ProjectStore::statusChanged, [&] { statuses.push_back(store.status()); });

    TaskOutcome<bool> outcome = runTask(store.transcribe());
    // Stops the engine process before any assertion can end the test early, so the process does
    // not outlive the test.
    runTask(engine->stopServer());
    ASSERT_TRUE(outcome.finished);
    ASSERT_TRUE(outcome.value.value_or(false)) << store.status().toStdString();

    // The project folder is named with the slug of the chart name.
    const QString folder = QDir(road.libraryRoot).filePath(QStringLiteral("synth-bossa"));
    const auto in = [&](const char *name) { return QDir(folder).filePath(QString::fromUtf8(name)); };
    for (const char *name : {"Synth Bossa.pdf", "Synth Bossa.mscx", "Synth Bossa Chords.txt",
                             "Synth Bossa Metro.json", "Synth Bossa.wav", ".brisola-kind", "chart.brizchart"})
        EXPECT_TRUE(QFileInfo(in(name)).isFile()) << name;
    EXPECT_EQ(readAll(in(".brisola-kind")), "Chart");
    // The project's PDF is the chart printed by the application; the save place keeps the engine's.
    EXPECT_EQ(pdfCreator(in("Synth Bossa.pdf")), QStringLiteral("Brisola"));
    const QString saved = QDir(options.documentsFolder).filePath(QStringLiteral("Brisola/Synth Bossa.pdf"));
    EXPECT_TRUE(QFileInfo(saved).isFile());
    // Differing bytes show the two files are separate documents, not one copied to both places.
    EXPECT_NE(readAll(saved), readAll(in("Synth Bossa.pdf")));

    ASSERT_FALSE(store.projects().empty());
    const BrizProject &record = store.projects().front();
    EXPECT_EQ(record.id, folder);
    EXPECT_EQ(record.title, QStringLiteral("Synth Bossa"));
    EXPECT_EQ(record.genre, QStringLiteral("Chart"));
    EXPECT_TRUE(record.chordsURL && record.metroURL && record.audioURL);
    // The song is written 24 s long, so a length between 20 and 28 s allows for an inexact
    // measurement.
    EXPECT_TRUE(record.duration && *record.duration > 20 && *record.duration < 28);
    EXPECT_EQ(store.selectedID(), folder);
    EXPECT_EQ(store.pendingReaderProjectID(), folder);
    EXPECT_EQ(store.status(), QStringLiteral("Your chart is ready"));
    // The first two statuses are checked in place. "Saving your chart" is only looked for
    // somewhere in the list, since other steps may come before it.
    ASSERT_GE(statuses.size(), 4u);
    EXPECT_EQ(statuses[0], QStringLiteral("Preparing your audio"));
    EXPECT_EQ(statuses[1], QStringLiteral("Uploading your audio"));
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), QStringLiteral("Saving your chart")),
              statuses.end());

    // The next scan finds the same transcription, now with its chart document.
    store.reload();
    ASSERT_FALSE(store.projects().empty());
    EXPECT_EQ(store.projects().front().id, folder);
    EXPECT_TRUE(store.projects().front().chartDocumentURL);
}
