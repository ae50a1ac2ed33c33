/*
 * Tests of RootViewModel driven through a real ProjectStore over a temporary library folder and a
 * scripted engine. Each test builds its own Shell, so no state carries between them. The model
 * acts on the store it was given, so most results are read back from the store rather than from
 * the model. Later tests check the first-chart toast, signing out and the flags kept in settings.
 */
#include "app/RootViewModel.h"
#include "library/ProjectStore.h"

#include "LibraryTestSupport.h"
#include "TestHome.h"
#include "TestLoop.h"

#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace brisola;
using namespace brisola::test;

namespace {

// A library store over a temporary library folder and a scripted engine, with the view model on it.
struct Shell {
    // Members initialise in declaration order: `home` must exist before `root` reads its data
    // folder, and `engine` before `store` takes it.
    TestHome home;
    QString root = QDir(home.dataHome()).filePath(QStringLiteral("Brisola/Library"));
    FakeEngineService *engine = new FakeEngineService;
    // The store owns the engine through the unique_ptr; the raw `engine` pointer is kept only to
    // read its counters, and stays valid as long as `store` lives.
    ProjectStore store{ProjectScanner{root}, std::unique_ptr<EngineService>(engine)};
    RootViewModel model;

    // The model is wired to the store before any test calls it.
    Shell() { model.setStore(&store); }
    // Adding "First" makes a folder "First" holding "First.pdf" under the library root; the store
    // sees it only on its next reload.
    void addTranscription(const QString &name) { makeFolder(root, name, {name + ".pdf"}); }
};

} // namespace

TEST(RootViewModel, pageIdsChooseTheirPageAndAnythingElseIsHome)
{
    // Matching is exact: "Library" with a capital, an empty id and an unknown id such as "account"
    // all fall back to "home".
    const struct {
        QString id, page;
    } cases[] = {
        {"home", "home"},    {"projects", "projects"}, {"library", "library"},
        {"tips", "tips"},    {"settings", "settings"}, {"", "home"},
        {"Library", "home"}, {"account", "home"},
    };
    Shell shell;
    for (const auto &c : cases) {
        shell.model.setPageID(c.id);
        EXPECT_EQ(shell.model.page(), c.page) << c.id.toStdString();
        // Only the exact id "library" counts as viewing the library.
        EXPECT_EQ(shell.model.isViewingLibrary(), c.id == "library") << c.id.toStdString();
    }
}

// On the library page a chosen kind becomes the filter too, while the draft's name stays and the
// wizard stays shut.
TEST(RootViewModel, kindOnTheLibraryPageFiltersWithoutTheWizard)
{
    Shell shell;
    shell.model.setPageID("library");
    shell.store.setChartName("Draft");
    shell.model.chooseKind("Vocal Chart");
    EXPECT_EQ(shell.store.selectedKindText(), "Vocal Chart");
    EXPECT_EQ(shell.store.selectedFilterText(), "Vocal Chart");
    EXPECT_EQ(shell.store.status(), "Ready to import audio");
    EXPECT_EQ(shell.store.chartName(), "Draft");
    EXPECT_FALSE(shell.model.showImportWizard());
}

TEST(RootViewModel, kindElsewhereStartsANewImportAndLeavesTheFilter)
{
    // A fresh Shell for each page id, so a wizard opened by one id cannot leak into the next.
    for (const QString &pageID : {QString("home"), QString(), QString("unknown"), QString("projects")}) {
        Shell shell;
        shell.model.setPageID(pageID);
        shell.store.setSelectedFilter(SheetKind::velora);
        shell.store.setChartName("Draft");
        shell.store.setUploadProgress(0.4);
        shell.model.chooseKind("Nashville Chart");
        EXPECT_EQ(shell.store.selectedKindText(), "Nashville Chart");
        // The filter text is expected to stay "Chart" after the filter set above, not to become
        // the chosen kind's text.
        EXPECT_EQ(shell.store.selectedFilterText(), "Chart") << pageID.toStdString();
        EXPECT_EQ(shell.store.chartName(), "");
        EXPECT_EQ(shell.store.uploadProgress(), 0);
        EXPECT_EQ(shell.store.status(), "Ready to import audio");
        EXPECT_TRUE(shell.model.showImportWizard()) << pageID.toStdString();
    }
}

// While the store is processing, neither a kind choice nor a drop may reset the running draft, yet
// the wizard is still shown.
TEST(RootViewModel, aRunningImportKeepsItsDraftAndProgress)
{
    Shell shell;
    shell.store.setIsProcessing(true);
    shell.store.setChartName("Running");
    shell.store.setUploadProgress(0.5);
    shell.store.setStatus("Processing...");

    shell.model.chooseKind("Vocal Chart");
    shell.model.importDroppedAudio(QUrl::fromLocalFile("/tmp/other.wav"));

    EXPECT_EQ(shell.store.chartName(), "Running");
    EXPECT_EQ(shell.store.uploadProgress(), 0.5);
    EXPECT_EQ(shell.store.status(), "Processing...");
    EXPECT_TRUE(shell.model.showImportWizard());
}

TEST(RootViewModel, dropsOpenTheWizardWithWhatTheStoreAccepted)
{
    Shell shell;
    shell.model.importDroppedAudio(QUrl::fromLocalFile("/music/Song.wav"));
    EXPECT_EQ(shell.store.importedAudioURL(), QUrl::fromLocalFile("/music/Song.wav"));
    EXPECT_TRUE(shell.model.showImportWizard());

    // A local FLAC is refused with a status message, but the wizard still opens so the message can
    // be seen.
    Shell flac;
    flac.model.importDroppedAudio(QUrl::fromLocalFile("/music/Song.flac"));
    EXPECT_TRUE(flac.store.importedAudioURL().isEmpty());
    EXPECT_EQ(flac.store.status(), "Unsupported format. Use WAV, MP3 or M4A.");
    EXPECT_TRUE(flac.model.showImportWizard());

    // A remote URL leaves the wizard shut and sets no imported audio.
    Shell remote;
    remote.model.importDroppedAudio(QUrl("https://example.com/Song.wav"));
    EXPECT_TRUE(remote.store.importedAudioURL().isEmpty());
    EXPECT_EQ(remote.store.status(), "Ready to create your chart");
    EXPECT_FALSE(remote.model.showImportWizard());
}

TEST(RootViewModel, drumsShowTheComingSoonPageWhateverTheId)
{
    Shell shell;
    shell.model.setPageID("settings");
    // The spy is made after the page id is set, so it counts only the change caused by choosing
    // drums.
    QSignalSpy pages(&shell.model, &RootViewModel::pageChanged);
    shell.store.setSelectedKind(SheetKind::drums);
    EXPECT_EQ(shell.model.page(), "comingSoon");
    EXPECT_GE(pages.count(), 1);
    EXPECT_EQ(shell.model.comingSoonTitle(), "Drum Sheet will be available soon");
    EXPECT_EQ(shell.model.comingSoonDetail(), "Drum transcription is in the development queue.");
    // A page id set while drums are chosen does not replace the coming-soon page.
    shell.model.setPageID("projects");
    EXPECT_EQ(shell.model.page(), "comingSoon");

    shell.model.backToChart();
    EXPECT_EQ(shell.store.selectedKindText(), "Chart");
    EXPECT_EQ(shell.store.status(), "Ready to import audio");
    EXPECT_EQ(shell.model.pageID(), "library");
    EXPECT_EQ(shell.model.page(), "library");
    EXPECT_EQ(shell.model.comingSoonDetail(), "");
}

TEST(RootViewModel, wizardCompletionFiltersByTheImportedKindAndShowsTheLibrary)
{
    Shell shell;
    shell.store.setSelectedKind(SheetKind::nashville);
    shell.model.completeImport();
    EXPECT_EQ(shell.store.selectedFilterText(), "Nashville Chart");
    EXPECT_EQ(shell.model.pageID(), "library");
}

TEST(RootViewModel, firstChartToastShowsOnceAfterAnEmptyLaunch)
{
    Shell shell;
    // A 30 ms duration lets the toast hide itself within the wait below.
    shell.model.setMilestoneDuration(30);
    shell.model.appear();
    EXPECT_EQ(shell.model.launchProjectCount(), 0);

    // The launch count was 0 at appear(), so this first transcription counts as a first chart.
    shell.addTranscription("First");
    shell.store.reload();
    EXPECT_TRUE(shell.model.showMilestone());
    EXPECT_EQ(shell.model.launchProjectCount(), 1);
    EXPECT_TRUE(waitUntil([&] { return !shell.model.showMilestone(); }));

    // The toast already showed once this run, so a second transcription raises nothing.
    shell.addTranscription("Second");
    shell.store.reload();
    EXPECT_FALSE(shell.model.showMilestone());
}

TEST(RootViewModel, reloadFromEmptyToThreeShowsTheToastOnce)
{
    Shell shell;
    // A 60 s duration keeps the toast up until closeMilestone(), so every change the spy sees
    // comes from the test's own calls.
    shell.model.setMilestoneDuration(60000);
    shell.model.appear();
    QSignalSpy shown(&shell.model, &RootViewModel::showMilestoneChanged);
    for (const char *name : {"a", "b", "c"})
        shell.addTranscription(name);
    shell.store.reload();
    EXPECT_EQ(shell.model.launchProjectCount(), 3);
    EXPECT_TRUE(shell.model.showMilestone());
    shell.model.closeMilestone();
    shell.store.reload();
    EXPECT_EQ(shown.count(), 2); // shown, closed; never again
}

TEST(RootViewModel, noToastWhenTheLibraryHadTranscriptionsAtLaunch)
{
    Shell shell;
    shell.addTranscription("Old");
    shell.model.appear();
    EXPECT_EQ(shell.model.launchProjectCount(), 1);
    EXPECT_FALSE(shell.model.showMilestone()); // the launch scan itself is no first chart
    shell.addTranscription("New");
    shell.store.reload();
    EXPECT_FALSE(shell.model.showMilestone());
}

// `stops` counts the stop requests the fake engine received.
TEST(RootViewModel, signingOutDuringATranscriptionStopsTheEngine)
{
    Shell shell;
    shell.model.setUserID("user-1");
    EXPECT_EQ(shell.engine->stops, 0);
    shell.store.setIsProcessing(true);
    // An empty user id while processing stops the engine once and says so in the status.
    shell.model.setUserID("");
    EXPECT_EQ(shell.engine->stops, 1);
    EXPECT_EQ(shell.store.status(), "Signed out: the analysis in progress was stopped.");

    // Switching from one signed-in user to another is not a sign-out, so the count stays at 1.
    shell.model.setUserID("user-2"); // signing in leaves the engine alone
    shell.model.setUserID("user-3");
    EXPECT_EQ(shell.engine->stops, 1);
}

TEST(RootViewModel, storedFlagsSurviveTheRootViewAndReadNonBooleansAsFalse)
{
    // The first model is destroyed before the second is made, so the second can only know the
    // closed tour and hidden sidebar from what was stored.
    const TestHome home;
    {
        RootViewModel first;
        EXPECT_TRUE(first.tourVisible());
        EXPECT_FALSE(first.sidebarHidden());
        first.closeTour();
        first.toggleSidebar();
        EXPECT_FALSE(first.tourVisible());
    }
    RootViewModel second;
    EXPECT_FALSE(second.tourVisible());
    EXPECT_TRUE(second.sidebarHidden());
    second.showTutorial();
    EXPECT_TRUE(second.tourVisible());
    second.closeTour();
    EXPECT_FALSE(second.tourVisible());
    EXPECT_TRUE(ShellPreferences().betaTourCompleted());

    // Only a stored boolean true counts: 1, "yes" and a list holding "true" all read as false.
    for (const QVariant &stored : {QVariant(1), QVariant("yes"), QVariant(QStringList{"true"})}) {
        QSettings().setValue(ShellPreferences::sidebarHiddenKey, stored);
        EXPECT_FALSE(ShellPreferences().sidebarHidden()) << stored.toString().toStdString();
    }
}

// Static functions of the width alone; 1180 is the first width with an expanded sidebar and 900
// the first with a full top bar.
TEST(RootViewModel, layoutThresholdsFollowTheWidthOnly)
{
    EXPECT_FALSE(RootViewModel::sidebarExpanded(1179.9));
    EXPECT_TRUE(RootViewModel::sidebarExpanded(1180));
    EXPECT_TRUE(RootViewModel::topBarCompact(899.9));
    EXPECT_FALSE(RootViewModel::topBarCompact(900));
}
