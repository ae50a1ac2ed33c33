/*
 * Tests TranscriptionWorkspaceModel over a store from makeScreenStore in a temporary folder. Each
 * test gives the model the store's listing, a desktop and a project ID, then checks which screen
 * it picks from the project's files, how exportFiles asks for a folder and copies the chart PDF,
 * and what message it leaves when that fails. RecordingDesktopServices stands in for the folder
 * dialog: folderAnswer sets its reply and folderRequests records what was asked.
 */
#include "screens/workspace/TranscriptionWorkspaceModel.h"

#include "LibraryTestSupport.h"
#include "RecordingDesktopServices.h"
#include "ScreensTestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brisola;
using test::screenProject;

namespace {

// Members are built in order, so the store exists before the model that reads its listing.
struct WorkspaceFixture : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<ProjectStore> store = test::makeScreenStore(dir);
    RecordingDesktopServices desktop;
    TranscriptionWorkspaceModel model;

    // The listing and desktop are set before the project ID, so the model can find the project
    // once it gets the ID.
    void show(const BrizProject &project)
    {
        store->setProjects({project});
        model.setListing(store->listing());
        model.setDesktop(&desktop);
        model.setProjectID(project.id);
    }
};

} // namespace

TEST_F(WorkspaceFixture, choosesTheScreenForTheProjectAndComesBackFromTheStems)
{
    struct Case {
        const char *name;
        QString mscx;
        QString pdf;
        const char *chartScreen;
    };
    const Case cases[] = {
        {"editable chart", QStringLiteral("Song.mscx"), QStringLiteral("Song.pdf"), "chartEditor"},
        {"PDF only", {}, QStringLiteral("Song.pdf"), "scoreReader"},
        {"nothing at all", {}, {}, "scoreReader"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model for each case, so no screen is left over from the case before.
        TranscriptionWorkspaceModel fresh;
        fresh.setListing(store->listing());
        // Only the mscx and pdf file names change between cases; an mscx gives the chart editor,
        // and a PDF alone or nothing gives the reader.
        store->setProjects({screenProject(dir.filePath(QStringLiteral("P")), QStringLiteral("Song"), {},
                                          c.pdf, {}, c.mscx)});
        fresh.setProjectID(dir.filePath(QStringLiteral("P")));
        EXPECT_EQ(fresh.screen(), QString::fromLatin1(c.chartScreen));
        QSignalSpy screenChanges(&fresh, &TranscriptionWorkspaceModel::screenChanged);
        fresh.showStems();
        EXPECT_EQ(fresh.screen(), QStringLiteral("stemsStudio"));
        fresh.showChart();
        EXPECT_EQ(fresh.screen(), QString::fromLatin1(c.chartScreen));
        // Two changes in all: to the stems and back, with none from the spy's own setup.
        EXPECT_EQ(screenChanges.count(), 2);
    }
}

TEST_F(WorkspaceFixture, exportWithoutAPDFAlertsWithoutAskingForAFolderEveryTime)
{
    show(screenProject(dir.filePath(QStringLiteral("P")), QStringLiteral("Song"), {}, {}, {},
                       QStringLiteral("S.mscx")));
    model.exportFiles();
    EXPECT_EQ(model.message(), QStringLiteral("We could not find the PDF for this chart."));
    // Without a PDF the alert comes before any folder is asked for.
    EXPECT_TRUE(desktop.folderRequests.isEmpty());
    model.dismissMessage();
    EXPECT_EQ(model.message(), QString());
    QSignalSpy shown(&model, &TranscriptionWorkspaceModel::messageChanged);
    model.exportFiles();
    // After dismissMessage cleared the text, the same failure sets it again and signals once.
    EXPECT_EQ(shown.count(), 1) << "a second failure shows the alert again";
}

TEST_F(WorkspaceFixture, exportAsksForAFolderAndCopiesSilently)
{
    const QString folder = dir.filePath(QStringLiteral("P"));
    test::writeFile(QDir(folder).filePath(QStringLiteral("Song.pdf")), "chart");
    const QString target = dir.filePath(QStringLiteral("Out"));
    QDir().mkpath(target);
    show(screenProject(folder, QStringLiteral("Song"), {}, QStringLiteral("Song.pdf")));

    // An empty answer counts as a cancelled dialog.
    desktop.folderAnswer = QString();
    model.exportFiles();
    EXPECT_EQ(desktop.folderRequests,
              QStringList{QStringLiteral("Export|Choose the folder to save the chart PDF.")});
    // The dialog is asked to start in the folder kind used for PDFs.
    EXPECT_EQ(desktop.folderKinds, std::vector<FileKind>{FileKind::PDF}) << "it starts where PDFs went";
    EXPECT_FALSE(QFile::exists(QDir(target).filePath(QStringLiteral("Song.pdf")))) << "cancelled: nothing";

    desktop.folderAnswer = target;
    model.exportFiles();
    EXPECT_EQ(test::readAll(QDir(target).filePath(QStringLiteral("Song.pdf"))), "chart");
    EXPECT_EQ(model.message(), QString()) << "success shows nothing";
}

TEST_F(WorkspaceFixture, aFailedExportShowsItsReason)
{
    const QString folder = dir.filePath(QStringLiteral("P"));
    test::writeFile(QDir(folder).filePath(QStringLiteral("Song.pdf")), "chart");
    const QString target = dir.filePath(QStringLiteral("Out"));
    // A folder named Song.pdf in the target blocks the copy, so the export fails with a message
    // naming that folder.
    QDir().mkpath(QDir(target).filePath(QStringLiteral("Song.pdf")));
    show(screenProject(folder, QStringLiteral("Song"), {}, QStringLiteral("Song.pdf")));
    desktop.folderAnswer = target;
    model.exportFiles();
    EXPECT_TRUE(model.message().contains(QStringLiteral("a folder of that name")))
        << model.message().toStdString();
}

TEST_F(WorkspaceFixture, aChosenFolderArrivingAfterTheWorkspaceIsGoneDoesNothing)
{
    // A chooser that answers late, as the system dialog does.
    struct LateChooser final : DesktopServices {
        // Opening links and revealing items do nothing here; only the folder choice matters.
        bool openUrl(const QUrl &, Outcome) override { return true; }
        void revealItem(const QString &, Outcome) override {}
        void chooseFolder(FileKind, const QString &, const QString &,
                          std::function<void(const QString &)> done) override
        {
            // The callback is kept and not called, as a dialog still open would do.
            pending = std::move(done);
        }
        std::function<void(const QString &)> pending;
    } chooser;
    const QString folder = dir.filePath(QStringLiteral("P"));
    test::writeFile(QDir(folder).filePath(QStringLiteral("Song.pdf")), "chart");
    store->setProjects({screenProject(folder, QStringLiteral("Song"), {}, QStringLiteral("Song.pdf"))});
    auto gone = std::make_unique<TranscriptionWorkspaceModel>();
    gone->setListing(store->listing());
    gone->setDesktop(&chooser);
    gone->setProjectID(folder);
    gone->exportFiles();
    // The model is destroyed while the dialog is still open.
    gone.reset();
    ASSERT_TRUE(chooser.pending);
    const QString target = dir.filePath(QStringLiteral("Out"));
    QDir().mkpath(target);
    // The late answer reaches a model that no longer exists; nothing may be copied.
    chooser.pending(target);
    EXPECT_FALSE(QFile::exists(QDir(target).filePath(QStringLiteral("Song.pdf"))));
}
