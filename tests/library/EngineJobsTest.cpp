/*
 * Tests EngineJobs against FakeEngineService, which counts calls and stops and replays the
 * reports, sections and stems a test assigns to it. Each test builds a project with song(),
 * optionally without audio, and runs a job through runTask, then reads the error or value from the
 * outcome. engineStem() makes the files the fake hands back as stems.
 */
#include "library/EngineJobs.h"
#include "library/LibraryError.h"

#include "engine/EngineError.h"

#include "FakeEngineService.h"
#include "LibraryTestSupport.h"
#include "TaskOutcome.h"
#include "TestLoop.h"

#include <QTemporaryDir>

using namespace brisola;
using namespace brisola::test;

namespace {

class EngineJobsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    FakeEngineService engine;
    // Declared after engine, so jobs is built after it and destroyed before it.
    EngineJobs jobs{&engine};

    BrizProject song(bool withAudio = true) const
    {
        BrizProject p;
        p.id = dir.filePath(QStringLiteral("song"));
        p.folderURL = QUrl::fromLocalFile(p.id);
        // Creates the project folder. The audio URL is set only when withAudio is true, and the
        // audio file itself is not written here.
        QDir().mkpath(p.id);
        if (withAudio)
            p.audioURL = QUrl::fromLocalFile(dir.filePath(QStringLiteral("song.wav")));
        return p;
    }
    QString engineStem(const QString &name) const
    {
        const QString path = dir.filePath(QStringLiteral("engine/") + name + QStringLiteral(".wav"));
        // The file holds its own name, so a copy can later be told apart by its contents.
        writeFile(path, name.toUtf8());
        return path;
    }
};

TEST_F(EngineJobsTest, noAudioFailsEitherJobWithoutTheEngine)
{
    const auto sections = runTask(jobs.analyzeSections(song(false), nullptr));
    const auto stems = runTask(jobs.generateStems(song(false), nullptr));
    for (const std::exception_ptr &error : {sections.error, stems.error}) {
        ASSERT_TRUE(error);
        try {
            std::rethrow_exception(error);
        } catch (const EngineError &e) {
            EXPECT_EQ(e.text(), QStringLiteral("This transcription has no reference audio."));
        }
    }
    // Zero calls shows that missing audio is refused before the engine is reached.
    EXPECT_EQ(engine.calls, 0);
}

TEST_F(EngineJobsTest, progressReachesTheCallerAndAMissingCallbackIsFine)
{
    engine.reports = {{0.5, QStringLiteral("Listening"), 2}};
    engine.sections = {{4.0, QStringLiteral("Verse")}};
    std::vector<EngineProgress> seen;
    const auto heard =
        runTask(jobs.analyzeSections(song(), [&](const EngineProgress &p) { seen.push_back(p); }));
    ASSERT_FALSE(heard.error);
    EXPECT_EQ(*heard.value, engine.sections);
    // Reports arrive unchanged and in their original order.
    EXPECT_EQ(seen, engine.reports);
    const auto unheard = runTask(jobs.analyzeSections(song(), nullptr));
    EXPECT_FALSE(unheard.error);
}

TEST_F(EngineJobsTest, aStemsPlaceThatIsAFileFailsAndWritesNothing)
{
    const BrizProject project = song();
    // A plain file takes the name of the Stems folder, so the job cannot create that folder.
    writeFile(QDir(project.id).filePath(QStringLiteral("Stems")), "not a folder");
    engine.stems = {{"vocals", engineStem(QStringLiteral("vocals"))}};
    const auto outcome = runTask(jobs.generateStems(project, nullptr));
    ASSERT_TRUE(outcome.error);
    EXPECT_THROW(std::rethrow_exception(outcome.error), LibraryError);
    // The blocking file keeps its contents, so nothing was written over it.
    EXPECT_EQ(readAll(QDir(project.id).filePath(QStringLiteral("Stems"))), "not a folder");
}

TEST_F(EngineJobsTest, stopAsksTheEngineToStop)
{
    jobs.stop();
    // Polling with waitUntil lets the stop reach the engine after stop() has returned.
    EXPECT_TRUE(waitUntil([&] { return engine.stops == 1; }));
}

} // namespace
