/*
 * Checks ProjectFolders, which edits a list of user folders, merges a saved file it has not read
 * yet, writes the list as JSON under a temporary directory and copies cover images beside that
 * file. Every test shares one fixture whose clock is a plain field that the folders object reads
 * through a lambda, so a test moves time by reassigning it before the call it wants dated. Results
 * are checked in the in-memory list and also by decoding the written file back through
 * ProjectFoldersFile.
 */
#include "library/ProjectFolders.h"
#include "core/UuidText.h"
#include "library/LibraryListing.h"
#include "library/ProjectFoldersFile.h"

#include "LibraryTestSupport.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTimeZone>

using namespace brisola;
using namespace brisola::test;

namespace {

class ProjectFoldersTest : public ::testing::Test {
protected:
    // Members initialise in declaration order, so the temporary directory exists before path is
    // taken from it and before folders is built on that path.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Brisola/project-folders.json"));
    // A fixed UTC start gives exact times, so an updated stamp can be compared with ==.
    QDateTime clock = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    // The lambda captures this rather than a copy of clock, so each call sees whatever time the
    // test has set since construction.
    ProjectFolders folders{path, [this] { return clock; }};

    // transcriptionCount is set before projectIDs so it reads the member count while members still
    // holds it, before the move can empty it.
    BrizCollection folder(const QString &name, QStringList members = {}) const
    {
        BrizCollection f = folders.made(name, std::nullopt);
        f.transcriptionCount = members.size();
        f.projectIDs = std::move(members);
        return f;
    }
    // A missing or undecodable file yields an empty vector, so a comparison fails plainly instead
    // of dereferencing an empty optional.
    std::vector<BrizCollection> onDisk() const
    {
        return ProjectFoldersFile::decode(readAll(path)).value_or(std::vector<BrizCollection>{});
    }
};

TEST_F(ProjectFoldersTest, toggleAddsThenTakesOutAndDatesTheFolderWhileRemoveKeepsTheDate)
{
    std::vector<BrizCollection> list = {folder(QStringLiteral("Gigs"))};
    const QString id = uuidText(list.front().id);
    // Moving the clock 60 s before each toggle gives the folder a time it cannot already hold, so
    // a matching updated proves that this toggle stamped it.
    clock = clock.addSecs(60);
    ASSERT_TRUE(folders.toggle(list, QStringLiteral("/song"), id));
    EXPECT_EQ(list.front().projectIDs, QStringList{QStringLiteral("/song")});
    EXPECT_EQ(list.front().transcriptionCount, 1);
    EXPECT_EQ(list.front().updated, clock);

    clock = clock.addSecs(60);
    ASSERT_TRUE(folders.toggle(list, QStringLiteral("/song"), id));
    EXPECT_TRUE(list.front().projectIDs.isEmpty());
    EXPECT_EQ(list.front().updated, clock);

    // Adding the path back stamps it at the current clock; dated keeps that value so the later
    // check can show that remove left it alone.
    ASSERT_TRUE(folders.toggle(list, QStringLiteral("/song"), id));
    const QDateTime dated = list.front().updated;
    clock = clock.addSecs(60);
    // remove is static and has no clock, so after the extra 60 s it takes the path out and drops
    // the count to 0 without touching updated.
    ASSERT_TRUE(ProjectFolders::remove(list, QStringLiteral("/song"), id));
    EXPECT_EQ(list.front().transcriptionCount, 0);
    EXPECT_EQ(list.front().updated, dated);
}

TEST_F(ProjectFoldersTest, editsOfAFolderThatIsNoUserFolderChangeNothing)
{
    const std::vector<BrizCollection> before = {folder(QStringLiteral("Gigs"), {QStringLiteral("/song")})};
    // Four ids that match no user folder in the list: the local library id, a fresh uuid, text
    // that is no uuid, and an empty string.
    for (const QString &id : {uuidText(LibraryListing::localLibraryID()), uuidText(newUuid()),
                              QStringLiteral("not a uuid"), QString()}) {
        std::vector<BrizCollection> list = before;
        EXPECT_FALSE(folders.toggle(list, QStringLiteral("/song"), id)) << id.toStdString();
        EXPECT_FALSE(ProjectFolders::remove(list, QStringLiteral("/song"), id)) << id.toStdString();
        // Both calls must return false and leave every field as it was, including projectIDs and
        // the dates.
        EXPECT_EQ(list, before);
    }
}

TEST_F(ProjectFoldersTest, aFileNotYetReadJoinsTheListInsteadOfBeingReplaced)
{
    const BrizCollection saved = folder(QStringLiteral("Saved earlier"));
    // The file is written directly rather than through folders, so folders has never read it.
    ASSERT_TRUE(ProjectFoldersFile::write(path, *ProjectFoldersFile::encode({saved})));

    std::vector<BrizCollection> list = {folder(QStringLiteral("New"))};
    EXPECT_TRUE(folders.joinUnreadFile(list));
    ASSERT_EQ(list.size(), 2u);
    // The saved folder is appended after the one already in the list instead of replacing the
    // list.
    EXPECT_EQ(list.back(), saved);
    EXPECT_EQ(folders.write(list), QString());
    EXPECT_EQ(onDisk(), list);
    // A second join finds nothing new, because the first join marked the file as read.
    EXPECT_FALSE(folders.joinUnreadFile(list)) << "the file is joined once";
}

TEST_F(ProjectFoldersTest, aFileThatDoesNotReadIsSetAsideBeforeTheFirstWrite)
{
    // Truncated JSON that cannot decode.
    writeFile(path, "[{\"broken\"");
    EXPECT_EQ(folders.read(), std::nullopt);
    const std::vector<BrizCollection> list = {folder(QStringLiteral("Gigs"))};
    EXPECT_EQ(folders.write(list), QString());
    EXPECT_EQ(onDisk(), list);
    // A failed read keeps the old bytes in a sibling file whose name starts with
    // project-folders.json.unreadable-, so writing the new list does not lose them.
    const QStringList kept =
        QDir(QFileInfo(path).absolutePath())
            .entryList({QStringLiteral("project-folders.json.unreadable-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readAll(QFileInfo(path).absolutePath() + u'/' + kept.front()), "[{\"broken\"");
}

TEST_F(ProjectFoldersTest, aFailedWriteSaysWhy)
{
    // The file's folder is taken by a plain file, so nothing can be written there.
    writeFile(dir.filePath(QStringLiteral("Brisola")), "in the way");
    EXPECT_EQ(folders.read(), std::nullopt);
    // write returns an empty string on success, as checked in the tests above, and a message when
    // it cannot save.
    const std::optional<QString> failure = folders.write({folder(QStringLiteral("Gigs"))});
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->startsWith(QStringLiteral("Could not save the project folders: ")))
        << failure->toStdString();
}

TEST_F(ProjectFoldersTest, coversAreCopiedBesideTheFileAndOnlyThoseCopiesAreDropped)
{
    const QUuid id = newUuid();
    // A remote https URL is refused with this message and nothing is copied.
    EXPECT_EQ(folders.copyCover(id, QUrl(QStringLiteral("https://example.org/a.png"))).failure,
              QStringLiteral("Choose an image file on this computer"));

    const QString picture = dir.filePath(QStringLiteral("band.png"));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture, "PNG"));
    const ProjectFolders::CoverCopy first = folders.copyCover(id, QUrl::fromLocalFile(picture));
    ASSERT_TRUE(first.failure.isEmpty()) << first.failure.toStdString();
    // The copy lands in a Covers folder beside the list file, under a name that starts with the
    // folder id's uuid text.
    EXPECT_TRUE(first.path.startsWith(dir.filePath(QStringLiteral("Brisola/Covers/")) + uuidText(id)));
    EXPECT_EQ(readAll(first.path), readAll(picture));

    // A second copy for the same id gets its own path, which is why first.path can later be
    // deleted while second.path remains.
    const ProjectFolders::CoverCopy second = folders.copyCover(id, QUrl::fromLocalFile(picture));
    // The first argument is the old cover and the second is the copy that stays; a cover outside
    // the Covers folder is never deleted.
    ProjectFolders::dropCopiedCover(QUrl::fromLocalFile(picture), second.path);
    EXPECT_TRUE(QFileInfo::exists(picture)) << "the user's own picture stays";
    ProjectFolders::dropCopiedCover(QUrl::fromLocalFile(first.path), second.path);
    EXPECT_FALSE(QFileInfo::exists(first.path));
    EXPECT_TRUE(QFileInfo::exists(second.path));
}

} // namespace
