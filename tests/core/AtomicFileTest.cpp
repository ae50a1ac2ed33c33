#include "core/AtomicFile.h"

#include "FileSizeLimit.h"

#include <QDir>
#include <QFile>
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
