/*
 * Tests each step of ImportPipeline on its own, using a pipeline built over a temporary library
 * root with a fixed clock. The duration probe must accept only positive, finite measurements and
 * must turn a throwing probe into "no value". saveSheet must give each save of a title its own
 * numbered folder and put a copy at the save place. copyProjectFiles and record must drop optional
 * files that cannot be copied and choose a duration. Branding and chart printing failures must be
 * swallowed. Where a step calls out, the test passes its own ImportServices lambdas into
 * pipeline().
 */
#include "library/ImportNames.h"
#include "library/ImportPipeline.h"
#include "library/LibraryError.h"

#include "LibraryTestSupport.h"
#include "TaskOutcome.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace brisola;
using namespace brisola::test;

namespace {

// Each test gets a fresh temporary directory, so folders and files from one test never affect
// another.
class ImportPipelineSteps : public ::testing::Test {
protected:
    // The directory and everything written under it are removed when the fixture is destroyed.
    QTemporaryDir dir;
    // This is the library root the pipeline builds project folders in; tests do not create it
    // beforehand.
    QString root = dir.filePath(QStringLiteral("Library"));
    // The clock is a fixed instant, so a record's created time can be compared exactly.
    QDateTime clock = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());

    ImportPipeline pipeline(ImportServices services = {}) const
    {
        // The clock lambda captures this and reads clock on each call, so a pipeline must not
        // outlive its fixture.
        return ImportPipeline(root, std::move(services), [this] { return clock; });
    }
    RenderedSheet engineSheet() const
    {
        // saveSheet copies real files, so both engine outputs are written with short contents that
        // later reads can recognise.
        RenderedSheet sheet;
        sheet.pdf = dir.filePath(QStringLiteral("engine/sheet.pdf"));
        sheet.mscx = dir.filePath(QStringLiteral("engine/sheet.mscx"));
        writeFile(sheet.pdf, "pdf");
        writeFile(sheet.mscx, "mscx");
        return sheet;
    }
};

TEST_F(ImportPipelineSteps, onlyAPositiveFiniteMeasuredDurationCounts)
{
    // Without a probe there is nothing to measure with.
    const auto unprobed = runTask(pipeline().audioDurationSeconds(QStringLiteral("/a.wav")));
    // Without a probe the task still finishes with a value, which holds an empty optional; it does
    // not finish with an error.
    ASSERT_TRUE(unprobed.value);
    EXPECT_EQ(*unprobed.value, std::nullopt);

    // Each row gives what the probe reports, whether it throws instead, and the duration the
    // pipeline should keep.
    const struct {
        std::optional<double> measured;
        bool fails;
        std::optional<double> expected;
    } cases[] = {
        {187.5, false, 187.5},
        {std::nullopt, false, std::nullopt},
        {0.0, false, std::nullopt},
        {-3.0, false, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), false, std::nullopt},
        {std::numeric_limits<double>::infinity(), false, std::nullopt},
        {42.0, true, std::nullopt},
    };
    for (const auto &c : cases) {
        ImportServices services;
        services.measureDuration = [c](QString) -> QCoro::Task<std::optional<double>> {
            if (c.fails)
                throw std::runtime_error("probe broke");
            co_return c.measured;
        };
        const auto outcome = runTask(pipeline(services).audioDurationSeconds(QStringLiteral("/a.wav")));
        ASSERT_FALSE(outcome.error);
        // The streamed message names the failing row, printing -1 when the row has no measurement.
        EXPECT_EQ(*outcome.value, c.expected)
            << (c.measured ? *c.measured : -1) << (c.fails ? " failing" : "");
    }
}

TEST_F(ImportPipelineSteps, eachSaveGetsItsOwnFolderAndTheSavePlaceACopy)
{
    const ImportPipeline steps = pipeline();
    const RenderedSheet sheet = engineSheet();
    const QString savePlace = dir.filePath(QStringLiteral("Documents/Brisola/Blue Bossa.pdf"));
    // Both saves use the same title and save place, so the second save shows how a name collision
    // is handled.
    const ImportPipeline::SavedSheet first = steps.saveSheet(sheet, QStringLiteral("Blue Bossa"), savePlace);
    const ImportPipeline::SavedSheet second = steps.saveSheet(sheet, QStringLiteral("Blue Bossa"), savePlace);
    EXPECT_EQ(first.folder, QDir(root).filePath(ImportNames::slug(QStringLiteral("Blue Bossa"))));
    // The second folder is the first slug folder with "-2" appended.
    EXPECT_EQ(second.folder, first.folder + QStringLiteral("-2"));
    EXPECT_EQ(readAll(second.pdfPath), "pdf");
    EXPECT_EQ(readAll(second.mscxPath), "mscx");
    // The save place receives a copy of the engine's PDF and is overwritten by the second save.
    EXPECT_EQ(readAll(savePlace), "pdf");

    // The save place may be the library's own copy; it is then not copied over itself.
    const QString third = steps.uniqueLibraryFolder(QStringLiteral("Blue Bossa"));
    const QString ownCopy = QDir(third).filePath(QStringLiteral("Blue Bossa.pdf"));
    const ImportPipeline::SavedSheet same = steps.saveSheet(sheet, QStringLiteral("Blue Bossa"), ownCopy);
    EXPECT_EQ(same.pdfPath, ownCopy);
    EXPECT_EQ(readAll(ownCopy), "pdf");
}

TEST_F(ImportPipelineSteps, aMissingEngineFileFailsTheSave)
{
    RenderedSheet sheet = engineSheet();
    // The PDF still exists but the score does not, so the save must throw LibraryError rather than
    // produce a partial result.
    sheet.mscx = dir.filePath(QStringLiteral("engine/gone.mscx"));
    EXPECT_THROW(
        pipeline().saveSheet(sheet, QStringLiteral("Song"), dir.filePath(QStringLiteral("out/Song.pdf"))),
        LibraryError);
}

TEST_F(ImportPipelineSteps, optionalCopiesThatFailLeaveTheirFieldEmptyAndTheRecordUsesTheDraftDuration)
{
    // copyProjectFiles copies into a folder that must already exist, so the test creates it first.
    const QString folder = dir.filePath(QStringLiteral("Library/song"));
    QDir().mkpath(folder);
    const QString audio = dir.filePath(QStringLiteral("take.wav"));
    writeFile(audio, "wave");
    RenderedSheet sheet = engineSheet();
    // The chords file is never written, so its copy fails and the field must come back empty
    // instead of throwing.
    sheet.chords = dir.filePath(QStringLiteral("engine/missing chords.txt"));
    sheet.metro = dir.filePath(QStringLiteral("engine/metro.json"));
    writeFile(*sheet.metro, "{}");

    const ImportPipeline::ProjectCopies copies =
        ImportPipeline::copyProjectFiles(folder, QStringLiteral("Song"), QUrl::fromLocalFile(audio), sheet);
    // The audio copy keeps its source file name, while the tempo file is renamed to "<title>
    // Metro.json".
    EXPECT_EQ(copies.audio, QDir(folder).filePath(QStringLiteral("take.wav")));
    EXPECT_EQ(copies.chords, std::nullopt);
    EXPECT_EQ(copies.metro, QDir(folder).filePath(QStringLiteral("Song Metro.json")));

    // The saved sheet is built by hand (folder, PDF, score), so record can be tested without
    // running saveSheet.
    const ImportPipeline::SavedSheet saved{folder, folder + QStringLiteral("/Song.pdf"),
                                           folder + QStringLiteral("/Song.mscx")};
    ProjectMetadata metadata;
    metadata.bpm = 120;
    // The last argument is the draft duration; the metadata has none yet, so the record must use
    // 187.5.
    const BrizProject record =
        pipeline().record(saved, copies, QStringLiteral("Song"), SheetKind::vocal, metadata, 187.5);
    EXPECT_EQ(record.id, folder);
    EXPECT_EQ(record.created, clock);
    // The genre comes from the kind's title, here "Vocal Chart" for SheetKind::vocal.
    EXPECT_EQ(record.genre, QStringLiteral("Vocal Chart"));
    EXPECT_EQ(record.duration, 187.5);
    EXPECT_EQ(record.bpm, 120);
    EXPECT_EQ(record.chordsURL, std::nullopt);
    EXPECT_EQ(record.audioURL, QUrl::fromLocalFile(*copies.audio));

    // Once the metadata carries a duration, it wins over the draft duration.
    metadata.duration = 61.0;
    EXPECT_EQ(
        pipeline().record(saved, copies, QStringLiteral("Song"), SheetKind::vocal, metadata, 187.5).duration,
        61.0);
}

TEST_F(ImportPipelineSteps, brandingAndPrintingFailuresAreLetGo)
{
    ImportServices services;
    int branded = 0;
    // The lambda counts its calls and checks that the metadata bpm is passed through, and then
    // throws.
    services.brandScore = [&](const QString &, const QString &, std::optional<int> bpm) {
        ++branded;
        EXPECT_EQ(bpm, 96);
        throw LibraryError(QStringLiteral("no score"));
    };
    services.writeProjectPDF = [](BrizProject) -> QCoro::Task<void> {
        throw LibraryError(QStringLiteral("no printer"));
        co_return;
    };
    const ImportPipeline steps = pipeline(services);
    ProjectMetadata metadata;
    metadata.bpm = 96;
    // brandScore must absorb the throw, and the count shows the service was really reached.
    EXPECT_NO_THROW(steps.brandScore(QStringLiteral("/x.mscx"), QStringLiteral("X"), metadata));
    EXPECT_EQ(branded, 1);
    // The throwing PDF writer must leave the task without an error.
    EXPECT_FALSE(runTask(steps.writeProjectPDF(BrizProject{})).error);
}

} // namespace
