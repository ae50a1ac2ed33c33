/*
 * Exercises the account store through a StoreBench. Each test presets settings and the in-memory
 * secret store, builds the store, restores any saved session, then calls sign-out, onboarding or
 * profile methods and checks both the store's properties and the keys left behind. The session
 * lives in settings keys and the refresh token in the secret store, and per-user profile values
 * sit under keys suffixed with the uid. A test can run restore again on the same store after
 * changing the bench's keys, which plays a later sign-in.
 */
#include "AccountTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace brisola;
using brisola::test::StoreBench;

namespace {

// The settings keys that make up a saved session; sign-out must leave none of them.
const QStringList sessionKeys{QStringLiteral("auth.uid"), QStringLiteral("auth.email"),
                              QStringLiteral("auth.displayName"), QStringLiteral("auth.photoURL")};

// How the refresh token is staged: no secret entry, an entry, or an entry while the secret store
// reports itself unreachable.
enum class Token { Absent, Present, Unreachable };

// One launch scenario: what is saved before restore, and what must hold after it, meaning signed
// in or not and whether the session keys and the token survive.
struct LaunchCase {
    const char *name;
    bool uidSaved;
    Token token;
    bool signedIn;
    bool sessionKeysKept;
    bool tokenKept;
};

} // namespace

// With nothing saved and no restore, the store is signed out with its defaults. Onboarding is not
// asked for while there is no user.
TEST(AuthStore, startsSignedOutWithTheDefaults)
{
    StoreBench bench;
    AuthStore &store = bench.makeStore();
    EXPECT_FALSE(store.user());
    EXPECT_TRUE(store.uid().isEmpty());
    EXPECT_FALSE(store.userValue().isValid());
    EXPECT_EQ(store.status(), QString());
    EXPECT_FALSE(store.isSigningIn());
    EXPECT_FALSE(store.hasCompletedOnboarding());
    EXPECT_EQ(store.profileInstrument(), QStringLiteral("Bass"));
    EXPECT_EQ(store.displayName(), QStringLiteral("Google account"));
    EXPECT_FALSE(store.needsOnboarding());
}

// The shared instrument key is read when the store is built, before any restore.
TEST(AuthStore, takesTheSavedInstrumentBeforeAnyRestore)
{
    StoreBench bench;
    bench.settings.setValue(QStringLiteral("profile.instrument"), QStringLiteral("Drums"));
    EXPECT_EQ(bench.makeStore().profileInstrument(), QStringLiteral("Drums"));
}

TEST(AuthStore, restoresAtLaunchByTheSavedSessionAndTheKeptToken)
{
    // A session needs both parts. A saved uid without a token makes restore clear the session
    // keys, but a token without a uid is left in place. With the secret store unreachable, the
    // store stays signed out and deletes neither keys nor token. No case sets a status.
    const LaunchCase cases[] = {
        {"nothing saved", false, Token::Absent, false, false, false},
        {"session and token", true, Token::Present, true, true, true},
        {"session without token", true, Token::Absent, false, false, false},
        {"token without session", false, Token::Present, false, false, true},
        {"keyring unreachable", true, Token::Unreachable, false, true, true},
    };
    for (const LaunchCase &row : cases) {
        SCOPED_TRACE(row.name);
        StoreBench bench;
        if (row.uidSaved)
            bench.settings.setValue(QStringLiteral("auth.uid"), QStringLiteral("u1"));
        if (row.uidSaved)
            bench.settings.setValue(QStringLiteral("auth.displayName"), QStringLiteral("Sam"));
        if (row.token != Token::Absent)
            bench.secrets.entries[AuthStore::refreshTokenKey()] = "refresh-1";
        if (row.token == Token::Unreachable)
            bench.secrets.unreachableReason = QStringLiteral("No keyring");
        AuthStore &store = bench.makeStore();
        QSignalSpy userChanges(&store, &AuthStore::userChanged);
        bench.restore();

        EXPECT_EQ(store.user().has_value(), row.signedIn);
        // userChanged fires exactly once on a restore that signs in, and not at all otherwise.
        EXPECT_EQ(userChanges.count(), row.signedIn ? 1 : 0);
        EXPECT_EQ(store.status(), QString());
        EXPECT_EQ(bench.settings.contains(QStringLiteral("auth.uid")), row.sessionKeysKept);
        EXPECT_EQ(bench.settings.contains(QStringLiteral("auth.displayName")), row.sessionKeysKept);
        EXPECT_EQ(bench.secrets.entries.count(AuthStore::refreshTokenKey()) == 1, row.tokenKept);
        if (row.signedIn) {
            EXPECT_EQ(store.uid(), QStringLiteral("u1"));
            EXPECT_EQ(store.user()->displayName, QStringLiteral("Sam"));
            EXPECT_FALSE(store.user()->email) << "a missing key is an absent field";
            // A restored user without the per-uid completion flag still needs onboarding.
            EXPECT_TRUE(store.needsOnboarding());
        }
        // A second restore after the keys went away changes nothing.
        bench.restore();
        EXPECT_EQ(store.user().has_value(), row.signedIn);
    }
}

TEST(AuthStore, publishesTheUserToQmlWithNullForAbsentFields)
{
    StoreBench bench;
    bench.saveSession(QStringLiteral("u1"));
    bench.settings.remove(QStringLiteral("auth.email"));
    AuthStore &store = bench.makeStore();
    bench.restore();
    // A field missing from settings comes out of the AuthUser value accessors as an invalid
    // QVariant.
    const QVariant user = store.property("user");
    ASSERT_TRUE(user.canConvert<AuthUser>());
    const AuthUser value = user.value<AuthUser>();
    EXPECT_EQ(value.uid, QStringLiteral("u1"));
    EXPECT_FALSE(value.emailValue().isValid());
    EXPECT_EQ(value.displayNameValue().toString(), QStringLiteral("Sam"));
    EXPECT_EQ(store.property("uid").toString(), QStringLiteral("u1"));
}

// Sign-out clears the session keys and every secret but keeps the uid-suffixed name, instrument
// and completion flag. With no user, profileInstrument falls back to the shared key, which was
// overwritten after onboarding, so it reads "Piano". Signing the same uid in again brings back its
// own "Guitar".
TEST(AuthStore, signOutForgetsTheSessionButKeepsEachUsersProfile)
{
    StoreBench bench;
    bench.saveSession(QStringLiteral("u1"));
    AuthStore &store = bench.makeStore();
    bench.restore();
    store.completeOnboarding(QStringLiteral("Sam"), QStringLiteral("Guitar"));
    bench.settings.setValue(QStringLiteral("profile.instrument"),
                            QStringLiteral("Piano")); // chosen by someone else since

    QSignalSpy userChanges(&store, &AuthStore::userChanged);
    store.signOut();
    EXPECT_EQ(userChanges.count(), 1);
    EXPECT_FALSE(store.user());
    EXPECT_FALSE(store.hasCompletedOnboarding());
    EXPECT_EQ(store.profileInstrument(), QStringLiteral("Piano"));
    EXPECT_EQ(store.status(), QString());
    for (const QString &key : sessionKeys)
        EXPECT_FALSE(bench.settings.contains(key)) << key.toStdString();
    EXPECT_TRUE(bench.secrets.entries.empty());
    EXPECT_EQ(bench.settings.value(QStringLiteral("profile.name.u1")).toString(), QStringLiteral("Sam"));
    EXPECT_EQ(bench.settings.value(QStringLiteral("profile.instrument.u1")).toString(),
              QStringLiteral("Guitar"));
    EXPECT_TRUE(bench.settings.value(QStringLiteral("onboarding.completed.u1")).toBool());

    // The same account signing in again lands past onboarding with its own instrument.
    bench.saveSession(QStringLiteral("u1"));
    bench.restore();
    EXPECT_TRUE(store.hasCompletedOnboarding());
    EXPECT_FALSE(store.needsOnboarding());
    EXPECT_EQ(store.profileInstrument(), QStringLiteral("Guitar"));
    EXPECT_EQ(store.profileName(), QStringLiteral("Sam"));
}

// Even with the secret store unreachable at sign-out, the user is cleared and no status is set.
TEST(AuthStore, signOutWithoutAKeptTokenOrAKeyringStillSignsOut)
{
    StoreBench bench;
    bench.saveSession(QStringLiteral("u1"));
    AuthStore &store = bench.makeStore();
    bench.restore();
    bench.secrets.unreachableReason = QStringLiteral("No keyring");
    store.signOut();
    EXPECT_FALSE(store.user());
    EXPECT_EQ(store.status(), QString());
}

// Matching is exact and case-sensitive. A lower-case name, a trailing space, an empty string or an
// unlisted instrument is refused silently, leaving "Drums" and emitting nothing. An accepted one
// goes to the shared key, and under the uid only when someone is signed in.
TEST(AuthStore, acceptsOnlyTheSixInstrumentsExactly)
{
    struct Row {
        const char *instrument;
        bool signedIn;
        bool accepted;
    };
    const Row rows[] = {{"piano", true, false}, {"", true, false},     {"Cello", true, false},
                        {"Piano", false, true}, {"Voice", true, true}, {"Bass ", true, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.instrument);
        StoreBench bench;
        bench.settings.setValue(QStringLiteral("profile.instrument"), QStringLiteral("Drums"));
        if (row.signedIn)
            bench.saveSession(QStringLiteral("u1"));
        AuthStore &store = bench.makeStore();
        bench.restore();
        QSignalSpy changes(&store, &AuthStore::profileInstrumentChanged);
        store.updateProfileInstrument(QString::fromUtf8(row.instrument));

        const QString expected = row.accepted ? QString::fromUtf8(row.instrument) : QStringLiteral("Drums");
        EXPECT_EQ(store.profileInstrument(), expected);
        EXPECT_EQ(changes.count(), row.accepted ? 1 : 0);
        EXPECT_EQ(bench.settings.value(QStringLiteral("profile.instrument")).toString(), expected);
        EXPECT_EQ(bench.settings.contains(QStringLiteral("profile.instrument.u1")),
                  row.accepted && row.signedIn);
    }
}

// The name is trimmed before it is stored. Completion writes the per-uid name, instrument and flag
// as well as the shared instrument, and needsOnboardingChanged fires once.
TEST(AuthStore, completesOnboardingWithATrimmedName)
{
    StoreBench bench;
    bench.saveSession(QStringLiteral("u1"));
    AuthStore &store = bench.makeStore();
    bench.restore();
    ASSERT_TRUE(store.needsOnboarding());
    QSignalSpy needs(&store, &AuthStore::needsOnboardingChanged);

    store.completeOnboarding(QStringLiteral("  Sam Lee\n"), QStringLiteral("Guitar"));
    EXPECT_EQ(bench.settings.value(QStringLiteral("profile.name.u1")).toString(), QStringLiteral("Sam Lee"));
    EXPECT_EQ(bench.settings.value(QStringLiteral("profile.instrument.u1")).toString(),
              QStringLiteral("Guitar"));
    EXPECT_EQ(bench.settings.value(QStringLiteral("profile.instrument")).toString(),
              QStringLiteral("Guitar"));
    EXPECT_TRUE(bench.settings.value(QStringLiteral("onboarding.completed.u1")).toBool());
    EXPECT_TRUE(store.hasCompletedOnboarding());
    EXPECT_FALSE(store.needsOnboarding());
    EXPECT_EQ(needs.count(), 1);
    EXPECT_EQ(store.profileName(), QStringLiteral("Sam Lee"));
}

// A whitespace-only name is stored as an empty string, so the key exists, and profileName then
// falls back to the account's display name.
TEST(AuthStore, aBlankNameFallsBackToTheAccountName)
{
    StoreBench bench;
    bench.saveSession(QStringLiteral("u1"));
    AuthStore &store = bench.makeStore();
    bench.restore();
    store.completeOnboarding(QStringLiteral(" \t\n "), QStringLiteral("Voice"));
    EXPECT_EQ(bench.settings.value(QStringLiteral("profile.name.u1")).toString(), QString());
    EXPECT_TRUE(bench.settings.contains(QStringLiteral("profile.name.u1")));
    EXPECT_EQ(store.profileName(), QStringLiteral("Sam"));
    EXPECT_TRUE(store.hasCompletedOnboarding());
}

// Without a user there is no uid to key the values, so nothing is written. allKeys is empty
// because the bench's settings file starts empty.
TEST(AuthStore, completingOnboardingWithoutAUserWritesNothing)
{
    StoreBench bench;
    AuthStore &store = bench.makeStore();
    store.completeOnboarding(QStringLiteral("Sam"), QStringLiteral("Guitar"));
    EXPECT_FALSE(store.hasCompletedOnboarding());
    EXPECT_TRUE(bench.settings.allKeys().isEmpty());
}

// A saved but empty display name is kept as it is, while a missing key falls back to the e-mail.
// The key is removed again after saveSession because saveSession always writes a display name.
TEST(AuthStore, anEmptyDisplayNameIsKeptRatherThanTheEmail)
{
    StoreBench bench;
    bench.saveSession(QStringLiteral("u1"));
    bench.settings.setValue(QStringLiteral("auth.displayName"), QString());
    AuthStore &store = bench.makeStore();
    bench.restore();
    EXPECT_EQ(store.displayName(), QString());
    bench.settings.remove(QStringLiteral("auth.displayName"));
    store.signOut();
    bench.saveSession(QStringLiteral("u1"));
    bench.settings.remove(QStringLiteral("auth.displayName"));
    bench.restore();
    EXPECT_EQ(store.displayName(), QStringLiteral("sam@example.com"));
}

// Key suffixes percent-encode the uid: "/" becomes %2F, "%" becomes %25 and "\" becomes %5C.
// QSettings treats "/" and "\" as group separators, so the encoding keeps one flat key. The uid
// made of letters, digits, underscore and hyphen is used unchanged.
TEST(AuthStore, aUidWithSeparatorsStaysInOneKey)
{
    const QString uid = QStringLiteral("team/a%b\\c");
    StoreBench bench;
    bench.saveSession(uid);
    AuthStore &store = bench.makeStore();
    bench.restore();
    ASSERT_EQ(store.uid(), uid);
    store.completeOnboarding(QStringLiteral("Sam"), QStringLiteral("Drums"));

    EXPECT_EQ(bench.settings.value(QStringLiteral("profile.instrument.team%2Fa%25b%5Cc")).toString(),
              QStringLiteral("Drums"));
    EXPECT_TRUE(bench.settings.value(QStringLiteral("onboarding.completed.team%2Fa%25b%5Cc")).toBool());
    EXPECT_TRUE(bench.settings.childGroups().isEmpty()) << "no key became a group";
    // An ordinary uid is used as it is.
    StoreBench plain;
    plain.saveSession(QStringLiteral("Ab9_-z"));
    AuthStore &other = plain.makeStore();
    plain.restore();
    other.completeOnboarding(QStringLiteral("Sam"), QStringLiteral("Bass"));
    EXPECT_TRUE(plain.settings.contains(QStringLiteral("onboarding.completed.Ab9_-z")));
}
