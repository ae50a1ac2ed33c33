#include "core/AtomicFile.h"

#include "FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brisola;

namespace {

QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(AtomicFile, replacesTheFileWholeWithTheGivenPermissions)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.json"));
    ASSERT_TRUE(writeFileAtomically(path, "old").isEmpty());
    ASSERT_TRUE(writeFileAtomically(path, "new contents", QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                    .isEmpty());
    EXPECT_EQ(read(path), "new contents");
    EXPECT_EQ(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("state.json")});
}

TEST(AtomicFile, aWriteCutShortFailsAndKeepsTheOldFile)
{
    // With a full disk QSaveFile would rename a truncated file into place and report success.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("project-folders.json"));
    ASSERT_TRUE(writeFileAtomically(path, "[{\"name\":\"Tuesday set\"}]").isEmpty());
    {
        const test::FileSizeLimit diskFull(16);
        EXPECT_FALSE(writeFileAtomically(path, QByteArray(4096, 'x')).isEmpty());
    }
    EXPECT_EQ(read(path), "[{\"name\":\"Tuesday set\"}]");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("project-folders.json")});
}

TEST(AtomicFile, aLinkAtTheFinalNameIsReplacedNotWrittenThrough)
{
    QTemporaryDir dir;
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    ASSERT_TRUE(writeFileAtomically(victim, "the user's own words").isEmpty());
    const QString nowhere = dir.filePath(QStringLiteral("nowhere.txt"));
    for (const QString &pointsAt : {victim, nowhere}) {
        SCOPED_TRACE(pointsAt.toStdString());
        const QString path = dir.filePath(QStringLiteral("chart.brizchart.bak"));
        QFile::remove(path);
        ASSERT_TRUE(QFile::link(pointsAt, path));
        ASSERT_TRUE(writeFileAtomically(path, "{\"version\":2}").isEmpty());
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_EQ(read(path), "{\"version\":2}");
        EXPECT_EQ(read(victim), "the user's own words");
        EXPECT_FALSE(QFileInfo::exists(nowhere));
    }
}

TEST(AtomicFile, aReplacedFileKeepsItsMode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(writeFileAtomically(path, "old",
                                    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup)
                    .isEmpty());
    ASSERT_TRUE(writeFileAtomically(path, "new").isEmpty());
    EXPECT_EQ(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
}
