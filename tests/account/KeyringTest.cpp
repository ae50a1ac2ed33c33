#include "platform/KeychainSecretStore.h"

#include "AccountTestSupport.h"
#include "SignInTestSupport.h"

#include <gtest/gtest.h>

#include <QDirIterator>

using namespace brisola;
using namespace brisola::test;

namespace {

QCoro::Task<bool> restore(AuthStore &store)
{
    co_await store.refreshAsync();
    co_return store.user().has_value();
}

} // namespace

// These run on a private session bus with an unlocked keyring (the KEYRING test wrapper).
TEST(Keyring, keepsRestoresAndForgetsTheSession)
{
    KeychainSecretStore keyring(QStringLiteral("Brisola"));
    FlowBench bench(&keyring);
    bench.signIn();
    ASSERT_EQ(bench.store->status(), QStringLiteral("Signed in"));
    const QByteArray token = QByteArray::fromStdString(bench.standin.issuedRefreshTokens().front());
    const SecretLookup kept = awaitTask(keyring.read(AuthStore::refreshTokenKey()));
    EXPECT_EQ(kept.status, SecretLookup::Status::Found);
    EXPECT_EQ(kept.value, token);

    // The next launch: a second store over the same preferences restores the user without network.
    KeychainSecretStore secondKeyring(QStringLiteral("Brisola"));
    AuthStore second(bench.settings, secondKeyring, bench.identity, bench.network, bench.browser);
    bench.standin.stop();
    EXPECT_TRUE(awaitTask(restore(second)));
    EXPECT_EQ(second.uid(), QStringLiteral("standin-user-1"));

    second.signOut();
    EXPECT_TRUE(waitUntil([&] {
        return awaitTask(keyring.read(AuthStore::refreshTokenKey())).status == SecretLookup::Status::NotFound;
    }));
}
