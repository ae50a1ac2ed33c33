/*
 * Tests writeFileAtomically, which returns an empty error text on success and replaces a file
 * whole. The tests check given and kept permissions, that a write cut short leaves the old
 * content, that a link at the destination is replaced rather than followed, which leftover
 * temporaries a save removes, and that a save killed midway leaves a temporary the next save
 * clears. Two tests fork a child: one to get the id of a process that has ended, one to be killed
 * by the file-size signal.
 */
#include "core/AtomicFile.h"

#include "FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace brisola;

namespace {

// Reads a whole file, or empty bytes if it cannot be opened.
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
    // Qt also reports the User bits because the current user owns the file.
    EXPECT_EQ(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadUser | QFileDevice::WriteUser);
    // No temporary is left beside the file after a successful write.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("state.json")});
}

TEST(AtomicFile, aWriteCutShortFailsAndKeepsTheOldFile)
{
    // With a full disk QSaveFile would rename a truncated file into place and report success.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("project-folders.json"));
    ASSERT_TRUE(writeFileAtomically(path, "[{\"name\":\"Tuesday set\"}]").isEmpty());
    {
        // diskFull lives only for this block, so the reads and checks after it run without the
        // limit.
        const test::FileSizeLimit diskFull(16);
        EXPECT_FALSE(writeFileAtomically(path, QByteArray(4096, 'x')).isEmpty());
    }
    EXPECT_EQ(read(path), "[{\"name\":\"Tuesday set\"}]");
    // The cut-short temporary is removed too, leaving only the original file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("project-folders.json")});
}

TEST(AtomicFile, aLinkAtTheFinalNameIsReplacedNotWrittenThrough)
{
    QTemporaryDir dir;
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    ASSERT_TRUE(writeFileAtomically(victim, "the user's own words").isEmpty());
    const QString nowhere = dir.filePath(QStringLiteral("nowhere.txt"));
    // Both a link to an existing file and a dangling link are tried; neither target may be written
    // or created.
    for (const QString &pointsAt : {victim, nowhere}) {
        SCOPED_TRACE(pointsAt.toStdString());
        const QString path = dir.filePath(QStringLiteral("chart.brizchart.bak"));
        // Clears the previous round's result so the new link can be made.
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
    // With the User bits masked out, the mode set by the first write remains, though the second
    // write passed no permissions.
    EXPECT_EQ(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
}

TEST(AtomicFile, removesOnlyItsOwnStaleTemporariesOfTheSameFile)
{
    // A process that has ended, whose number names a writer that is gone.
    const pid_t ended = ::fork();
    // The child exits at once; once reaped, its id names no running process.
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const QString live = QString::number(::getpid());
    const QString gone = QString::number(ended);

    struct Case {
        QString name;
        bool old; // last written two minutes ago
        // Whether one save of chart.json is expected to delete this entry.
        bool removed;
        enum class Kind { File, Link, Folder } kind = Kind::File;
    };
    // Stale names are a dot, the target name, a token and .tmp. A plain token counts only when
    // old; a token led by the id of an ended process counts at once, and one led by this process's
    // id only when old. Other targets, names without the dot or the token, unusual tokens such as
    // backup or My-Notes, links and folders are all kept.
    const std::vector<Case> cases{
        {QStringLiteral(".chart.json.k3x9q00000.tmp"), true, true},
        {QStringLiteral(".chart.json.backup.tmp"), true, false},
        {QStringLiteral(".chart.json.k3x9q00001.tmp"), false, false}, // another save may be writing it now
        {QStringLiteral(".chart.json.") + gone + QStringLiteral("-00000000k3x9q.tmp"), false, true},
        {QStringLiteral(".chart.json.") + live + QStringLiteral("-00000000k3x9q.tmp"), false, false},
        {QStringLiteral(".chart.json.") + live + QStringLiteral("-k3x9q00000002.tmp"), true, true},
        {QStringLiteral(".other.json.k3x9q00000.tmp"), true, false},
        {QStringLiteral("chart.json.k3x9q00000.tmp"), true, false},
        {QStringLiteral(".chart.json.tmp"), true, false},
        {QStringLiteral(".chart.json.My-Notes.tmp"), true, false},
        {QStringLiteral(".chart.json.k3x9q00003.tmp"), true, false, Case::Kind::Link},
        {QStringLiteral(".chart.json.k3x9q00004.tmp"), true, false, Case::Kind::Folder},
    };
    QTemporaryDir dir;
    const QString linkTarget = dir.filePath(QStringLiteral("kept.txt"));
    // Link cases point at this file, so it must survive: deleting a link must never remove its
    // target.
    QFile(linkTarget).open(QIODevice::WriteOnly);
    for (const Case &c : cases) {
        const QString path = dir.filePath(c.name);
        if (c.kind == Case::Kind::Link) {
            ASSERT_TRUE(QFile::link(linkTarget, path));
        } else if (c.kind == Case::Kind::Folder) {
            ASSERT_TRUE(QDir().mkdir(path));
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("half a save");
        }
        if (c.old) {
            // Access and modification times are both set two minutes back; AT_SYMLINK_NOFOLLOW
            // ages a link itself rather than kept.txt.
            const timespec twoMinutesAgo{std::time(nullptr) - 120, 0};
            const timespec times[2] = {twoMinutesAgo, twoMinutesAgo};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW),
                      0);
        }
    }

    ASSERT_TRUE(writeFileAtomically(dir.filePath(QStringLiteral("chart.json")), "saved").isEmpty());
    for (const Case &c : cases) {
        // exists follows links and reports a dangling one as missing, so isSymLink is checked as
        // well.
        EXPECT_EQ(!QFileInfo(dir.filePath(c.name)).exists() && !QFileInfo(dir.filePath(c.name)).isSymLink(),
                  c.removed)
            << c.name.toStdString();
    }
    EXPECT_EQ(read(dir.filePath(QStringLiteral("chart.json"))), "saved");
    EXPECT_TRUE(QFileInfo::exists(linkTarget));
}

TEST(AtomicFile, theNextSaveRemovesWhatAKilledSaveLeft)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chart.json"));
    ASSERT_TRUE(writeFileAtomically(path, "first").isEmpty());
    // The child is killed by the system in the middle of writing (its file size limit is passed).
    const pid_t writer = ::fork();
    if (writer == 0) {
        // A 1024-byte limit with SIGXFSZ at its default action makes the 1 MB write kill the child
        // rather than return an error.
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_DFL);
        (void)writeFileAtomically(path, QByteArray(1 << 20, 'x'));
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(writer, &status, 0);
    // The child must have died by a signal, not reached _exit.
    ASSERT_TRUE(WIFSIGNALED(status));
    const auto hidden = [&] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); };
    // The old chart.json plus the temporary the killed save left.
    ASSERT_EQ(hidden().size(), 2) << hidden().join(u' ').toStdString();

    // Though the leftover is only moments old, this save removes it and leaves chart.json alone.
    ASSERT_TRUE(writeFileAtomically(path, "second").isEmpty());
    EXPECT_EQ(hidden(), QStringList{QStringLiteral("chart.json")});
    EXPECT_EQ(read(path), "second");
}
