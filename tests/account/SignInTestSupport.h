#pragma once

#include "AccountTestSupport.h"

#include "account/AuthError.h"
#include "account/SignInProtocol.h"
#include "platform/LoopbackRedirectListener.h"

#include "IdentityStandin.h"
#include "TestLoop.h"

#include <gtest/gtest.h>

#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>
#include <QUrlQuery>
#include <QWindow>

#include <QCoroNetworkReply>

namespace brisola::test {

using brisola::standin::Endpoint;
using brisola::standin::IdentityStandin;
using brisola::standin::Script;
// What the browser does with the address of the authorization redirect before it calls back.
using Callbacks = std::function<QList<QUrl>(const QUrl &redirect)>;

// The user's browser: fetches the authorization address, takes the 302 and calls the loopback
// listener back, as a real browser would. Every hop is asynchronous, like a separate program.
class ScriptedBrowser final : public DesktopServices {
public:
    explicit ScriptedBrowser(QObject *parent = nullptr) : DesktopServices(parent) {}

    // Every address is recorded, even when opening fails. The fetch is queued with a zero timer,
    // so openUrl returns to the store before any request is made.
    bool openUrl(const QUrl &url, Outcome) override
    {
        opened.push_back(url);
        if (!opens)
            return false;
        if (!holds)
            QTimer::singleShot(0, this, [this, url] { browse(url); });
        return true;
    }
    void revealItem(const QString &, Outcome) override {}
    void chooseFolder(FileKind, const QString &, const QString &,
                      std::function<void(const QString &)> done) override
    {
        // The folder chooser answers at once with an empty path, as if nothing were picked.
        done(QString());
    }

    // Redirects are handled manually so the 302's status and Location header can be read.
    // `callbacks` may rewrite the redirect into zero or more callback addresses, and these hops
    // run one after another. Each hop adds one status to callbackStatuses, but lastPage keeps only
    // the last hop's body.
    QCoro::Task<> browse(QUrl url)
    {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        co_await qCoro(reply.get()).waitForFinished();
        authorizeStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QUrl redirect = QUrl::fromEncoded(reply->rawHeader("Location"));
        const QList<QUrl> targets = callbacks ? callbacks(redirect) : QList<QUrl>{redirect};
        for (const QUrl &target : targets) {
            std::unique_ptr<QNetworkReply> hop(network.get(QNetworkRequest(target)));
            co_await qCoro(hop.get()).waitForFinished();
            callbackStatuses.push_back(hop->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
            lastPage = hop->readAll();
        }
        // Set only after every hop has answered, so a test can wait on it.
        done = true;
    }

    QNetworkAccessManager network;
    std::vector<QUrl> opened;
    bool opens = true;
    bool holds = false; // a browser the user leaves open without signing in
    Callbacks callbacks;
    int authorizeStatus = 0;
    std::vector<int> callbackStatuses;
    QByteArray lastPage;
    bool done = false;
};

// The whole query is replaced, and the URL is taken by value so the caller's copy stays unchanged.
inline QUrl withQuery(QUrl url, const QString &query)
{
    url.setQuery(query);
    return url;
}

// Values are fully decoded, and a missing key gives an empty string.
inline QString itemOf(const QUrl &url, const QString &key)
{
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

inline IdentityOptions optionsOf(const IdentityStandin &standin)
{
    const auto config = standin.configuration();
    IdentityOptions options;
    options.clientId = QString::fromStdString(config["CLIENT_ID"].get<std::string>());
    options.apiKey = QString::fromStdString(config["API_KEY"].get<std::string>());
    options.authorizationEndpoint =
        QUrl(QString::fromStdString(config["AUTHORIZATION_ENDPOINT"].get<std::string>()));
    options.tokenEndpoint = QUrl(QString::fromStdString(config["TOKEN_ENDPOINT"].get<std::string>()));
    options.signInEndpoint = QUrl(QString::fromStdString(config["SIGN_IN_ENDPOINT"].get<std::string>()));
    options.refreshEndpoint =
        QUrl(QString::fromStdString(config["TOKEN_REFRESH_ENDPOINT"].get<std::string>()));
    return options;
}

// A store wired to the stand-in and the scripted browser, with a shown window to sign in from.
struct FlowBench {
    TestHome home;
    QSettings settings{home.configHome() + QStringLiteral("/Brisola/Brisola.conf"), QSettings::IniFormat};
    MemorySecretStore secrets;
    IdentityConfig identity;
    QNetworkAccessManager network;
    ScriptedBrowser browser;
    IdentityStandin standin;
    QWindow window;
    // Declared after everything it refers to, so it is destroyed first.
    std::unique_ptr<AuthStore> store;
    QStringList statuses;
    // The store reads time only through this field, so a test moves time by assigning to it.
    QDateTime clock = QDateTime::currentDateTimeUtc();

    // `keptIn` replaces the in-memory secret store, `desktop` the scripted browser as the desktop
    // the store opens the sign-in page with.
    explicit FlowBench(SecretStore *keptIn = nullptr, DesktopServices *desktop = nullptr)
    {
        standin.start();
        identity.configure(optionsOf(standin));
        window.resize(200, 200);
        window.show();
        store = std::make_unique<AuthStore>(settings, keptIn ? *keptIn : secrets, identity, network,
                                            desktop ? *desktop : browser);
        // No pause before opening the browser, and a long browser timeout so slow test machines do
        // not time out.
        store->setOpeningPause(0);
        store->setBrowserTimeout(20000);
        store->setClock([this] { return clock; });
        // Appends the current status on each change, keeping the full history in order.
        QObject::connect(store.get(), &AuthStore::statusChanged, [this] { statuses << store->status(); });
    }

    void signIn()
    {
        store->signIn();
        // An ASSERT in a void function only returns from it, so callers should check for a fatal
        // failure after calling.
        ASSERT_TRUE(waitUntil([this] { return !store->isSigningIn(); })) << "the sign-in never ended";
    }

    bool wroteNothing() const
    {
        // True only when no uid was saved, no secret was stored, and the store has neither a user
        // nor a cached ID token, as expected after a failed flow.
        return !settings.contains(QStringLiteral("auth.uid")) && secrets.entries.empty() && !store->user() &&
               !store->cachedIDToken();
    }
};

} // namespace brisola::test
