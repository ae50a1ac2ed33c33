#pragma once

#include "account/IdentityConfig.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QSettings;

namespace brisola {

class DesktopServices;
class LoopbackRedirectListener;
class SecretStore;
struct FirebaseAuthResult;

// The signed-in user as the identity service described it.
struct AuthUser {
    Q_GADGET
    QML_VALUE_TYPE(authUser)
    Q_PROPERTY(QString uid MEMBER uid CONSTANT)
    Q_PROPERTY(QVariant email READ emailValue CONSTANT)
    Q_PROPERTY(QVariant displayName READ displayNameValue CONSTANT)
    Q_PROPERTY(QVariant photoURL READ photoURLValue CONSTANT)
public:
    QString uid;
    std::optional<QString> email;
    std::optional<QString> displayName;
    std::optional<QString> photoURL;

    // Absent fields reach QML as null.
    QVariant emailValue() const { return email ? QVariant(*email) : QVariant::fromValue(nullptr); }
    QVariant displayNameValue() const
    {
        return displayName ? QVariant(*displayName) : QVariant::fromValue(nullptr);
    }
    QVariant photoURLValue() const { return photoURL ? QVariant(*photoURL) : QVariant::fromValue(nullptr); }
};

// The account state of the application: who is signed in (kept across launches), the one-line
// sign-in status, and the signed-in user's onboarding flag and instrument. One instance per run,
// made by the composition root; every account screen observes it.
// Threads: main thread only. Sign-in, restore and sign-out are coroutines resuming on the main
// thread; a newer attempt or a cancel supersedes the running one, which stops at its next await.
// The keyring is asked through asynchronous jobs, never waited on.
class AuthStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the one sign-in store.")
    Q_PROPERTY(QVariant user READ userValue NOTIFY userChanged)
    Q_PROPERTY(QString uid READ uid NOTIFY userChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool isSigningIn READ isSigningIn NOTIFY isSigningInChanged)
    Q_PROPERTY(bool hasCompletedOnboarding READ hasCompletedOnboarding NOTIFY hasCompletedOnboardingChanged)
    Q_PROPERTY(bool needsOnboarding READ needsOnboarding NOTIFY needsOnboardingChanged)
    Q_PROPERTY(QString profileInstrument READ profileInstrument NOTIFY profileInstrumentChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY userChanged)
    Q_PROPERTY(QString profileName READ profileName NOTIFY profileNameChanged)
    // The address the running sign-in waits on, once the browser was asked to open it; empty
    // otherwise. The user can open it in any browser on this computer.
    Q_PROPERTY(QString signInAddress READ signInAddress NOTIFY signInAddressChanged)
    // Whether a browser was started for the running sign-in; when none was, the status line
    // already says so and points at the address.
    Q_PROPERTY(bool signInBrowserOpened READ signInBrowserOpened NOTIFY signInAddressChanged)
    // Whether this copy has an identity configuration at all; without one there is nothing a
    // sign-in could reach.
    Q_PROPERTY(bool isSignInSetUp READ isSignInSetUp NOTIFY isSignInSetUpChanged)
    // The sentence for a configuration that is there but cannot be read; empty otherwise.
    Q_PROPERTY(QString signInSetUpProblem READ signInSetUpProblem NOTIFY isSignInSetUpChanged)

public:
    // The instruments a user can choose, in this order; "Bass" is the default.
    static const QStringList &instruments();
    // The secret-store key of the refresh token.
    static QString refreshTokenKey() { return QStringLiteral("auth.refreshToken"); }
    // The preference that keeps the refresh token in a private file instead of the keyring.
    static QString refreshTokenFileSetting() { return QStringLiteral("auth.refreshTokenFile"); }

    // The store over the given collaborators; none is owned and all must outlive the store.
    AuthStore(QSettings &settings, SecretStore &secrets, const IdentityConfig &identity,
              QNetworkAccessManager &network, DesktopServices &desktop, QObject *parent = nullptr);
    // The application's store: the user's preferences, the keyring (or the private file when
    // "auth.refreshTokenFile" is on) and a network access manager of its own.
    AuthStore(const IdentityConfig &identity, DesktopServices &desktop, QObject *parent = nullptr);
    ~AuthStore() override;

    std::optional<AuthUser> user() const { return m_user; }
    QVariant userValue() const;
    QString uid() const { return m_user ? m_user->uid : QString(); }
    QString status() const { return m_status; }
    bool isSigningIn() const { return m_isSigningIn; }
    bool hasCompletedOnboarding() const { return m_hasCompletedOnboarding; }
    QString profileInstrument() const { return m_profileInstrument; }
    QString displayName() const;
    bool needsOnboarding() const { return m_user.has_value() && !m_hasCompletedOnboarding; }
    QString profileName() const;
    QString signInAddress() const { return m_signInAddress; }
    bool signInBrowserOpened() const { return m_signInBrowserOpened; }
    bool isSignInSetUp() const { return m_isSignInSetUp; }
    QString signInSetUpProblem() const { return m_signInSetUpProblem; }
    // Looks again whether the identity configuration is there (the start-up bootstrap runs twice).
    void identityConfigurationChanged();

    // Restores the saved sign-in without network. Asynchronous: the keyring answers later.
    Q_INVOKABLE void refresh();
    // Starts the browser sign-in; the outcome shows in status, isSigningIn and user.
    Q_INVOKABLE void signIn();
    // Ends a running sign-in with the cancellation status.
    Q_INVOKABLE void cancelSignIn();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void completeOnboarding(const QString &name, const QString &instrument);
    Q_INVOKABLE void updateProfileInstrument(const QString &instrument);
    // Puts the running sign-in's address on the clipboard.
    Q_INVOKABLE void copySignInAddress() const;

    // The program (and its first arguments) that opens the sign-in address, which it gets as one
    // more argument; no shell is involved. Empty: the desktop's browser. Either one failing is
    // taken as no browser at all.
    void setBrowserCommand(QStringList command) { m_browserCommand = std::move(command); }

    // Awaitable forms for code and tests that must know when the work is over.
    QCoro::Task<> refreshAsync();
    QCoro::Task<> signInAsync();
    // A current ID token of the signed-in user; throws SignInRequiredError or a flow error.
    QCoro::Task<QString> validIDToken();

    // Seams for tests: the clock, the network time-out, the browser wait and the pause before
    // the browser opens.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    void setNetworkTimeout(int milliseconds) { m_networkTimeoutMs = milliseconds; }
    void setBrowserTimeout(int milliseconds) { m_browserTimeoutMs = milliseconds; }
    void setOpeningPause(int milliseconds) { m_openingPauseMs = milliseconds; }
    // The memory-only ID token and its expiry, for tests.
    std::optional<QString> cachedIDToken() const { return m_idToken; }
    std::optional<QDateTime> cachedIDTokenExpiry() const { return m_idTokenExpiry; }

signals:
    void userChanged();
    void statusChanged();
    void isSigningInChanged();
    void hasCompletedOnboardingChanged();
    void needsOnboardingChanged();
    void profileInstrumentChanged();
    void profileNameChanged();
    void signInAddressChanged();
    void isSignInSetUpChanged();

private:
    struct Owned;
    AuthStore(std::unique_ptr<Owned> owned, const IdentityConfig &identity, DesktopServices &desktop,
              QObject *parent);

    void setUser(std::optional<AuthUser> user);
    void setStatus(const QString &status);
    void setSigningIn(bool signingIn);
    void setSignInAddress(const QString &address, bool browserOpened = false);
    // Asks for a browser on `address`; false when none could be started. A later failure of the
    // opener offers the address instead, while the attempt `generation` still waits on it.
    bool openBrowser(const QUrl &address, int generation);
    void offerAddressWithoutBrowser(const QString &address);
    void setHasCompletedOnboarding(bool completed);
    void setProfileInstrument(const QString &instrument);
    void loadOnboardingState();
    void removeSessionKeys();
    void saveSession(const FirebaseAuthResult &answer);
    QCoro::Task<QString> persistRefreshToken(std::optional<QString> token);
    void cacheIDToken(const QString &token, const std::optional<QString> &expiresIn);
    // Ends the running attempt, if any: later resumptions of it write nothing.
    void abandonAttempt();
    QCoro::Task<QString> authorizationCode(const IdentityOptions &options, QString verifier, int generation,
                                           QUrl *redirectUri);
    QCoro::Task<QByteArray> post(QUrl url, QByteArray contentType, QByteArray body, int generation,
                                 int *httpStatus);
    QDateTime now() const { return m_now ? m_now() : QDateTime::currentDateTimeUtc(); }

    std::unique_ptr<Owned> m_owned;
    QSettings &m_settings;
    SecretStore &m_secrets;
    const IdentityConfig &m_identity;
    QNetworkAccessManager &m_network;
    DesktopServices &m_desktop;

    std::optional<AuthUser> m_user;
    QString m_status;
    bool m_isSigningIn = false;
    bool m_hasCompletedOnboarding = false;
    QString m_profileInstrument = QStringLiteral("Bass");
    QString m_signInAddress;
    bool m_signInBrowserOpened = false;
    bool m_isSignInSetUp = false;
    QString m_signInSetUpProblem;
    QStringList m_browserCommand;

    std::optional<QString> m_idToken;
    std::optional<QDateTime> m_idTokenExpiry;
    int m_generation = 0;
    LoopbackRedirectListener *m_listener = nullptr;
    std::vector<QPointer<QNetworkReply>> m_replies;

    std::function<QDateTime()> m_now;
    int m_networkTimeoutMs = 60000;
    int m_browserTimeoutMs = 5 * 60 * 1000;
    int m_openingPauseMs = 250;
};

} // namespace brisola

Q_DECLARE_METATYPE(brisola::AuthUser)
