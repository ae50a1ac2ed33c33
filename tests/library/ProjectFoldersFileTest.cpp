/*
 * Checks ProjectFoldersFile's JSON encoding of folders, its lenient but all-or-nothing decoding,
 * how reading tells a missing file from an unreadable one, its standard path and how unreadable
 * files are renamed aside. The sample folder puts slashes, quotes, a non-ASCII letter, a space in
 * a URL and fractional seconds into its fields to exercise escaping and date encoding.
 */
#include "library/ProjectFoldersFile.h"
#include "core/DateText.h"
#include "core/UuidText.h"

#include "LibraryTestSupport.h"
#include "TestFifo.h"
#include "TestHome.h"

#include <QTimeZone>

using namespace brisola;
using namespace brisola::test;

namespace {

BrizCollection sampleFolder()
{
    BrizCollection folder;
    folder.id = *parseUuid(u"1b4e28ba-2fa1-11d2-883f-0016d3cca427");
    folder.name = QStringLiteral("Gigs / 2024 \u00e9");
    folder.summary = QStringLiteral("AC/DC \"live\"");
    // Seconds counted from the 2001-01-01 UTC reference date, with a fractional part kept.
    folder.updated = fromReferenceSeconds(724000000.25);
    folder.transcriptionCount = 2;
    folder.tags = {QStringLiteral("rock/pop")};
    folder.coverURL = QUrl::fromLocalFile(QStringLiteral("/home/me/Pictures/cover art.png"));
    folder.projectIDs = {QStringLiteral("/home/me/.local/share/Brisola/Library/a"), QStringLiteral("b")};
    return folder;
}

} // namespace

TEST(ProjectFoldersFile, writesACompactArrayWithEscapedSlashesAnd2001Dates)
{
    const std::optional<QByteArray> bytes = ProjectFoldersFile::encode({sampleFolder()});
    ASSERT_TRUE(bytes);
    // Keys come out sorted with no whitespace. Slashes are written as "\/", the id in upper case
    // and "é" as raw UTF-8. The space in the cover path is percent-encoded, and `updated` is the
    // raw count of reference seconds.
    EXPECT_EQ(
        *bytes,
        QByteArray(
            R"([{"coverURL":"file:\/\/\/home\/me\/Pictures\/cover%20art.png","id":"1B4E28BA-2FA1-11D2-883F-0016D3CCA427",)"
            R"("name":"Gigs \/ 2024 )") +
            "\xc3\xa9" +
            R"(","projectIDs":["\/home\/me\/.local\/share\/Brisola\/Library\/a","b"],"summary":"AC\/DC \"live\"",)"
            R"("tags":["rock\/pop"],"transcriptionCount":2,"updated":724000000.25}])");
}

TEST(ProjectFoldersFile, roundTripsEveryField)
{
    BrizCollection bare = sampleFolder();
    // A folder with no cover and no tags must come back the same way.
    bare.coverURL.reset();
    bare.tags.clear();
    const std::vector<BrizCollection> folders{sampleFolder(), bare};
    const std::optional<QByteArray> bytes = ProjectFoldersFile::encode(folders);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(ProjectFoldersFile::decode(*bytes), folders);
    // An empty list is written as an empty array, not as a failure.
    EXPECT_EQ(ProjectFoldersFile::encode({}), QByteArray("[]"));
}

// Hand-edited files: key order, lower-case ids, null covers and extra keys are fine; one bad
// record rejects the whole file.
TEST(ProjectFoldersFile, decodingAcceptsLenientFormsAndRejectsAnyBadRecord)
{
    const QByteArray good =
        R"({"projectIDs":[],"tags":[],"transcriptionCount":0,"updated":0,"summary":"","name":"A",)"
        R"("id":"1b4e28ba-2fa1-11d2-883f-0016d3cca427","coverURL":null,"extra":1})";
    const std::optional<std::vector<BrizCollection>> decoded = ProjectFoldersFile::decode("[" + good + "]");
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 1u);
    EXPECT_EQ(uuidText(decoded->front().id), "1B4E28BA-2FA1-11D2-883F-0016D3CCA427");
    // An `updated` of 0 decodes to the reference date itself.
    EXPECT_EQ(decoded->front().updated, QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()));
    EXPECT_FALSE(decoded->front().coverURL);

    QByteArray noUpdated = good;
    noUpdated.replace(R"("updated":0,)", "");
    // The first input pairs the good record with one lacking `updated`, which rejects the whole
    // array. The others are an object, an array of a number, text that is not JSON and empty
    // bytes.
    for (const QByteArray &bad : {"[" + good + "," + noUpdated + "]", QByteArray("{}"), QByteArray("[1]"),
                                  QByteArray("not json"), QByteArray()}) {
        EXPECT_FALSE(ProjectFoldersFile::decode(bad)) << bad.constData();
    }
}

TEST(ProjectFoldersFile, readTellsMissingFromUnreadable)
{
    const TestHome home;
    const QString path = QDir(home.path()).filePath(QStringLiteral("Documents/Brisola/project-folders.json"));
    EXPECT_EQ(ProjectFoldersFile::read(path).outcome, ProjectFoldersFile::ReadOutcome::missing);
    // "[{]" is malformed JSON, so the file is unreadable rather than missing.
    writeFile(path, "[{]");
    EXPECT_EQ(ProjectFoldersFile::read(path).outcome, ProjectFoldersFile::ReadOutcome::unreadable);
    ASSERT_TRUE(ProjectFoldersFile::write(path, *ProjectFoldersFile::encode({sampleFolder()})));
    const ProjectFoldersFile::Reading reading = ProjectFoldersFile::read(path);
    EXPECT_EQ(reading.outcome, ProjectFoldersFile::ReadOutcome::decoded);
    EXPECT_EQ(reading.folders, std::vector<BrizCollection>{sampleFolder()});
    // Under the test home, the standard path is Documents/Brisola/project-folders.json.
    EXPECT_EQ(ProjectFoldersFile::standardPath(), path);
    // A named pipe in the file's place is refused at once.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(makeFifo(path));
    EXPECT_EQ(ProjectFoldersFile::read(path).outcome, ProjectFoldersFile::ReadOutcome::unreadable);
}

TEST(ProjectFoldersFile, settingAsideNeverReusesAName)
{
    const TestHome home;
    const QString path = QDir(home.path()).filePath(QStringLiteral("project-folders.json"));
    // The name carries this time in UTC, written compactly: 20261214T091910Z.
    const QDateTime when(QDate(2026, 12, 14), QTime(9, 19, 10), QTimeZone::utc());
    writeFile(path, "first");
    EXPECT_EQ(ProjectFoldersFile::setAside(path, when), path + ".unreadable-20261214T091910Z");
    writeFile(path, "second");
    // The first name is taken, so "-2" is added instead of overwriting it.
    EXPECT_EQ(ProjectFoldersFile::setAside(path, when), path + ".unreadable-20261214T091910Z-2");
    EXPECT_EQ(readAll(path + ".unreadable-20261214T091910Z"), "first");
    EXPECT_EQ(readAll(path + ".unreadable-20261214T091910Z-2"), "second");
    EXPECT_FALSE(QFileInfo::exists(path));
    // With nothing at the path, there is nothing to set aside and no name is returned.
    EXPECT_FALSE(ProjectFoldersFile::setAside(path, when));
}
