#include "platform/KeychainSecretStore.h"

#include "AccountTestSupport.h"
#include "SignInTestSupport.h"

#include <gtest/gtest.h>

#include <QDirIterator>

using namespace brisola;
using namespace brisola::test;

// Without a session bus the keyring cannot be reached: the user stays signed in for this run, the
// session keys survive the next launch's restore, and the token is written nowhere.
TEST(NoKeyring, signsInForThisRunAndKeepsTheTokenNowhere)
{
    FlowBench bench;
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            QFile::encodeName(QStringLiteral("unix:path=") + bench.home.path() + QStringLiteral("/no-bus")));
    KeychainSecretStore keyring(QStringLiteral("Brisola"));
    AuthStore store(bench.settings, keyring, bench.identity, bench.network, bench.browser);
    store.setOpeningPause(0);
    store.signIn();
    ASSERT_TRUE(waitUntil([&] { return !store.isSigningIn(); }, 30000));
    EXPECT_TRUE(store.status().startsWith(QStringLiteral("Signed in. Could not keep the session: ")))
        << store.status().toStdString();
    EXPECT_TRUE(store.user());

    AuthStore next(bench.settings, keyring, bench.identity, bench.network, bench.browser);
    awaitTask([](AuthStore &s) -> QCoro::Task<bool> {
        co_await s.refreshAsync();
        co_return true;
    }(next));
    EXPECT_FALSE(next.user());
    EXPECT_EQ(bench.settings.value(QStringLiteral("auth.uid")).toString(), QStringLiteral("standin-user-1"));

    bench.settings.sync();
    const QByteArray token = QByteArray::fromStdString(bench.standin.issuedRefreshTokens().front());
    QDirIterator files(bench.home.path(), QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(file.readAll().contains(token)) << file.fileName().toStdString();
        }
    }
}
