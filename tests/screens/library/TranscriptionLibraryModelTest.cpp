/*
 * Tests TranscriptionLibraryModel over a store in a temporary folder and a
 * RecordingDesktopServices that logs what would be opened or revealed. The fixture links the model
 * to the store's listing and to that desktop in SetUp. Each test then fills the store with records
 * and checks one thing: the subtitle, the file chosen for open or reveal, the message after an
 * opener fails late, or taking a pending transcription. The last two tests use TranscriptionText's
 * static helpers and a bare listing without a store.
 */
#include "screens/library/TranscriptionLibraryModel.h"

#include "RecordingDesktopServices.h"
#include "ScreensTestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brisola;
using test::screenProject;

namespace {

// Members are destroyed in reverse order. The model goes first, and the temporary folder goes
// last, after the store whose records point into it.
struct LibraryFixture : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<ProjectStore> store = test::makeScreenStore(dir);
    RecordingDesktopServices desktop;
    TranscriptionLibraryModel model;

    void SetUp() override
    {
        model.setListing(store->listing());
        model.setDesktop(&desktop);
    }
    QString folder(const QString &name) const { return dir.filePath(name); }
};

} // namespace

// Each case sets a query and a filter and checks the subtitle, which counts the rows shown. With
// no filter it reads "<n> files", with no plural rule, so one row gives "1 files". With a filter
// it reads "<n> <kind label>", so the "Drums" filter shows as "Drum Sheet" even with no rows.
TEST_F(LibraryFixture, subtitleCountsTheShownTranscriptionsInTheFilesOrKindForm)
{
    store->setProjects({screenProject(folder("A"), "Alpha", "Vocal Chart"),
                        screenProject(folder("B"), "Beta", "Drum Sheet"),
                        screenProject(folder("C"), "Gamma", "Vocal Chart")});
    QSignalSpy changes(&model, &TranscriptionLibraryModel::subtitleChanged);
    struct Case {
        QString query;
        QString filter;
        QString subtitle;
    };
    const Case cases[] = {
        {{}, {}, QStringLiteral("3 files")},
        {QStringLiteral("alpha"), {}, QStringLiteral("1 files")},
        {{}, QStringLiteral("Vocal Chart"), QStringLiteral("2 Vocal Chart")},
        {{}, QStringLiteral("Chart"), QStringLiteral("2 Chart")}, // the chart filter keeps vocal charts
        {QStringLiteral("zzz"), QStringLiteral("Drums"), QStringLiteral("0 Drum Sheet")},
    };
    for (const Case &c : cases) {
        store->setQuery(c.query);
        store->setSelectedFilterText(c.filter);
        EXPECT_EQ(model.subtitle(), c.subtitle) << c.query.toStdString() << " / " << c.filter.toStdString();
    }
    EXPECT_GE(changes.count(), 4);
}

// Each record is opened once; the first file present in the order PDF, MusicXML, score is used,
// else the folder itself. An unknown id opens nothing, so only four URLs are expected.
TEST_F(LibraryFixture, openTakesThePDFThenMusicXMLThenScoreThenTheFolder)
{
    store->setProjects({
        screenProject(folder("all"), "All", {}, "a.pdf", "a.musicxml", "a.mscx"),
        screenProject(folder("xml"), "XML", {}, {}, "b.musicxml", "b.mscx"),
        screenProject(folder("score"), "Score", {}, {}, {}, "c.mscx"),
        screenProject(folder("bare folder"), "Bare"),
    });
    for (const char *id : {"all", "xml", "score", "bare folder"})
        model.open(folder(QString::fromLatin1(id)));
    model.open(folder("unknown"));
    const std::vector<QUrl> expected{
        QUrl::fromLocalFile(folder("all/a.pdf")), QUrl::fromLocalFile(folder("xml/b.musicxml")),
        QUrl::fromLocalFile(folder("score/c.mscx")), QUrl::fromLocalFile(folder("bare folder"))};
    EXPECT_EQ(desktop.openedUrls, expected);
}

TEST_F(LibraryFixture, revealShowsThePDFElseTheFolder)
{
    store->setProjects({screenProject(folder("pdf"), "P", {}, "p.pdf", {}, "p.mscx"),
                        screenProject(folder("score"), "S", {}, {}, {}, "s.mscx")});
    model.reveal(folder("pdf"));
    model.reveal(folder("score"));
    EXPECT_EQ(desktop.revealedItems, (QStringList{folder("pdf/p.pdf"), folder("score")}));
}

// The message names the file and gives the folder that holds it, to find it by hand.
TEST_F(LibraryFixture, anOpenerThatFailsAfterItStartedIsReportedUnderItsAction)
{
    // With answersLater, the desktop holds each opener's result until answerPending is called.
    // This lets the test check the message before and after the answer.
    store->setProjects({screenProject(folder("score"), "Score", {}, {}, {}, "s.mscx")});
    desktop.answersLater = true;
    const struct {
        const char *title;
        void (TranscriptionLibraryModel::*action)(const QString &);
        QString message;
        QString folder;
    } cases[] = {
        {"Open", &TranscriptionLibraryModel::open,
         QStringLiteral("No application could be opened to show \u201cs.mscx\u201d."), folder("score")},
        {"Show in Files", &TranscriptionLibraryModel::reveal,
         QStringLiteral("No file manager could be opened to show \u201cscore\u201d."), dir.path()},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.title);
        (model.*row.action)(folder("score"));
        // A success answer leaves no message. The failure case that follows then has to raise
        // messageChanged exactly once.
        desktop.answerPending(true);
        EXPECT_EQ(model.message(), QString()) << "an opener that opened needs no word";

        QSignalSpy shown(&model, &TranscriptionLibraryModel::messageChanged);
        (model.*row.action)(folder("score"));
        EXPECT_EQ(model.message(), QString()) << "nothing is known before the opener ends";
        desktop.answerPending(false);
        EXPECT_EQ(model.message(), row.message);
        EXPECT_EQ(model.messageTitle(), QString::fromLatin1(row.title));
        // For Open the folder is the project's own folder. For Show in Files it is the folder that
        // holds the project.
        EXPECT_EQ(model.messageFolder(), row.folder);
        EXPECT_EQ(shown.count(), 1);
        model.dismissMessage();
        EXPECT_EQ(model.messageFolder(), QString());
    }

    // The page may be gone when the opener ends.
    auto gone = std::make_unique<TranscriptionLibraryModel>(store->listing());
    gone->setDesktop(&desktop);
    gone->reveal(folder("score"));
    gone.reset();
    desktop.answerPending(false);
}

// An id with no matching record stays pending and selects nothing. A known id is selected, cleared
// from pending, and returned only on the first take.
TEST_F(LibraryFixture, aPendingTranscriptionIsTakenOnceAndAnUnknownOneStaysPending)
{
    store->setProjects({screenProject(folder("A"), "Alpha")});
    store->setPendingReaderProjectID(folder("missing"));
    EXPECT_EQ(model.takePendingProject(), QString());
    EXPECT_EQ(store->pendingReaderProjectID(), folder("missing"));
    EXPECT_EQ(store->selectedID(), QString());

    store->setPendingReaderProjectID(folder("A"));
    EXPECT_EQ(model.takePendingProject(), folder("A"));
    EXPECT_EQ(store->selectedID(), folder("A"));
    EXPECT_EQ(store->pendingReaderProjectID(), QString());
    EXPECT_EQ(model.takePendingProject(), QString()) << "taken only once";
}

TEST(TranscriptionText, rowTextsAndTheWidthRule)
{
    // Widths below 900 are compact. "--" becomes "No key" only when the second argument is true, a
    // null tempo shows "--", and a date is written as "Month d, yyyy" without the time.
    EXPECT_TRUE(TranscriptionText::isCompact(899.5));
    EXPECT_FALSE(TranscriptionText::isCompact(900));
    EXPECT_EQ(TranscriptionText::keyText(QStringLiteral("--"), false), QStringLiteral("--"));
    EXPECT_EQ(TranscriptionText::keyText(QStringLiteral("--"), true), QStringLiteral("No key"));
    EXPECT_EQ(TranscriptionText::keyText(QStringLiteral("F#m"), true), QStringLiteral("F#m"));
    EXPECT_EQ(TranscriptionText::tempoText(QVariant()), QStringLiteral("--"));
    EXPECT_EQ(TranscriptionText::tempoText(QVariant(qlonglong(96))), QStringLiteral("96"));
    EXPECT_EQ(TranscriptionText::dateText(QDateTime(QDate(2024, 6, 3), QTime(22, 15))),
              QStringLiteral("June 3, 2024"));
}

// The model works with a listing alone. Once the listing is destroyed, it answers with empty
// values.
TEST(TranscriptionLibraryModel, needsOnlyTheListingAndLetsGoOfItWhenItIsGone)
{
    QTemporaryDir dir;
    auto listing = std::make_unique<LibraryListing>();
    TranscriptionLibraryModel model(listing.get());
    QSignalSpy changes(&model, &TranscriptionLibraryModel::subtitleChanged);
    const QString beta = dir.filePath(QStringLiteral("B"));
    listing->setProjects({screenProject(dir.filePath(QStringLiteral("A")), "Alpha", "Vocal Chart"),
                          screenProject(beta, "Beta", "Chart")});
    EXPECT_EQ(model.subtitle(), "2 files");
    listing->setSelectedFilter(SheetKind::vocal);
    EXPECT_EQ(model.subtitle(), "1 Vocal Chart");
    EXPECT_GE(changes.count(), 2);

    listing->setPendingReaderProjectID(beta);
    EXPECT_EQ(model.takePendingProject(), beta);
    EXPECT_EQ(listing->selectedID(), beta);
    EXPECT_EQ(listing->pendingReaderProjectID(), QString());

    listing.reset();
    EXPECT_EQ(model.subtitle(), QString());
    EXPECT_EQ(model.takePendingProject(), QString());
}
