/*
 * Checks that ProjectStore keeps user folder edits (rename, cover, membership, create, delete) in
 * the project folders file and that a new store reads them back. Covers are copied into a Covers
 * folder beside that file, and a new cover replaces the old copy. Rejected edits (blank names,
 * unusable pictures, the local library) change nothing on disk. When saving fails, the store
 * reports it once, keeps the edits in memory and writes them at the next save that succeeds. The
 * fixture gives each test its own home directory and a fixed clock.
 */
#include "core/UuidText.h"
#include "library/ProjectFoldersFile.h"
#include "library/ProjectStore.h"

#include "FileSizeLimit.h"
#include "LibraryTestSupport.h"
#include "TestHome.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTimeZone>

#include <sys/stat.h>

using namespace brisola;
using namespace brisola::test;

namespace {

// An 8×6 picture filled with one colour and encoded as PNG in memory; different colours give
// different bytes, so a copy's content shows which picture it came from.
QByteArray pngBytes(QColor colour)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class FolderEditsTest : public ::testing::Test {
protected:
    TestHome home;
    // Members are initialised in the order they are declared, so root and foldersPath are computed
    // after the test home exists.
    QString root = QDir(home.dataHome()).filePath(QStringLiteral("Brisola/Library"));
    QString foldersPath = ProjectFoldersFile::standardPath();
    QDateTime clock = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());

    std::unique_ptr<ProjectStore> makeStore()
    {
        ProjectStore::Options options;
        // Captures `this`, so the store reads the fixture's clock each time it asks.
        options.clock = [this] { return clock; };
        return std::make_unique<ProjectStore>(ProjectScanner{root}, std::make_unique<FakeEngineService>(),
                                              options);
    }

    // A store over a library of two transcriptions and one folder "Gigs" holding the first.
    std::unique_ptr<ProjectStore> storeWithGigs()
    {
        makeFolder(root, QStringLiteral("song-a"), {"Song A.pdf"});
        makeFolder(root, QStringLiteral("song-b"), {"Song B.pdf"});
        auto store = makeStore();
        store->reload();
        // createProject takes the draft name; the toggle then puts the first scanned transcription
        // into the new folder.
        store->setDraftProjectName(QStringLiteral("Gigs"));
        store->createProject();
        store->toggle(store->projects().front(), store->userProjects().front());
        return store;
    }

    std::vector<BrizCollection> foldersOnDisk() const
    {
        // A missing or undecodable file yields an empty list, which then fails comparisons rather
        // than crashing.
        return ProjectFoldersFile::decode(readAll(foldersPath)).value_or(std::vector<BrizCollection>{});
    }

    // The store's folder edits take the id as text.
    QString gigsID(const ProjectStore &store) const { return uuidText(store.userProjects().front().id); }
};

} // namespace

TEST_F(FolderEditsTest, everyFolderChangeSurvivesARestart)
{
    const QString picture = QDir(home.path()).filePath(QStringLiteral("Pictures/band.png"));
    writeFile(picture, pngBytes(Qt::red));
    {
        const auto store = storeWithGigs();
        const QString id = gigsID(*store);
        // The name is trimmed before it is stored, as the "Spring gigs" check after the restart
        // shows.
        store->renameCollection(id, QStringLiteral("  Spring gigs \n"));
        store->setCollectionCover(id, QUrl::fromLocalFile(picture));
        EXPECT_EQ(store->status(), "Cover updated");
        store->toggle(store->projects().back().id, id);
        store->setDraftProjectName(QStringLiteral("Doomed"));
        store->createProject();
        // Only one folder survives the restart, so the folder just created, not Gigs, is the one
        // deleted.
        store->deleteSelectedCollection();
        EXPECT_TRUE(store->foldersError().isEmpty());
    }
    // The user moves the picture away; the folder keeps its own copy.
    QFile::remove(picture);

    // The first store is gone at the end of its block, so everything here comes from disk.
    const auto reopened = makeStore();
    reopened->reload();
    ASSERT_EQ(reopened->userProjects().size(), 1u);
    const BrizCollection gigs = reopened->userProjects().front();
    EXPECT_EQ(gigs.name, "Spring gigs");
    EXPECT_EQ(gigs.projectIDs.size(), 2);
    EXPECT_EQ(gigs.transcriptionCount, 2);
    ASSERT_TRUE(gigs.coverURL);
    const QString copy = gigs.coverURL->toLocalFile();
    EXPECT_TRUE(copy.startsWith(QFileInfo(foldersPath).absolutePath() + "/Covers/"));
    EXPECT_EQ(readAll(copy), pngBytes(Qt::red));
    EXPECT_EQ(reopened->projects().size(), 2u) << "deleting a folder keeps the transcriptions";
}

TEST_F(FolderEditsTest, aNewCoverReplacesTheOldCopyAndABlankNameChangesNothing)
{
    const auto store = storeWithGigs();
    const QString id = gigsID(*store);
    const QString first = QDir(home.path()).filePath(QStringLiteral("one.png"));
    const QString second = QDir(home.path()).filePath(QStringLiteral("two.png"));
    writeFile(first, pngBytes(Qt::red));
    writeFile(second, pngBytes(Qt::blue));
    store->setCollectionCover(id, QUrl::fromLocalFile(first));
    const QString firstCopy = store->userProjects().front().coverURL->toLocalFile();
    store->setCollectionCover(id, QUrl::fromLocalFile(second));
    const QString secondCopy = store->userProjects().front().coverURL->toLocalFile();
    // Each cover copy gets its own file name, and the previous copy is deleted.
    EXPECT_NE(firstCopy, secondCopy) << "a new name, so no view keeps the old picture";
    EXPECT_FALSE(QFileInfo::exists(firstCopy));
    EXPECT_EQ(readAll(secondCopy), pngBytes(Qt::blue));
    EXPECT_TRUE(QFileInfo::exists(first)) << "the user's own file is never touched";

    // A name of only whitespace is refused with a status and leaves both memory and disk
    // unchanged.
    store->renameCollection(id, QStringLiteral(" \t"));
    EXPECT_EQ(store->status(), "Enter a name for the project");
    EXPECT_EQ(store->userProjects().front().name, "Gigs");
    EXPECT_EQ(foldersOnDisk(), store->userProjects());
}

TEST_F(FolderEditsTest, aCoverThatIsNoLocalImageLeavesTheFolderAsItWas)
{
    const auto store = storeWithGigs();
    const QString id = gigsID(*store);
    const QString notImage = QDir(home.path()).filePath(QStringLiteral("notes.png"));
    writeFile(notImage, "these are words, not pixels");
    // Each rejected cover is checked against these bytes, so none of them may rewrite the file.
    const QByteArray before = readAll(foldersPath);

    const struct {
        QUrl url;
        const char *status;
    } cases[] = {
        {QUrl::fromLocalFile(notImage), "This file is not an image that can be shown: notes.png"},
        {QUrl::fromLocalFile(QDir(home.path()).filePath(QStringLiteral("gone.png"))),
         "Could not read the image: No such file or directory"},
        {QUrl(QStringLiteral("https://example.com/cover.png")), "Choose an image file on this computer"},
    };
    for (const auto &c : cases) {
        store->setCollectionCover(id, c.url);
        EXPECT_EQ(store->status(), c.status) << c.url.toString().toStdString();
        EXPECT_FALSE(store->userProjects().front().coverURL);
        EXPECT_EQ(readAll(foldersPath), before);
    }
    // No copy was attempted, so the Covers folder was never created.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(foldersPath).absolutePath() + "/Covers"));
}

TEST_F(FolderEditsTest, theLocalLibraryIsNeitherRenamedNorGivenACover)
{
    const auto store = storeWithGigs();
    const QString picture = QDir(home.path()).filePath(QStringLiteral("band.png"));
    writeFile(picture, pngBytes(Qt::red));
    // The local library's fixed id in the text form the store's edits take.
    const QString local = uuidText(ProjectStore::localLibraryID());
    const QByteArray before = readAll(foldersPath);
    store->renameCollection(local, QStringLiteral("Mine"));
    store->setCollectionCover(local, QUrl::fromLocalFile(picture));
    // The local library is last in collections(); it keeps its name and has no cover.
    EXPECT_EQ(store->collections().back().name, "Local library");
    EXPECT_FALSE(store->collections().back().coverURL);
    EXPECT_EQ(readAll(foldersPath), before);
}

TEST_F(FolderEditsTest, aReadOnlyLibraryFolderSaysWhyAndLosesNothing)
{
    const auto store = storeWithGigs();
    const QString id = gigsID(*store);
    const std::vector<BrizCollection> saved = foldersOnDisk();
    const QByteArray folder = QFile::encodeName(QFileInfo(foldersPath).absolutePath());
    // Makes the folder holding the folders file read-only, so saves fail.
    ASSERT_EQ(chmod(folder.constData(), 0555), 0);
    QSignalSpy errors(store.get(), &ProjectStore::foldersErrorChanged);
    {
        // Root writes into read-only folders; a tiny file size limit makes the write fail for it too.
        const FileSizeLimit limit(16);
        store->renameCollection(id, QStringLiteral("Renamed"));
        store->toggle(store->projects().back().id, id);
    }
    chmod(folder.constData(), 0755);
    EXPECT_TRUE(store->foldersError().startsWith("Could not save the project folders: "))
        << store->foldersError().toStdString();
    // Two saves failed with the same message, yet the change signal fired only once.
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(foldersOnDisk(), saved);

    // What a restart shows is the file as it was.
    const auto reopened = makeStore();
    reopened->reload();
    EXPECT_EQ(reopened->userProjects(), saved);

    // The next save that goes through writes what the user sees and clears the message.
    store->renameCollection(id, QStringLiteral("Renamed again"));
    EXPECT_TRUE(store->foldersError().isEmpty());
    EXPECT_EQ(foldersOnDisk(), store->userProjects());
    EXPECT_EQ(foldersOnDisk().front().projectIDs.size(), 2);
}
