/*
 * Tests the file-backed secret store and the default AuthStore that uses it. The store must write
 * the secret with owner-only modes on the file and on each folder it creates, whatever the umask.
 * It must replace the secret, delete it, and report a blocked path as a reason string. The last
 * test turns on the preferences setting so a default AuthStore keeps its refresh token in that
 * file, restores from it on the next launch and deletes it on sign-out.
 */
#include "platform/FileSecretStore.h"

#include "AccountTestSupport.h"
#include "SignInTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <sys/stat.h>

using namespace brisola;
using namespace brisola::test;

namespace {

// Returns only the permission bits, so tests can compare against 0700 or 0600. A failed stat
// leaves the zeroed struct, which gives 0.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

// Restores the process's file-creation mask when it goes.
struct Umask {
    // umask returns the previous mask, which is kept for the destructor to put back.
    explicit Umask(mode_t mask) : saved(::umask(mask)) {}
    ~Umask() { ::umask(saved); }
    mode_t saved;
};

} // namespace

TEST(FileSecretStore, keepsTheSecretPrivateWhateverTheUmask)
{
    TestHome home;
    // A zero mask lets default creation modes through unmasked. The 0700 and 0600 checks below
    // therefore show that the store sets the modes itself.
    const Umask open(0);
    const QString path = home.dataHome() + QStringLiteral("/Brisola/Auth/firebase.refresh");
    FileSecretStore store(path);

    EXPECT_EQ(awaitTask(store.read(QStringLiteral("k"))).status, SecretLookup::Status::NotFound);
    EXPECT_EQ(awaitTask(store.write(QStringLiteral("k"), "token-1")), QString());
    EXPECT_EQ(modeOf(home.dataHome() + QStringLiteral("/Brisola")), 0700u);
    EXPECT_EQ(modeOf(home.dataHome() + QStringLiteral("/Brisola/Auth")), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("token-1"));

    // A replacement is private too, and leaves no temporary file behind.
    EXPECT_EQ(awaitTask(store.write(QStringLiteral("k"), "token-2")), QString());
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(QDir(home.dataHome() + QStringLiteral("/Brisola/Auth")).entryList(QDir::Files),
              QStringList{"firebase.refresh"});
    const SecretLookup found = awaitTask(store.read(QStringLiteral("k")));
    EXPECT_EQ(found.status, SecretLookup::Status::Found);
    EXPECT_EQ(found.value, QByteArray("token-2"));

    EXPECT_EQ(awaitTask(store.remove(QStringLiteral("k"))), QString());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(awaitTask(store.remove(QStringLiteral("k"))), QString()) << "removing nothing is no error";
}

TEST(FileSecretStore, aFolderInTheWayIsAReasonNotACrash)
{
    TestHome home;
    // A plain file occupies the Brisola path, so the store cannot create its Auth folder beneath
    // it. write must return a non-empty reason instead of crashing.
    const QString blocker = home.dataHome() + QStringLiteral("/Brisola");
    QDir().mkpath(home.dataHome());
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    FileSecretStore store(blocker + QStringLiteral("/Auth/firebase.refresh"));
    EXPECT_FALSE(awaitTask(store.write(QStringLiteral("k"), "token")).isEmpty());
}

TEST(FileSecretStore, theSettingKeepsTheSessionInThePrivateFile)
{
    FlowBench bench;
    // A default-constructed QSettings reaches the same preferences that AuthStore(identity,
    // browser) consults when it picks its secret store.
    QSettings defaults; // the application's own preferences, as the default store reads them
    defaults.setValue(AuthStore::refreshTokenFileSetting(), true);
    defaults.sync();
    AuthStore store(bench.identity, bench.browser);
    store.setOpeningPause(0);
    store.signIn();
    ASSERT_TRUE(waitUntil([&] { return !store.isSigningIn(); }));
    ASSERT_EQ(store.status(), QStringLiteral("Signed in"));
    const QString path = bench.home.dataHome() + QStringLiteral("/Brisola/Auth/firebase.refresh");
    EXPECT_EQ(modeOf(path), 0600u);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray::fromStdString(bench.standin.issuedRefreshTokens().front()));

    // The next launch restores from the file; sign-out deletes it.
    AuthStore next(bench.identity, bench.browser);
    awaitTask([](AuthStore &s) -> QCoro::Task<bool> {
        co_await s.refreshAsync();
        co_return true;
    }(next));
    EXPECT_EQ(next.uid(), store.uid());
    next.signOut();
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(path); }));
    // The setting is removed again so it does not change the store built by later tests that read
    // the same preferences.
    defaults.remove(AuthStore::refreshTokenFileSetting());
}
