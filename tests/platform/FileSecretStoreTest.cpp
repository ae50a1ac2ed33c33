/*
 * Checks that the file-backed secret store reads a secret only from a small regular file that this
 * user owns, inside a folder this user owns. On the way it tightens a readable file to 0600 and an
 * enterable folder to 0700. Links, FIFOs, folders, oversized files and other users' files or
 * folders give an Unavailable lookup with an empty value and a non-empty reason. Each read case
 * plants its situation in a fresh temporary home whose `Brisola/Auth` folder starts at 0700. The
 * write test checks that a link at the secret's path is replaced rather than written through, and
 * that an open folder is closed to others.
 */
#include "platform/FileSecretStore.h"

#include "TestFifo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace brisola;

namespace {

// `lstat` reports a link's own mode, not its target's. If `lstat` fails, `info` stays zeroed and
// the result is 0. Masking with 07777 keeps the permission, setuid, setgid and sticky bits and
// drops the file type.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

// An ASSERT failing in this void helper returns from the helper only; the calling case goes on and
// fails its own checks.
void writeFile(const QString &path, const QByteArray &bytes, mode_t mode)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// Another account on this machine, for files that are not ours (possible only as root).
constexpr uid_t otherUser = 65534;

} // namespace

TEST(FileSecretStore, readsOnlyASmallPrivateFileOfThisUser)
{
    struct Case {
        const char *name;
        // Puts something at the secret's path (`file`) in its folder (`auth`, made 0700 before).
        std::function<void(const QString &auth, const QString &file, const QString &elsewhere)> plant;
        bool found;
        // Cases that hand a file or folder to another user need `chown`, which only root may do;
        // without root they are skipped.
        bool needsRoot = false;
    };
    const std::vector<Case> cases{
        {"a private file",
         [](const QString &, const QString &file, const QString &) { writeFile(file, "token", 0600); }, true},
        {"a file others may read is made private",
         [](const QString &, const QString &file, const QString &) { writeFile(file, "token", 0644); }, true},
        {"a folder others may enter is made private",
         [](const QString &auth, const QString &file, const QString &) {
             writeFile(file, "token", 0600);
             ::chmod(QFile::encodeName(auth).constData(), 0755);
         },
         true},
        {"a link to another file",
         [](const QString &, const QString &file, const QString &elsewhere) {
             writeFile(elsewhere + QStringLiteral("/other"), "token", 0600);
             // The secret's path becomes a link to a valid private file elsewhere. The store must
             // refuse it even though following the link would find "token".
             QFile::link(elsewhere + QStringLiteral("/other"), file);
         },
         false},
        {"a FIFO",
         [](const QString &, const QString &file, const QString &) { ASSERT_TRUE(test::makeFifo(file)); },
         false},
        {"a folder", [](const QString &, const QString &file, const QString &) { QDir().mkdir(file); },
         false},
        {"a file larger than a session",
         [](const QString &, const QString &file, const QString &) {
             // The content is one byte past `maximumSize`.
             writeFile(file, QByteArray(FileSecretStore::maximumSize + 1, 't'), 0600);
         },
         false},
        {"a file that grows to two gigabytes",
         [](const QString &, const QString &file, const QString &) {
             writeFile(file, "token", 0600);
             // `qint64(2) << 30` is 2147483648 bytes. The store has to refuse the file on its size
             // rather than by reading it all.
             ASSERT_TRUE(QFile::resize(file, qint64(2) << 30)); // sparse: costs no disk
         },
         false},
        {"the folder is a link",
         [](const QString &auth, const QString &, const QString &elsewhere) {
             writeFile(elsewhere + QStringLiteral("/firebase.refresh"), "token", 0600);
             QDir(auth).removeRecursively();
             // `Auth` itself becomes a link to a folder that holds a valid `firebase.refresh`, so
             // only a refusal of the folder link keeps the read from finding "token".
             QFile::link(elsewhere, auth);
         },
         false},
        {"a file of another user",
         [](const QString &, const QString &file, const QString &) {
             writeFile(file, "token", 0600);
             ASSERT_EQ(::chown(QFile::encodeName(file).constData(), otherUser, otherUser), 0);
         },
         false, true},
        {"a folder of another user",
         [](const QString &auth, const QString &file, const QString &) {
             writeFile(file, "token", 0600);
             ASSERT_EQ(::chown(QFile::encodeName(auth).constData(), otherUser, otherUser), 0);
         },
         false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        QTemporaryDir home;
        const QString auth = home.filePath(QStringLiteral("Brisola/Auth"));
        const QString elsewhere = home.filePath(QStringLiteral("elsewhere"));
        QDir().mkpath(auth);
        QDir().mkpath(elsewhere);
        ::chmod(QFile::encodeName(auth).constData(), 0700);
        const QString file = auth + QStringLiteral("/firebase.refresh");
        c.plant(auth, file, elsewhere);

        FileSecretStore store(file);
        const SecretLookup lookup = QCoro::waitFor(store.read(QStringLiteral("k")));
        if (c.found) {
            EXPECT_EQ(lookup.status, SecretLookup::Status::Found) << lookup.reason.toStdString();
            EXPECT_EQ(lookup.value, QByteArray("token"));
            // Found cases also check that the read left the file at 0600 and the folder at 0700,
            // including the two cases that planted them looser.
            EXPECT_EQ(modeOf(file), 0600u);
            EXPECT_EQ(modeOf(auth), 0700u);
        } else {
            EXPECT_EQ(lookup.status, SecretLookup::Status::Unavailable);
            EXPECT_TRUE(lookup.value.isEmpty());
            EXPECT_FALSE(lookup.reason.isEmpty());
        }
    }
}

TEST(FileSecretStore, writesNeitherThroughALinkNorIntoAFolderOthersMayEnter)
{
    QTemporaryDir home;
    const QString auth = home.filePath(QStringLiteral("Brisola/Auth"));
    QDir().mkpath(auth);
    ::chmod(QFile::encodeName(auth).constData(), 0755);
    const QString target = home.filePath(QStringLiteral("target"));
    writeFile(target, "someone else's", 0644);
    const QString file = auth + QStringLiteral("/firebase.refresh");
    QFile::link(target, file);

    FileSecretStore store(file);
    // An empty string from `write` means the write succeeded.
    EXPECT_EQ(QCoro::waitFor(store.write(QStringLiteral("k"), "token")), QString());
    EXPECT_EQ(modeOf(auth), 0700u);
    // `modeOf` does not follow links, so 0600 shows that the path is now a private regular file
    // rather than the planted link.
    EXPECT_EQ(modeOf(file), 0600u);
    QFile linked(target);
    ASSERT_TRUE(linked.open(QIODevice::ReadOnly));
    // The file the link pointed at still holds its old content, so the write did not go through
    // the link.
    EXPECT_EQ(linked.readAll(), QByteArray("someone else's"));
    EXPECT_EQ(QCoro::waitFor(store.read(QStringLiteral("k"))).value, QByteArray("token"));
}
