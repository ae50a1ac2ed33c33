/*
 * Keeps the signed-in user and drives browser sign-in. signInAsync opens an authorization page and
 * waits on a loopback listener for a code. It trades that code, with a PKCE verifier, for an
 * identity token, then trades the token for a Firebase session. The session's refresh token goes
 * to a secret store and its profile to QSettings. A generation counter is shared state:
 * abandonAttempt, signOut and the destructor raise it, and each awaiting step compares its
 * captured number so that a replaced attempt stops without writing.
 */
#include "account/AuthStore.h"
#include "core/LogCategories.h"

#include "account/AuthError.h"
#include "account/SignInProtocol.h"
#include "platform/DesktopServices.h"
#include "platform/FileSecretStore.h"
#include "platform/KeychainSecretStore.h"
#include "platform/LoopbackRedirectListener.h"
#include "platform/SecretStore.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QWindow>

#include <QCoroNetworkReply>
#include <QCoroTimer>

#include <chrono>
#include <cmath>

namespace brisola {

namespace {

// saveSession writes these four keys and removeSessionKeys removes them together; a present uid is
// what refreshAsync takes as a kept session.
const QString uidKey = QStringLiteral("auth.uid");
const QString emailKey = QStringLiteral("auth.email");
const QString displayNameKey = QStringLiteral("auth.displayName");
const QString photoURLKey = QStringLiteral("auth.photoURL");
const QString instrumentKey = QStringLiteral("profile.instrument");
// Used whenever no instrument is saved; it is one of the names in instruments().
const QString defaultInstrument = QStringLiteral("Bass");

// QSettings reads "/" and "\" in a key as group separators: a uid is escaped before it becomes
// part of a key. Ordinary uids are letters and digits and stay as they are.
QString perUserKey(const QString &prefix, const QString &uid)
{
    QString key = prefix;
    // Works byte by byte on the UTF-8 form, so a non-ASCII letter such as é becomes two escapes,
    // %C3%A9.
    for (const char byte : uid.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        // Only ASCII letters, digits, _ and - pass through. "%" itself is escaped too, so two
        // different uids never share a key; e.g. prefix "profile.name." with uid "a/b" gives
        // "profile.name.a%2Fb".
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
            c == '-')
            key += QLatin1Char(char(c));
        else
            key += QStringLiteral("%%1").arg(uint(c), 2, 16, QLatin1Char('0')).toUpper();
    }
    return key;
}

std::optional<QString> optionalSetting(const QSettings &settings, const QString &key)
{
    // An invalid variant means the key is absent, which stays distinct from a stored empty string.
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

// Thrown inside an attempt that sign-out, cancel or a newer attempt has replaced.
struct Superseded {};

QString secretsFilePath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    return base + QStringLiteral("/Brisola/Auth/firebase.refresh");
}

// Outside a GUI application there is no window. Otherwise the focused window wins, then the first
// visible top-level window; signInAsync refuses to start without one.
QWindow *signInWindow()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    if (QWindow *focused = QGuiApplication::focusWindow())
        return focused;
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (window->isVisible())
            return window;
    }
    return nullptr;
}

QCoro::Task<> removeStoredToken(SecretStore &secrets)
{
    // An empty problem text means the removal worked; a failure is only logged and never stops the
    // caller.
    const QString problem = co_await secrets.remove(AuthStore::refreshTokenKey());
    if (!problem.isEmpty())
        qCWarning(authLog) << "Could not remove the kept session:" << problem;
}

} // namespace

// The settings, secret store and network access that the convenience constructor makes for itself.
struct AuthStore::Owned {
    QSettings settings;
    std::unique_ptr<SecretStore> secrets;
    QNetworkAccessManager network;
};

// Built once; updateProfileInstrument accepts only these names.
const QStringList &AuthStore::instruments()
{
    static const QStringList list{QStringLiteral("Bass"),  QStringLiteral("Guitar"), QStringLiteral("Piano"),
                                  QStringLiteral("Drums"), QStringLiteral("Voice"),  QStringLiteral("Other")};
    return list;
}

AuthStore::AuthStore(QSettings &settings, SecretStore &secrets, const IdentityConfig &identity,
                     QNetworkAccessManager &network, DesktopServices &desktop, QObject *parent)
    : QObject(parent), m_settings(settings), m_secrets(secrets), m_identity(identity), m_network(network),
      m_desktop(desktop)
{
    // Only the global instrument is known here; the per-user one arrives through
    // loadOnboardingState once a user is set.
    m_profileInstrument = m_settings.value(instrumentKey, defaultInstrument).toString();
    m_isSignInSetUp = m_identity.isConfigured();
    m_signInSetUpProblem = m_identity.unavailableReason();
}

AuthStore::AuthStore(const IdentityConfig &identity, DesktopServices &desktop, QObject *parent)
    : AuthStore(
          [] {
              auto owned = std::make_unique<Owned>();
              // A true refreshTokenFileSetting keeps the refresh token in a file under the data
              // folder; the default, false, uses the system keychain.
              if (owned->settings.value(refreshTokenFileSetting(), false).toBool())
                  owned->secrets = std::make_unique<FileSecretStore>(secretsFilePath());
              else
                  owned->secrets = std::make_unique<KeychainSecretStore>(QStringLiteral("Brisola"));
              return owned;
          }(),
          identity, desktop, parent)
{}

// m_settings, m_secrets and m_network refer into m_owned, so they stay valid as long as this store
// owns it.
AuthStore::AuthStore(std::unique_ptr<Owned> owned, const IdentityConfig &identity, DesktopServices &desktop,
                     QObject *parent)
    : QObject(parent), m_owned(std::move(owned)), m_settings(m_owned->settings), m_secrets(*m_owned->secrets),
      m_identity(identity), m_network(m_owned->network), m_desktop(desktop)
{
    m_profileInstrument = m_settings.value(instrumentKey, defaultInstrument).toString();
    m_isSignInSetUp = m_identity.isConfigured();
    m_signInSetUpProblem = m_identity.unavailableReason();
}

AuthStore::~AuthStore()
{
    // A raised generation makes every coroutine that later resumes see a newer number and stop.
    ++m_generation;
    if (m_listener)
        m_listener->close();
    // Aborting can finish a reply at once and resume post, which erases from m_replies; iterating
    // a copy keeps the loop valid.
    for (const auto &reply : std::vector(m_replies)) {
        if (reply)
            reply->abort();
    }
}

QVariant AuthStore::userValue() const
{
    // A null variant lets QML see null while signed out.
    return m_user ? QVariant::fromValue(*m_user) : QVariant::fromValue(nullptr);
}

QString AuthStore::displayName() const
{
    // The display name wins, then the email, then the fixed "Google account".
    if (m_user && m_user->displayName)
        return *m_user->displayName;
    if (m_user && m_user->email)
        return *m_user->email;
    return QStringLiteral("Google account");
}

QString AuthStore::profileName() const
{
    if (m_user) {
        // A saved name that is blank after trimming falls through to displayName.
        const QString saved =
            m_settings.value(perUserKey(QStringLiteral("profile.name."), m_user->uid)).toString().trimmed();
        if (!saved.isEmpty())
            return saved;
    }
    return displayName();
}

void AuthStore::setUser(std::optional<AuthUser> user)
{
    // needsOnboarding is compared before and after, so its signal fires only on a real change,
    // while the user and name signals always fire.
    const bool neededOnboarding = needsOnboarding();
    m_user = std::move(user);
    emit userChanged();
    emit profileNameChanged();
    if (neededOnboarding != needsOnboarding())
        emit needsOnboardingChanged();
}

void AuthStore::setStatus(const QString &status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

void AuthStore::setSigningIn(bool signingIn)
{
    if (m_isSigningIn == signingIn)
        return;
    m_isSigningIn = signingIn;
    emit isSigningInChanged();
}

void AuthStore::setSignInAddress(const QString &address, bool browserOpened)
{
    // An empty address never counts as opened: setSignInAddress("", true) stores false.
    browserOpened = browserOpened && !address.isEmpty();
    if (m_signInAddress == address && m_signInBrowserOpened == browserOpened)
        return;
    m_signInAddress = address;
    m_signInBrowserOpened = browserOpened;
    emit signInAddressChanged();
}

void AuthStore::identityConfigurationChanged()
{
    const bool setUp = m_identity.isConfigured();
    const QString problem = m_identity.unavailableReason();
    // Emits only when the set-up flag or its problem text actually changed.
    if (setUp == m_isSignInSetUp && problem == m_signInSetUpProblem)
        return;
    m_isSignInSetUp = setUp;
    m_signInSetUpProblem = problem;
    emit isSignInSetUpChanged();
}

void AuthStore::copySignInAddress() const
{
    // The clipboard exists only in a GUI application; otherwise this does nothing.
    if (m_signInAddress.isEmpty() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    QGuiApplication::clipboard()->setText(m_signInAddress);
}

void AuthStore::offerAddressWithoutBrowser(const QString &address)
{
    setSignInAddress(address, false);
    setStatus(QStringLiteral("No browser could be opened. Open the sign-in link below in a browser on "
                             "this computer."));
}

bool AuthStore::openBrowser(const QUrl &address, int generation)
{
    // An opener or browser that exits with a failure, crashes or never starts leaves the user with
    // no page, as no browser at all does. Its verdict may come after the card shows the address.
    const QString shown = address.toString(QUrl::FullyEncoded);
    // The verdict is ignored when the browser opened, when the store is gone, when a newer attempt
    // runs, or when another address is showing. It is also ignored when the address already shows
    // as not opened. offerAddressWithoutBrowser clears that last flag, so a second failure report
    // does nothing.
    auto outcome = [alive = QPointer<AuthStore>(this), generation, shown](bool opened) {
        if (opened || !alive || generation != alive->m_generation || alive->m_signInAddress != shown ||
            !alive->m_signInBrowserOpened)
            return;
        alive->offerAddressWithoutBrowser(shown);
    };
    // The address is one argument of its own: nothing in it is read by a shell.
    if (m_browserCommand.isEmpty())
        return m_desktop.openUrl(address, std::move(outcome));
    // A configured browser command replaces the desktop's default opener.
    return m_desktop.openWith(m_browserCommand, address, std::move(outcome));
}

void AuthStore::setHasCompletedOnboarding(bool completed)
{
    if (m_hasCompletedOnboarding == completed)
        return;
    // Same change test as setUser: the needsOnboarding signal fires only when the derived value
    // flips.
    const bool neededOnboarding = needsOnboarding();
    m_hasCompletedOnboarding = completed;
    emit hasCompletedOnboardingChanged();
    if (neededOnboarding != needsOnboarding())
        emit needsOnboardingChanged();
}

void AuthStore::setProfileInstrument(const QString &instrument)
{
    if (m_profileInstrument == instrument)
        return;
    m_profileInstrument = instrument;
    emit profileInstrumentChanged();
}

void AuthStore::loadOnboardingState()
{
    // Starts from the global instrument; a per-user value, when one is stored, overrides it.
    // Signed out, onboarding counts as not done.
    QString instrument = m_settings.value(instrumentKey, defaultInstrument).toString();
    if (m_user) {
        setHasCompletedOnboarding(
            m_settings.value(perUserKey(QStringLiteral("onboarding.completed."), m_user->uid), false)
                .toBool());
        const QVariant own = m_settings.value(perUserKey(QStringLiteral("profile.instrument."), m_user->uid));
        if (own.isValid())
            instrument = own.toString();
    } else {
        setHasCompletedOnboarding(false);
    }
    setProfileInstrument(instrument);
}

void AuthStore::removeSessionKeys()
{
    // Only the session keys go; the per-user name, instrument and onboarding keys stay, so the
    // same uid signing in again finds them.
    for (const QString &key : {uidKey, emailKey, displayNameKey, photoURLKey})
        m_settings.remove(key);
}

void AuthStore::saveSession(const FirebaseAuthResult &answer)
{
    // An absent value removes its key, so an earlier user's email or photo cannot linger beside a
    // new uid.
    auto write = [this](const QString &key, const std::optional<QString> &value) {
        if (value)
            m_settings.setValue(key, *value);
        else
            m_settings.remove(key);
    };
    m_settings.setValue(uidKey, answer.localId);
    write(emailKey, answer.email);
    write(displayNameKey, answer.displayName);
    write(photoURLKey, answer.photoUrl);
}

QCoro::Task<QString> AuthStore::persistRefreshToken(std::optional<QString> token)
{
    // No token to keep counts as success: an empty problem text.
    if (!token || token->isEmpty())
        co_return QString();
    co_return co_await m_secrets.write(refreshTokenKey(), token->toUtf8());
}

void AuthStore::cacheIDToken(const QString &token, const std::optional<QString> &expiresIn)
{
    m_idToken = token;
    // expiresIn is in seconds and is capped at 1e12 before the ×1000, so the milliseconds fit a
    // qint64; e.g. "3600" gives one hour from now. Without it, the expiry is read from the token
    // itself and may be absent.
    if (const auto seconds = signin::lifetimeSeconds(expiresIn))
        m_idTokenExpiry = now().addMSecs(qint64(std::llround(std::min(*seconds, 1e12) * 1000.0)));
    else
        m_idTokenExpiry = signin::tokenExpiration(token);
}

void AuthStore::refresh()
{
    // The task is started and not awaited; its result shows only through the store's signals.
    refreshAsync();
}

QCoro::Task<> AuthStore::refreshAsync()
{
    // With no stored uid there is nothing to restore, and the store stays signed out.
    const QVariant uid = m_settings.value(uidKey);
    if (!uid.isValid())
        co_return;
    // A sign-out or new attempt during the keyring read raises the generation, and the lookup is
    // then dropped.
    const int generation = m_generation;
    // The keyring answers later; the store may be gone by then.
    const QPointer<AuthStore> alive(this);
    const SecretLookup lookup = co_await m_secrets.read(refreshTokenKey());
    if (!alive || generation != m_generation)
        co_return;
    switch (lookup.status) {
    case SecretLookup::Status::Found:
        // The user is rebuilt from settings alone; no ID token is cached, so the first
        // validIDToken call goes through the refresh path.
        setUser(AuthUser{uid.toString(), optionalSetting(m_settings, emailKey),
                         optionalSetting(m_settings, displayNameKey),
                         optionalSetting(m_settings, photoURLKey)});
        loadOnboardingState();
        break;
    case SecretLookup::Status::NotFound:
        // The refresh token is gone, so the leftover keys are cleared and later launches skip the
        // lookup.
        removeSessionKeys();
        break;
    case SecretLookup::Status::Unavailable:
        // The session may still be good: keep its keys for a later launch that can reach the keyring.
        qCWarning(authLog) << "Signed out for this run: the kept session cannot be read:" << lookup.reason;
        break;
    }
}

void AuthStore::signIn()
{
    signInAsync();
}

void AuthStore::abandonAttempt()
{
    // Every coroutine holding the old number throws Superseded or returns at its next check.
    ++m_generation;
    if (m_listener)
        m_listener->close();
    for (const auto &reply : std::vector(m_replies)) {
        if (reply)
            reply->abort();
    }
    // Cleared after the aborts; post may already have erased some of these entries.
    m_replies.clear();
    setSignInAddress(QString());
}

void AuthStore::cancelSignIn()
{
    if (!m_isSigningIn)
        return;
    abandonAttempt();
    setStatus(AuthFlowError::cancelled().text());
    setSigningIn(false);
}

void AuthStore::signOut()
{
    // Read before abandonAttempt, which leaves the flag as it is.
    const bool wasSigningIn = m_isSigningIn;
    abandonAttempt();
    m_idToken.reset();
    m_idTokenExpiry.reset();
    // The removal is started but not awaited; settings and state are cleared at once.
    removeStoredToken(m_secrets);
    setUser(std::nullopt);
    setHasCompletedOnboarding(false);
    // Back to the global instrument, since no user key applies.
    setProfileInstrument(m_settings.value(instrumentKey, defaultInstrument).toString());
    removeSessionKeys();
    setStatus(QString());
    // The abandoned attempt writes nothing more, so its flag is put back here.
    if (wasSigningIn)
        setSigningIn(false);
}

void AuthStore::completeOnboarding(const QString &name, const QString &instrument)
{
    if (!m_user)
        return;
    m_settings.setValue(perUserKey(QStringLiteral("profile.name."), m_user->uid), name.trimmed());
    // A name outside instruments() is ignored here, yet onboarding still completes.
    updateProfileInstrument(instrument);
    m_settings.setValue(perUserKey(QStringLiteral("onboarding.completed."), m_user->uid), true);
    setHasCompletedOnboarding(true);
    // profileName reads the settings just written, so its signal is sent by hand.
    emit profileNameChanged();
}

void AuthStore::updateProfileInstrument(const QString &instrument)
{
    if (!instruments().contains(instrument))
        return;
    m_settings.setValue(instrumentKey, instrument);
    if (m_user)
        m_settings.setValue(perUserKey(QStringLiteral("profile.instrument."), m_user->uid), instrument);
    setProfileInstrument(instrument);
}

QCoro::Task<> AuthStore::signInAsync()
{
    // The checks run in order: client id, API key, window. Each failure sets a status and returns
    // before abandonAttempt, so a running attempt is left untouched.
    const std::optional<IdentityOptions> options = m_identity.options();
    if (!options || options->clientId.isEmpty()) {
        setStatus(QStringLiteral("Missing CLIENT_ID in Firebase"));
        co_return;
    }
    if (options->apiKey.isEmpty()) {
        setStatus(QStringLiteral("Missing API_KEY in Firebase"));
        co_return;
    }
    QWindow *window = signInWindow();
    if (!window) {
        setStatus(QStringLiteral("No active window to sign in"));
        co_return;
    }

    // The earlier attempt is abandoned first, then this one takes the new generation number.
    abandonAttempt();
    const int generation = m_generation;
    // Called after awaits that have no check of their own; it throws Superseded, which the catch
    // below turns into a silent return.
    auto current = [this, generation] {
        if (generation != m_generation)
            throw Superseded{};
    };
    setSigningIn(true);
    setStatus(QStringLiteral("Opening Google..."));
    window->requestActivate();
    window->raise();
    const QPointer<QWindow> presentation(window);

    const QPointer<AuthStore> alive(this);
    try {
        // The store may be destroyed during the pause, so alive is checked before current() reads
        // m_generation.
        co_await QCoro::sleepFor(std::chrono::milliseconds(m_openingPauseMs));
        if (!alive)
            co_return;
        current();
        // Only the verifier's challenge goes into the browser URL; the verifier itself is sent
        // only in the exchange below.
        const QString verifier = signin::randomVerifier();
        QUrl redirectUri;
        const QString code = co_await authorizationCode(*options, verifier, generation, &redirectUri);

        std::vector<std::pair<QString, QString>> exchange{
            {QStringLiteral("client_id"), options->clientId},
            {QStringLiteral("code"), code},
            {QStringLiteral("code_verifier"), verifier},
            {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
            {QStringLiteral("redirect_uri"), redirectUri.toString(QUrl::FullyEncoded)}};
        // client_secret is sent only when one is configured.
        if (!options->clientSecret.isEmpty())
            exchange.emplace_back(QStringLiteral("client_secret"), options->clientSecret);
        int httpStatus = 0;
        QByteArray body = co_await post(options->tokenEndpoint, "application/x-www-form-urlencoded",
                                        signin::formBody(exchange), generation, &httpStatus);
        // A reply without any HTTP status was already thrown by post; here any status other than
        // 200 becomes the exchange error.
        if (httpStatus != 200)
            throw AuthFlowError::tokenExchangeFailed(signin::errorBodyText(body));
        const GoogleToken google = signin::decodeGoogleToken(body);

        QUrl signInUrl = options->signInEndpoint;
        // setQuery replaces any query on the endpoint with just the form-encoded API key.
        signInUrl.setQuery(QStringLiteral("key=") + QString::fromLatin1(signin::formEncode(options->apiKey)));
        body = co_await post(signInUrl, "application/json", signin::signInWithIdpBody(google.idToken),
                             generation, &httpStatus);
        if (httpStatus != 200)
            throw AuthFlowError::firebaseSignInFailed(signin::firebaseErrorMessage(body));
        const FirebaseAuthResult result = signin::decodeFirebaseAuthResult(body);

        const QString keepProblem = co_await persistRefreshToken(result.refreshToken);
        if (!alive)
            co_return;
        // Superseded while the keyring was writing: the store writes nothing further.
        if (generation != m_generation) {
            // Signed out while the keyring was writing: take the token back out.
            if (keepProblem.isEmpty() && result.refreshToken && !result.refreshToken->isEmpty())
                co_await removeStoredToken(m_secrets);
            co_return;
        }
        // setUser must come before loadOnboardingState, which reads m_user->uid for the per-user
        // keys.
        cacheIDToken(result.idToken, result.expiresIn);
        saveSession(result);
        setUser(AuthUser{result.localId, result.email, result.displayName, result.photoUrl});
        loadOnboardingState();
        // The sign-in holds for this run even when the refresh token could not be kept.
        setStatus(keepProblem.isEmpty()
                      ? QStringLiteral("Signed in")
                      : QStringLiteral("Signed in. Could not keep the session: ") + keepProblem);
        setSignInAddress(QString());
        setSigningIn(false);
        // The browser that came back may cover the window.
        if (presentation) {
            presentation->raise();
            presentation->requestActivate();
        }
    } catch (const Superseded &) {
        co_return;
    } catch (const AuthFlowError &error) {
        // An error from an attempt that was already replaced changes nothing.
        if (generation != m_generation)
            co_return;
        setStatus(error.text());
        setSignInAddress(QString());
        setSigningIn(false);
    }
}

QCoro::Task<QString> AuthStore::authorizationCode(const IdentityOptions &options, QString verifier,
                                                  int generation, QUrl *redirectUri)
{
    // Any earlier listener is scheduled for deletion; m_listener then names the one that
    // abandonAttempt closes.
    if (m_listener)
        m_listener->deleteLater();
    m_listener = new LoopbackRedirectListener(this);
    LoopbackRedirectListener *listener = m_listener;
    if (!listener->listen())
        throw AuthFlowError::sessionNotStarted();
    *redirectUri = QUrl(listener->redirectUri());
    // A second random value; the listener matches the callback's state against it.
    const QString state = signin::randomVerifier();
    const QUrl address =
        signin::authorizationUrl(options.authorizationEndpoint, options.clientId, listener->redirectUri(),
                                 signin::codeChallenge(verifier), state);
    // Set before the browser opens, so even a fast callback is checked.
    listener->expectState(state);
    // Whether or not a browser came up, the address stays on offer for any browser on this computer.
    if (openBrowser(address, generation))
        setSignInAddress(address.toString(QUrl::FullyEncoded), true);
    else
        offerAddressWithoutBrowser(address.toString(QUrl::FullyEncoded));
    const RedirectOutcome outcome = co_await listener->waitForCallback(m_browserTimeoutMs);
    // This check comes before the outcome, so an attempt abandoned while waiting ends as
    // Superseded rather than as an error status.
    if (generation != m_generation)
        throw Superseded{};
    switch (outcome.kind) {
    case RedirectOutcome::Kind::Cancelled:
        throw AuthFlowError::cancelled();
    case RedirectOutcome::Kind::TimedOut:
        throw AuthFlowError::timedOut();
    case RedirectOutcome::Kind::Received:
        break;
    }
    // No code in the callback becomes missingCode.
    const std::optional<QString> code = signin::firstCode(outcome.callback);
    if (!code)
        throw AuthFlowError::missingCode();
    co_return *code;
}

QCoro::Task<QByteArray> AuthStore::post(QUrl url, QByteArray contentType, QByteArray body, int generation,
                                        int *httpStatus)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // The transfer timeout applies per request, and the redirect policy refuses redirects to a
    // less secure scheme, such as https to http.
    request.setTransferTimeout(m_networkTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QPointer<QNetworkReply> reply = m_network.post(request, body);
    // Tracked so abandonAttempt and the destructor can abort it.
    m_replies.push_back(reply);
    co_await qCoro(reply.get()).waitForFinished();
    std::erase(m_replies, reply);
    // The reply is deleted later however this function leaves, throws included.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(
        reply.get(), [](QNetworkReply *r) { r->deleteLater(); });
    if (generation != m_generation)
        throw Superseded{};
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No HTTP status means the transport failed; any HTTP answer, 4xx included, returns its body
    // for the caller to judge.
    if (!status.isValid())
        throw AuthFlowError::network(int(reply->error()));
    *httpStatus = status.toInt();
    co_return reply->readAll();
}

QCoro::Task<QString> AuthStore::validIDToken()
{
    // A cached token is reused only if it has more than 60 s left; e.g. an expiry 30 s away goes
    // to refresh.
    if (m_idToken) {
        const std::optional<QDateTime> expiry =
            m_idTokenExpiry ? m_idTokenExpiry : signin::tokenExpiration(*m_idToken);
        if (expiry && *expiry > now().addSecs(60))
            co_return *m_idToken;
    }
    const std::optional<IdentityOptions> options = m_identity.options();
    // A refresh needs a signed-in user and an API key.
    if (!m_user || !options || options->apiKey.isEmpty())
        throw SignInRequiredError();
    const int generation = m_generation;
    const QPointer<AuthStore> alive(this);
    const SecretLookup lookup = co_await m_secrets.read(refreshTokenKey());
    // A refresh token that is missing, empty or unreadable, or a change during the read, all mean
    // a new sign-in is needed.
    if (!alive || generation != m_generation || lookup.status != SecretLookup::Status::Found ||
        lookup.value.isEmpty())
        throw SignInRequiredError();

    QUrl url = options->refreshEndpoint;
    url.setQuery(QStringLiteral("key=") + QString::fromLatin1(signin::formEncode(options->apiKey)));
    const QByteArray form =
        "grant_type=refresh_token&refresh_token=" + signin::formEncode(QString::fromUtf8(lookup.value));
    int httpStatus = 0;
    QByteArray body;
    try {
        body = co_await post(url, "application/x-www-form-urlencoded", form, generation, &httpStatus);
    } catch (const Superseded &) {
        // The caller expects only SignInRequiredError from this path, so a replaced request is
        // reported the same way.
        throw SignInRequiredError();
    }
    if (httpStatus != 200)
        throw SignInRequiredError();
    const FirebaseTokenRefresh refreshed = signin::decodeFirebaseTokenRefresh(body);
    // The answer may carry a new refresh token, which replaces the kept one; an absent token is a
    // no-op.
    const QString keepProblem = co_await persistRefreshToken(refreshed.refreshToken);
    if (!alive || generation != m_generation)
        throw SignInRequiredError();
    if (!keepProblem.isEmpty())
        setStatus(QStringLiteral("Could not keep the session: ") + keepProblem);
    cacheIDToken(refreshed.idToken, refreshed.expiresIn);
    co_return refreshed.idToken;
}

} // namespace brisola
