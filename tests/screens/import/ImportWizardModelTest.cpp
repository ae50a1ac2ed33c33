/*
 * Drives ImportWizardModel over a test library store and a fake engine. The tests check the step
 * order, each step's texts and enable rules, and what an upload run leaves in the store and on
 * disk. Most tests use Wizard, which ties the model to the store's import pipeline. Its toUpload
 * method accepts the library's audio, resets the model and advances twice to reach Upload; one
 * more advance starts a run. The last test builds an ImportPipeline by hand over a bare
 * LibraryListing, to show the model needs nothing more.
 */
#include "screens/import/ImportWizardModel.h"
#include "FakeEngineService.h"
#include "ScreensTestStore.h"
#include "TestLoop.h"
#include "library/LibraryListing.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brisola;
using namespace brisola::test;

namespace {

// store is a reference into library, and members are built in declaration order, so library must
// stay declared before it.
struct Wizard {
    ScreensTestStore library;
    ProjectStore &store = *library.store();
    ImportWizardModel model;
    QSignalSpy completed{&model, &ImportWizardModel::completed};
    QSignalSpy dismissed{&model, &ImportWizardModel::dismissRequested};

    // The pipeline holds the draft that the model reads: the audio, the kind and the chart name.
    Wizard() { model.setPipeline(store.importPipeline()); }

    void toUpload()
    {
        // The order matters. The audio is accepted first, then reset returns to Audio, and the two
        // advances go Audio to Kind to Upload.
        store.acceptAudio(QUrl::fromLocalFile(library.audioPath()));
        model.reset();
        model.advance();
        model.advance();
        ASSERT_EQ(model.step(), ImportWizardModel::Upload);
    }
};

} // namespace

TEST(ImportWizardModel, opensAtTheAudioStepAndMarksTheTabsFromTheDraft)
{
    Wizard w;
    w.store.acceptAudio(QUrl::fromLocalFile(w.library.audioPath()));
    // Advancing and then resetting shows that reset returns to the Audio step even from a later
    // step.
    w.model.advance();
    w.model.reset();
    EXPECT_EQ(w.model.step(), ImportWizardModel::Audio);
    EXPECT_EQ(w.model.title(), "Add your audio");
    EXPECT_TRUE(w.model.tabDone(0));
    EXPECT_TRUE(w.model.tabActive(0));
    EXPECT_FALSE(w.model.actionDisabled());
    EXPECT_TRUE(w.model.backDisabled());

    // Clearing the draft unmarks the first tab and disables the action, so a further advance stays
    // on Audio.
    w.store.resetImportDraft();
    EXPECT_FALSE(w.model.tabDone(0));
    EXPECT_TRUE(w.model.actionDisabled());
    w.model.advance();
    EXPECT_EQ(w.model.step(), ImportWizardModel::Audio);
}

TEST(ImportWizardModel, stepTextsAndEnableRules)
{
    Wizard w;
    w.toUpload();
    EXPECT_EQ(w.model.title(), "Ready to upload");
    EXPECT_EQ(w.model.actionTitle(), "Upload file");
    EXPECT_TRUE(w.model.tabDone(1));
    EXPECT_FALSE(w.model.tabDone(2));
    EXPECT_EQ(w.model.fileName(), "Blue Bossa.wav");
    EXPECT_EQ(w.model.panelEyebrow(), QString::fromUtf16(u"STEP 03 \u2014 CREATE"));
    // With an empty status, the Upload step shows its own hint.
    w.store.setStatus(QString());
    EXPECT_EQ(w.model.statusText(), "Click Upload to create the transcription.");

    w.store.setIsProcessing(true);
    EXPECT_EQ(w.model.title(), "The upload is finishing...");
    EXPECT_EQ(w.model.actionTitle(), "Processing...");
    EXPECT_TRUE(w.model.actionDisabled());
    EXPECT_TRUE(w.model.backDisabled());
    EXPECT_EQ(w.model.uploadHeadline(), "Processing 1 file");
    // The third tab counts as done only while progress has a nonzero step: 5 marks it done and 0
    // unmarks it.
    w.store.setProgressStep(5);
    EXPECT_TRUE(w.model.tabDone(2));
    w.store.setProgressStep(0);
    EXPECT_FALSE(w.model.tabDone(2));
    w.store.setIsProcessing(false);

    w.store.setImportedAudioURL(QUrl());
    EXPECT_EQ(w.model.fileName(), "No file");
    EXPECT_TRUE(w.model.actionDisabled());

    w.model.back();
    EXPECT_EQ(w.model.step(), ImportWizardModel::Kind);
    // With drums chosen, the Kind step's action is disabled. chooseKind takes a display label and
    // sets both the store's kind and its status.
    w.store.setSelectedKind(SheetKind::drums);
    EXPECT_TRUE(w.model.actionDisabled());
    EXPECT_EQ(w.model.kindLabel(), "Drum Sheet");
    w.model.chooseKind(QStringLiteral("Vocal Chart"));
    EXPECT_EQ(w.store.selectedKindText(), "Vocal Chart");
    EXPECT_EQ(w.store.status(), "Ready to import audio");
}

TEST(ImportWizardModel, percentIsCutTowardZeroAndThePanelWidthIsClamped)
{
    // Percent text is cut toward zero: 0.999 gives 99.9, shown as "99%". The panel widths fit 0.34
    // × width with 310 as the ceiling: 880 gives 299.2, and 912 gives 310.08, which is capped to
    // 310. The panel shows from a width of 760 upward.
    EXPECT_EQ(ImportWizardModel::percent(0.999), "99%");
    EXPECT_EQ(ImportWizardModel::percent(0.01), "1%");
    EXPECT_EQ(ImportWizardModel::percent(1.0), "100%");
    EXPECT_DOUBLE_EQ(ImportWizardModel::panelWidth(800), 272);
    EXPECT_NEAR(ImportWizardModel::panelWidth(880), 299.2, 1e-9);
    EXPECT_DOUBLE_EQ(ImportWizardModel::panelWidth(912), 310);
    EXPECT_DOUBLE_EQ(ImportWizardModel::panelWidth(1400), 310);
    EXPECT_TRUE(ImportWizardModel::showsPanel(760));
    EXPECT_FALSE(ImportWizardModel::showsPanel(759.5));
}

TEST(ImportWizardModel, uploadCompletesWithTheKindItStartedWithAndRunsOnce)
{
    Wizard w;
    w.store.setSelectedKind(SheetKind::nashville);
    w.toUpload();
    // Holding the library keeps the run going, so the second click and the kind change both happen
    // while it runs. One render and one completion show that the run happened once, and the
    // completion carries the kind the run started with.
    w.library.hold(true);
    w.model.advance();
    ASSERT_TRUE(waitUntil([&] { return w.store.isProcessing(); }));
    // A second click while the run goes starts nothing.
    w.model.advance();
    // The top bar may change the kind meanwhile; the import keeps its own.
    w.store.setSelectedKind(SheetKind::vocal);
    w.library.hold(false);
    ASSERT_TRUE(waitUntil([&] { return w.completed.count() == 1; })) << w.store.status().toStdString();
    EXPECT_EQ(w.completed.at(0).at(0).toString(), "Nashville Chart");
    EXPECT_EQ(w.dismissed.count(), 1);
    EXPECT_EQ(w.library.engine()->renders.size(), 1u);
    EXPECT_EQ(w.store.projects().front().title, "Blue Bossa");
}

TEST(ImportWizardModel, aFailedRunLeavesTheUploadStepReadyAgain)
{
    Wizard w;
    w.toUpload();
    // The next engine call fails with this text. The first wait makes sure the run has ended
    // before the checks that the Upload step is ready again.
    w.library.failNext(QStringLiteral("The engine could not read the audio"));
    w.model.advance();
    ASSERT_TRUE(waitUntil([&] { return !w.store.isProcessing() && w.library.engine()->calls == 1; }));
    ASSERT_TRUE(waitUntil([&] { return w.store.status() == "The engine could not read the audio"; }));
    EXPECT_EQ(w.completed.count(), 0);
    EXPECT_EQ(w.model.step(), ImportWizardModel::Upload);
    EXPECT_EQ(w.model.uploadHeadline(), "File ready");
    EXPECT_FALSE(w.model.showsProgress());
    EXPECT_EQ(w.model.percentText(), "");
    EXPECT_FALSE(w.model.tabDone(2));
    EXPECT_FALSE(w.model.actionDisabled());
    EXPECT_EQ(w.model.title(), "Ready to upload");
}

TEST(ImportWizardModel, aSaveFolderThatCannotBeMadeShowsItsErrorAndStaysReady)
{
    Wizard w;
    w.toUpload();
    // A file where the "Brisola" folder should go.
    QDir().mkpath(w.library.documents());
    QFile blocker(QDir(w.library.documents()).filePath(QStringLiteral("Brisola")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    w.model.advance();
    EXPECT_TRUE(waitUntil([&] { return !w.store.status().startsWith("Audio ready"); }));
    EXPECT_FALSE(w.store.status().isEmpty());
    EXPECT_EQ(w.library.engine()->calls, 0);
    EXPECT_EQ(w.model.title(), "Ready to upload");
    EXPECT_FALSE(w.model.actionDisabled());
    EXPECT_EQ(w.completed.count(), 0);
}

TEST(ImportWizardModel, aNameWithPathPartsStaysInsideTheSaveAndLibraryFolders)
{
    // Names that contain path parts still put the PDF directly in the save folder, and the title
    // keeps the name as typed.
    for (const QString &name : {QStringLiteral("../../x"), QStringLiteral("a/b")}) {
        Wizard w;
        w.toUpload();
        w.store.setChartName(name);
        w.model.advance();
        ASSERT_TRUE(waitUntil([&] { return w.completed.count() == 1; })) << w.store.status().toStdString();
        const QString saveFolder = QDir(w.library.documents()).filePath(QStringLiteral("Brisola"));
        EXPECT_EQ(QFileInfo(w.store.savePDFURL().toLocalFile()).absolutePath(), saveFolder);
        // Every file written lies in the save folder or in the library.
        QDirIterator files(w.library.folder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // Files can only lie in the save folder, the library, the engine's output or the
            // source audio's folder. Anything else under the test folder fails the check.
            const bool expected = path.startsWith(saveFolder + '/') ||
                                  path.startsWith(w.library.libraryRoot() + '/') ||
                                  path.startsWith(w.library.folder() + "/engine-out/") ||
                                  path.startsWith(w.library.folder() + "/Music/");
            EXPECT_TRUE(expected) << path.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(QDir(w.library.folder()).filePath(QStringLiteral("x.pdf"))));
        EXPECT_EQ(w.store.projects().front().title, name);
    }
}

TEST(ImportWizardModel, theNameIsUsedWithoutTheSpaceLeftAtItsEnd)
{
    Wizard w;
    w.toUpload();
    // A trailing space left over from typing is trimmed, both in the title and in the PDF's file
    // name.
    w.store.setChartName(QStringLiteral("Blue Bossa "));
    w.model.advance();
    ASSERT_TRUE(waitUntil([&] { return w.completed.count() == 1; }));
    EXPECT_EQ(w.store.projects().front().title, "Blue Bossa");
    EXPECT_TRUE(w.store.savePDFURL().toLocalFile().endsWith("/Brisola/Blue Bossa.pdf"));
}

TEST(ImportWizardModel, aDrumImportRaisesTheComingSoonNotice)
{
    Wizard w;
    w.toUpload();
    // A drum import never completes. It raises the coming-soon notice and leaves the action
    // enabled.
    w.store.setSelectedKind(SheetKind::drums);
    w.model.advance();
    ASSERT_TRUE(waitUntil([&] { return w.store.showComingSoonNotice(); }));
    EXPECT_EQ(w.store.status(), "This feature is coming soon");
    EXPECT_EQ(w.completed.count(), 0);
    EXPECT_FALSE(w.model.actionDisabled());
}

TEST(ImportWizardModel, runsOnTheImportPipelineAloneWhichPublishesIntoTheListing)
{
    QTemporaryDir dir;
    // Writes a small file, creating its parent folders first, and returns its path.
    const auto write = [&](const QString &name) {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bytes");
        return path;
    };
    FakeEngineService engine;
    engine.sheet.pdf = write(QStringLiteral("engine-out/render.pdf"));
    engine.sheet.mscx = write(QStringLiteral("engine-out/render.mscx"));
    LibraryListing listing;
    // The pipeline gets a library folder, the fake engine, the listing and a documents folder. The
    // model below is built on this pipeline alone.
    ImportPipeline pipeline(
        dir.filePath(QStringLiteral("Library")), ImportServices{}, {},
        ImportPipeline::Links{&engine, &listing, nullptr, dir.filePath(QStringLiteral("Documents"))});
    ImportWizardModel model(&pipeline);
    QSignalSpy completed(&model, &ImportWizardModel::completed);

    pipeline.acceptAudio(QUrl::fromLocalFile(write(QStringLiteral("Music/Blue Bossa.wav"))));
    model.reset();
    model.advance();
    model.advance();
    ASSERT_EQ(model.step(), ImportWizardModel::Upload);
    model.advance();
    ASSERT_TRUE(waitUntil([&] { return completed.count() == 1; })) << pipeline.status().toStdString();
    EXPECT_EQ(pipeline.status(), "Your chart is ready");
    ASSERT_EQ(listing.projects().size(), 1u);
    EXPECT_EQ(listing.projects().front().title, "Blue Bossa");
    // On completion, the listing selects the new record and marks it as pending for the reader.
    EXPECT_EQ(listing.selectedID(), listing.projects().front().id);
    EXPECT_EQ(listing.pendingReaderProjectID(), listing.projects().front().id);
}
