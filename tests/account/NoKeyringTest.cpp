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
    ASSERT_TRUE(waitUntil([&] { return !store.isSigningIn(); }));
    // In words, never the library's error about the session bus.
    EXPECT_EQ(
        store.status(),
        QStringLiteral("Signed in. Could not keep the session: The desktop keyring could not be reached."));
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

    // Signing out warns in the same words; the library's own text is logged beside it.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (type == QtWarningMsg &&
                QLatin1String(context.category) == QLatin1String("com.brisola.mac.Auth"))
                warnings.append(message);
        });
    store.signOut();
    const bool warned = waitUntil([&] { return warnings.size() >= 2; });
    qInstallMessageHandler(previous);
    ASSERT_TRUE(warned) << warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(warnings.back().startsWith(QStringLiteral("Could not remove the kept session:")));
    EXPECT_TRUE(warnings.back().contains(QStringLiteral("The desktop keyring could not be reached.")))
        << warnings.back().toStdString();
    EXPECT_TRUE(warnings.front().startsWith(QStringLiteral("The keyring could not remove the session: ")));
    EXPECT_TRUE(store.status().isEmpty());
}
