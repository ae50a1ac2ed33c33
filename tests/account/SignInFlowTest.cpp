/*
 * Drives AuthStore's browser sign-in end to end through FlowBench, which joins a store to
 * settings, a secret store, a scriptable browser and an identity server with scriptable endpoints.
 * Tests follow one order: arrange the bench (scripts, timeouts, browser behaviour), call signIn,
 * then check the status line, isSigningIn, what was written and what the server received. Together
 * they cover the authorization query, callback checks, each failure's status text, and the
 * fallback to a copyable address when no browser opens. They also cover cancelling or signing out
 * mid-attempt and ID token caching and refresh.
 */
#include "SignInTestSupport.h"

#include "platform/FileDialogs.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace brisola;
using namespace brisola::test;

TEST(SignInFlow, signsInThroughTheBrowserAndKeepsTheSession)
{
    FlowBench bench;
    // isSigningInChanged fires once on entering the attempt and once on leaving it, so a full
    // sign-in counts exactly 2.
    QSignalSpy signingIn(bench.store.get(), &AuthStore::isSigningInChanged);
    bench.signIn();

    EXPECT_EQ(bench.store->status(), QStringLiteral("Signed in"));
    EXPECT_EQ(bench.statuses.first(), QStringLiteral("Opening Google..."));
    EXPECT_EQ(signingIn.count(), 2);
    ASSERT_TRUE(bench.store->user());
    const AuthUser user = *bench.store->user();
    EXPECT_EQ(user.uid, QStringLiteral("standin-user-1"));
    EXPECT_EQ(user.email, QStringLiteral("alex@example.com"));
    EXPECT_EQ(user.displayName, QStringLiteral("Alex Standin"));
    EXPECT_EQ(user.photoURL, QString::fromStdString(bench.standin.baseUrl() + "/photo.svg"));
    EXPECT_TRUE(bench.store->needsOnboarding());

    // The authorization address: the six items in order, then the state.
    const auto query = bench.standin.lastAuthorizationQuery();
    // The keys are collected in order, so the vector comparison checks their order as well as
    // their presence.
    std::vector<std::string> keys;
    for (const auto &item : query)
        keys.push_back(item.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"client_id", "redirect_uri", "response_type", "scope",
                                              "code_challenge", "code_challenge_method", "state"}));
    EXPECT_EQ(query[1].second.rfind("http://127.0.0.1:", 0), 0u);
    // query[6] is the state, the seventh key above, and its length must be exactly 43.
    EXPECT_EQ(query[6].second.size(), 43u);
    // The browser reached the callback once and got 200, and the page it received carries the
    // listener's reply text.
    EXPECT_EQ(bench.browser.callbackStatuses, std::vector<int>{200});
    EXPECT_TRUE(bench.browser.lastPage.contains(LoopbackRedirectListener::replyPageText()));

    // The saved session, and the refresh token in the secret store only.
    EXPECT_EQ(bench.settings.value(QStringLiteral("auth.uid")).toString(), QStringLiteral("standin-user-1"));
    EXPECT_EQ(bench.settings.value(QStringLiteral("auth.email")).toString(),
              QStringLiteral("alex@example.com"));
    const auto issued = bench.standin.issuedRefreshTokens();
    ASSERT_EQ(issued.size(), 1u);
    // The refresh token is stored under refreshTokenKey in the secret store. The loop below checks
    // that no settings value equals it.
    EXPECT_EQ(bench.secrets.entries[AuthStore::refreshTokenKey()], QByteArray::fromStdString(issued[0]));
    for (const QString &key : bench.settings.allKeys())
        EXPECT_NE(bench.settings.value(key).toString(), QString::fromStdString(issued[0]));
    // The expiry is computed from bench.clock rather than the wall clock, so it equals clock plus
    // 3600 s exactly.
    EXPECT_EQ(bench.store->cachedIDTokenExpiry(), bench.clock.addSecs(3600));

    // The exchange carried no client secret, since none is configured.
    EXPECT_EQ(bench.standin.lastTokenBody().find("client_secret"), std::string::npos);
    // No status line may leak the API key or any address.
    for (const QString &status : bench.statuses) {
        EXPECT_FALSE(status.contains(QStringLiteral("standin-api-key")));
        EXPECT_FALSE(status.contains(QStringLiteral("http")));
    }
}

TEST(SignInFlow, sendsTheClientSecretWhenOneIsConfigured)
{
    // A second server is started with a client secret. The bench's own server is stopped, and the
    // identity is pointed at the new server through configure.
    standin::Settings settings;
    settings.clientSecret = "desktop-secret";
    test::TestHome home;
    FlowBench bench;
    bench.standin.stop();
    IdentityStandin standin(settings);
    standin.start();
    // Takes the new server's endpoints, then adds the matching secret, so the token body must
    // carry it.
    IdentityOptions options = optionsOf(standin);
    options.clientSecret = QStringLiteral("desktop-secret");
    bench.identity.configure(options);
    bench.signIn();
    EXPECT_EQ(bench.store->status(), QStringLiteral("Signed in"));
    // The secret travels in the form-encoded token body as client_secret=desktop-secret.
    EXPECT_NE(standin.lastTokenBody().find("client_secret=desktop-secret"), std::string::npos);
}

TEST(SignInFlow, missingConfigurationIsReportedBeforeAnythingStarts)
{
    struct Row {
        const char *name;
        bool configured;
        const char *clientId;
        const char *apiKey;
        const char *status;
    };
    // The client ID is checked before the API key, so when both are missing only CLIENT_ID is
    // reported.
    const Row rows[] = {{"no configuration", false, "", "", "Missing CLIENT_ID in Firebase"},
                        {"neither key", true, "", "", "Missing CLIENT_ID in Firebase"},
                        {"no API key", true, "client", "", "Missing API_KEY in Firebase"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FlowBench bench;
        // Assigning an empty IdentityConfig means no configuration at all, unlike calling
        // configure with blank fields.
        IdentityConfig empty;
        IdentityOptions options = optionsOf(bench.standin);
        options.clientId = QString::fromUtf8(row.clientId);
        options.apiKey = QString::fromUtf8(row.apiKey);
        if (row.configured)
            bench.identity.configure(options);
        else
            bench.identity = empty;
        QSignalSpy signingIn(bench.store.get(), &AuthStore::isSigningInChanged);
        bench.store->signIn();
        EXPECT_EQ(bench.store->status(), QString::fromUtf8(row.status));
        // No isSigningInChanged and no opened browser means the check fails before any attempt
        // starts.
        EXPECT_EQ(signingIn.count(), 0);
        EXPECT_TRUE(bench.browser.opened.empty());
    }
}

TEST(SignInFlow, needsAWindowToSignInFrom)
{
    FlowBench bench;
    // With the bench's window hidden there is no active window, so signIn refuses at once without
    // starting.
    bench.window.hide();
    bench.store->signIn();
    EXPECT_EQ(bench.store->status(), QStringLiteral("No active window to sign in"));
    EXPECT_FALSE(bench.store->isSigningIn());
}

TEST(SignInFlow, eachFailureEndsWithItsStatusLineAndWritesNothing)
{
    struct Row {
        const char *name;
        std::function<void(FlowBench &)> arrange;
        QString status;
    };
    // scripted builds an arrange step that scripts one endpoint. failing builds a script that
    // answers with the given HTTP status and raw body.
    auto scripted = [](Endpoint endpoint, Script script) {
        return [endpoint, script](FlowBench &bench) { bench.standin.script(endpoint, script); };
    };
    auto failing = [](int status, std::string body) {
        Script script;
        script.status = status;
        script.body = std::move(body);
        return script;
    };
    // omit drops the named field from an otherwise normal answer, which gives the missing-field
    // errors below.
    Script noAccessToken;
    noAccessToken.omit = {"access_token"};
    Script noLocalId;
    noLocalId.omit = {"localId"};
    // Answers far later than the network timeout of its row: a busy machine never sees the answer first.
    Script slowToken;
    slowToken.delay = std::chrono::milliseconds(5000);

    // Each status starts with a category and number: Sign-in error 3 for the callback, 0 for the
    // token exchange and 1 for the identity service, then Unreadable answer error 1, Network
    // errors 5 and 1, and Browser sign-in error 2. A raw-byte body reads as No details, an empty
    // body leaves nothing after the colon, and only EMAIL_EXISTS is reworded.
    const Row rows[] = {
        {"callback without code",
         [](FlowBench &b) {
             // The callback keeps the real state but carries error=access_denied instead of a
             // code. The state check passes, and the missing code is what gets reported.
             b.browser.callbacks = [](const QUrl &r) {
                 return QList<QUrl>{withQuery(r, QStringLiteral("error=access_denied&state=") +
                                                     itemOf(r, QStringLiteral("state")))};
             };
         },
         QStringLiteral("Sign-in error 3: Google returned no authorization code")},
        {"empty first code",
         [](FlowBench &b) {
             // The query has two code items and the first is empty. Only the first is used, so the
             // real code after it does not count.
             b.browser.callbacks = [](const QUrl &r) {
                 return QList<QUrl>{
                     withQuery(r, QStringLiteral("code=&code=") + itemOf(r, QStringLiteral("code")) +
                                      QStringLiteral("&state=") + itemOf(r, QStringLiteral("state")))};
             };
         },
         QStringLiteral("Sign-in error 3: Google returned no authorization code")},
        {"token endpoint refuses with JSON",
         scripted(Endpoint::Token, failing(400, R"({"error":"invalid_grant"})")),
         QStringLiteral(
             R"(Sign-in error 0: Google rejected the session exchange: {"error":"invalid_grant"})")},
        {"token endpoint refuses with text", scripted(Endpoint::Token, failing(502, "Bad gateway")),
         QStringLiteral("Sign-in error 0: Google rejected the session exchange: Bad gateway")},
        {"token endpoint refuses with bytes", scripted(Endpoint::Token, failing(400, "\xff\xfe\xfd")),
         QStringLiteral("Sign-in error 0: Google rejected the session exchange: No details")},
        {"token endpoint refuses with nothing", scripted(Endpoint::Token, failing(400, "")),
         QStringLiteral("Sign-in error 0: Google rejected the session exchange: ")},
        {"token answer without access token", scripted(Endpoint::Token, noAccessToken),
         QStringLiteral("Unreadable answer error 1: access_token: missing")},
        {"token answer not JSON", scripted(Endpoint::Token, failing(200, "<html>")),
         QStringLiteral("Unreadable answer error 1: the answer is not JSON")},
        {"identity service refuses with a known code",
         scripted(Endpoint::SignIn, failing(400, R"({"error":{"code":400,"message":"EMAIL_EXISTS"}})")),
         QStringLiteral("Sign-in error 1: Firebase rejected the login: That email already has an account. "
                        "Use Sign in.")},
        {"identity service refuses with another message",
         scripted(Endpoint::SignIn, failing(400, R"({"error":{"message":"USER_DISABLED"}})")),
         QStringLiteral("Sign-in error 1: Firebase rejected the login: USER_DISABLED")},
        {"identity service refuses with text", scripted(Endpoint::SignIn, failing(503, "overloaded")),
         QStringLiteral("Sign-in error 1: Firebase rejected the login: overloaded")},
        {"identity service refuses with bytes", scripted(Endpoint::SignIn, failing(400, "\xc3\x28")),
         QStringLiteral("Sign-in error 1: Firebase rejected the login: No details")},
        {"identity service refuses with nothing", scripted(Endpoint::SignIn, failing(400, "")),
         QStringLiteral("Sign-in error 1: Firebase rejected the login: ")},
        {"identity answer without user id", scripted(Endpoint::SignIn, noLocalId),
         QStringLiteral("Unreadable answer error 1: localId: missing")},
        {"the network times out",
         [slowToken](FlowBench &b) {
             // The token answer is held for 5000 ms while the store's network timeout drops to 200
             // ms, so the timeout always comes first.
             b.standin.script(Endpoint::Token, slowToken);
             b.store->setNetworkTimeout(200);
         },
         QStringLiteral("Network error 5: The request timed out.")},
        {"nothing listens at the token endpoint",
         [](FlowBench &b) {
             // Listening on a free local port and then closing it gives a port nothing listens on,
             // so the token request is refused.
             QTcpServer closed;
             closed.listen(QHostAddress::LocalHost);
             const quint16 port = closed.serverPort();
             closed.close();
             IdentityOptions options = *b.identity.options();
             options.tokenEndpoint = QUrl(QStringLiteral("http://127.0.0.1:%1/token").arg(port));
             b.identity.configure(options);
         },
         QStringLiteral("Network error 1: The server refused the connection.")},
        {"the browser is left open",
         [](FlowBench &b) {
             // holds keeps the browser from calling back, so the 100 ms browser timeout runs out.
             b.browser.holds = true;
             b.store->setBrowserTimeout(100);
         },
         QStringLiteral("Browser sign-in error 2: The sign-in timed out.")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FlowBench bench;
        // Each row gets a fresh bench, so one row's scripts and timeouts never carry over into the
        // next.
        row.arrange(bench);
        bench.signIn();
        EXPECT_EQ(bench.store->status(), row.status);
        // Every failure must also end the attempt, giving the sign-in button back.
        EXPECT_FALSE(bench.store->isSigningIn());
        EXPECT_TRUE(bench.wroteNothing());
        for (const QString &status : bench.statuses) {
            EXPECT_FALSE(status.contains(QStringLiteral("standin-api-key")));
            // No status may reveal the API key or the loopback address.
            EXPECT_FALSE(status.contains(QStringLiteral("127.0.0.1")));
        }
    }
}

TEST(SignInFlow, whenNoBrowserComesUpTheAddressIsOfferedAndOpeningItElsewhereSignsIn)
{
    // Each row keeps a browser from coming up in a different way. In the first the desktop reports
    // that it opened nothing. In the second the browser command names a program that does not
    // exist.
    const struct {
        const char *name;
        std::function<void(FlowBench &)> arrange;
    } rows[] = {
        {"the desktop opens nothing", [](FlowBench &b) { b.browser.opens = false; }},
        {"the browser command cannot start",
         [](FlowBench &b) { b.store->setBrowserCommand({QStringLiteral("/nonexistent/browser")}); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        FlowBench bench;
        bench.browser.holds = true;
        row.arrange(bench);
        bench.store->signIn();
        // The address is published asynchronously, so the test waits for it, and the attempt stays
        // open meanwhile.
        ASSERT_TRUE(test::waitUntil([&] { return !bench.store->signInAddress().isEmpty(); }));
        EXPECT_TRUE(bench.store->isSigningIn());
        EXPECT_EQ(bench.store->status(), QStringLiteral("No browser could be opened. Open the sign-in link "
                                                        "below in a browser on this computer."));
        const QUrl address(bench.store->signInAddress());
        // The offered address is the real authorization address, carrying the configured client
        // ID.
        EXPECT_EQ(itemOf(address, QStringLiteral("client_id")),
                  QStringLiteral("standin-client.apps.example"));
        // copySignInAddress puts that same address on the application's clipboard.
        bench.store->copySignInAddress();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), bench.store->signInAddress());

        // The user pastes it into a browser of their own.
        bench.browser.browse(address);
        ASSERT_TRUE(test::waitUntil([&] { return !bench.store->isSigningIn(); }));
        EXPECT_EQ(bench.store->status(), QStringLiteral("Signed in"));
        // Finishing the attempt clears the offered address.
        EXPECT_TRUE(bench.store->signInAddress().isEmpty());
    }
}

namespace {

// Passes every request on to the real desktop and keeps the verdicts that come back.
class VerdictLog final : public DesktopServices {
public:
    // Wraps another DesktopServices but forwards only the two open calls. revealItem does nothing,
    // and chooseFolder answers at once with an empty path.
    explicit VerdictLog(DesktopServices &inner) : m_inner(inner) {}

    bool openUrl(const QUrl &url, Outcome outcome) override
    {
        return m_inner.openUrl(url, keep(std::move(outcome)));
    }
    bool openWith(const QStringList &command, const QUrl &url, Outcome outcome) override
    {
        return m_inner.openWith(command, url, keep(std::move(outcome)));
    }
    void revealItem(const QString &, Outcome) override {}
    void chooseFolder(FileKind, const QString &, const QString &,
                      std::function<void(const QString &)> done) override
    {
        done(QString());
    }

    std::vector<bool> verdicts;

private:
    // Wraps the caller's outcome so every verdict is recorded and then passed on. A null outcome
    // is only recorded.
    Outcome keep(Outcome outcome)
    {
        return [this, outcome = std::move(outcome)](bool opened) {
            verdicts.push_back(opened);
            if (outcome)
                outcome(opened);
        };
    }

    DesktopServices &m_inner;
};

} // namespace

// The desktop's opener (xdg-open) or the browser program may start and then fail, as a browser
// that refuses to run as root makes xdg-open exit 4: the card then offers the link as when no
// browser could be started at all, and the link still signs in.
TEST(SignInFlow, anOpenerThatFailsAfterStartingOffersTheAddress)
{
    using namespace std::chrono_literals;
    // With Desktop the script is installed as the desktop's opener. With Command it becomes the
    // store's browser command.
    enum class Via { Desktop, Command };
    const struct {
        const char *name;
        Via via;
        const char *script; // null: the program is missing
        bool opened;
    } rows[] = {
        {"the desktop's opener exits 0", Via::Desktop, "exit 0", true},
        {"the desktop's opener exits 4 (its browser refused to run)", Via::Desktop, "exit 4", false},
        {"the desktop's opener crashes", Via::Desktop, "kill -SEGV $$", false},
        {"the desktop's opener is missing", Via::Desktop, nullptr, false},
        {"the desktop's opener still runs once settled", Via::Desktop, "exec sleep 60", true},
        {"the browser program exits 0", Via::Command, "exit 0", true},
        {"the browser program exits 4", Via::Command, "exit 4", false},
        {"the browser program crashes", Via::Command, "kill -SEGV $$", false},
        {"the browser program is missing", Via::Command, nullptr, false},
        {"the browser program still runs once settled", Via::Command, "exec sleep 60", true},
    };
    const QString noBrowser = QStringLiteral(
        "No browser could be opened. Open the sign-in link below in a browser on this computer.");
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        // Without a script the path points at a file that is never created, which is the
        // missing-program case.
        QString program = dir.filePath(QStringLiteral("missing"));
        if (row.script) {
            program = dir.filePath(QStringLiteral("opener"));
            QFile script(program);
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            // The row's shell line becomes the script body: an exit code, a SIGSEGV the shell
            // sends itself for a crash, or exec sleep 60 to keep running.
            script.write(QByteArray("#!/bin/sh\n") + row.script + "\n");
            script.close();
            // Owner-only read, write and execute, so the script can be run directly.
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        DialogFolders folders(dir.filePath(QStringLiteral("dialogs.ini")));
        FileDialogs dialogs(folders);
        // With a browser program the desktop's own opener must not be asked at all.
        const QString unused = dir.filePath(QStringLiteral("no-desktop-opener"));
        // A Command row gets an opener path that does not exist. If the desktop were asked anyway,
        // the call would fail and log a second, false verdict.
        SystemDesktopServices desktop(dialogs, {row.via == Via::Desktop ? program : unused});
        // A program that runs on is only judged once settled; the others end long before that.
        const bool runsOn = row.script && QByteArray(row.script).startsWith("exec sleep");
        // A program that keeps running counts as opened once the settle time passes, and 300 ms
        // keeps that wait short.
        if (runsOn)
            desktop.setOpenerSettle(300ms);
        VerdictLog log(desktop);
        // The bench's store opens links through log, and so through the real desktop services.
        FlowBench bench(nullptr, &log);
        bench.browser.holds = true;
        if (row.via == Via::Command)
            bench.store->setBrowserCommand({program});

        bench.store->signIn();
        // Judged once settled, long before the minute it runs on ends.
        ASSERT_TRUE(test::waitUntil([&] { return !log.verdicts.empty(); },
                                    runsOn ? 30'000 : test::testTimeLimitMs()));
        // Exactly one verdict per attempt, matching the row. The 30 s wait for running programs
        // leaves room beyond the settle time.
        EXPECT_EQ(log.verdicts, std::vector<bool>{row.opened});
        EXPECT_TRUE(bench.store->isSigningIn());
        // Even when the opener fails, the attempt stays open with its address, so the manual link
        // below works in every row.
        EXPECT_EQ(bench.store->signInBrowserOpened(), row.opened);
        EXPECT_EQ(bench.store->status(), row.opened ? QStringLiteral("Opening Google...") : noBrowser);
        const QString address = bench.store->signInAddress();
        ASSERT_FALSE(address.isEmpty());

        // The user opens the link in a browser of their own.
        bench.browser.browse(QUrl(address));
        ASSERT_TRUE(test::waitUntil([&] { return !bench.store->isSigningIn(); }));
        EXPECT_EQ(bench.store->status(), QStringLiteral("Signed in"));
    }
}

TEST(SignInFlow, theBrowserCommandGetsTheAddressAsOneArgumentOfItsOwn)
{
    FlowBench bench;
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("browser"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Prints each argument on its own line into a .part file and then renames it to .args, so the
    // test never reads a half-written file.
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >\"$0.part\" && mv \"$0.part\" \"$0.args\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The space in two words checks that arguments arrive unsplit. The address must follow them as
    // the last argument.
    bench.store->setBrowserCommand({program, QStringLiteral("--flag"), QStringLiteral("two words")});

    bench.store->signIn();
    QFile arguments(program + QStringLiteral(".args"));
    ASSERT_TRUE(test::waitUntil([&] { return arguments.exists(); }));
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    const QStringList given =
        QString::fromUtf8(arguments.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(given.size(), 3) << given.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(given[0], QStringLiteral("--flag"));
    EXPECT_EQ(given[1], QStringLiteral("two words"));
    EXPECT_EQ(given[2], bench.store->signInAddress());
    // The & shows that the address arrived whole, including the query items after its first one.
    EXPECT_TRUE(given[2].contains(QLatin1Char('&')));
    EXPECT_TRUE(bench.browser.opened.empty()) << "the desktop's browser is not asked";
    EXPECT_EQ(bench.store->status(), QStringLiteral("Opening Google..."));

    bench.browser.browse(QUrl(given[2]));
    ASSERT_TRUE(test::waitUntil([&] { return !bench.store->isSigningIn(); }));
    EXPECT_EQ(bench.store->status(), QStringLiteral("Signed in"));
}

TEST(SignInFlow, onlyTheCallbackWithTheRightStateEndsTheWait)
{
    FlowBench bench;
    // Four callbacks arrive in order: the right code with a wrong state, the code with no state,
    // an unknown path, and then the real redirect. Only the last may end the wait.
    bench.browser.callbacks = [](const QUrl &redirect) {
        QUrl wrongState = redirect;
        wrongState.setQuery(QStringLiteral("code=") + itemOf(redirect, QStringLiteral("code")) +
                            QStringLiteral("&state=forged"));
        QUrl noState =
            withQuery(redirect, QStringLiteral("code=") + itemOf(redirect, QStringLiteral("code")));
        QUrl otherPath = redirect;
        otherPath.setPath(QStringLiteral("/favicon.ico"));
        return QList<QUrl>{wrongState, noState, otherPath, redirect};
    };
    bench.signIn();
    // A missing or wrong state gets 400, an unknown path gets 404, and the real redirect gets 200.
    EXPECT_EQ(bench.browser.callbackStatuses, (std::vector<int>{400, 400, 404, 200}));
    EXPECT_EQ(bench.store->status(), QStringLiteral("Signed in"));
}

TEST(SignInFlow, theFirstCodeOfTheCallbackIsExchanged)
{
    // Runs once with the real code first and once with it second. Only the first code is
    // exchanged, so a wrong first code fails at the token exchange with Sign-in error 0.
    for (const bool realFirst : {true, false}) {
        SCOPED_TRACE(realFirst ? "real code first" : "forged code first");
        FlowBench bench;
        bench.browser.callbacks = [realFirst](const QUrl &redirect) {
            const QString real = itemOf(redirect, QStringLiteral("code"));
            const QString codes = realFirst ? QStringLiteral("code=%1&code=other").arg(real)
                                            : QStringLiteral("code=other&code=%1").arg(real);
            return QList<QUrl>{withQuery(redirect, codes + QStringLiteral("&state=") +
                                                       itemOf(redirect, QStringLiteral("state")))};
        };
        bench.signIn();
        EXPECT_EQ(bench.store->user().has_value(), realFirst);
        if (!realFirst) {
            EXPECT_TRUE(bench.store->status().startsWith(QStringLiteral("Sign-in error 0: ")));
        }
    }
}

TEST(SignInFlow, overlongCallbacksAreDropped)
{
    FlowBench bench;
    bench.browser.callbacks = [](const QUrl &redirect) {
        QUrl huge = redirect;
        // A 9000-character pad makes the first request overlong. It is dropped with no answer,
        // recorded as status 0, and the normal redirect after it still signs in.
        huge.setQuery(redirect.query() + QStringLiteral("&pad=") + QString(9000, QLatin1Char('x')));
        return QList<QUrl>{huge, redirect};
    };
    bench.signIn();
    EXPECT_EQ(bench.browser.callbackStatuses.front(), 0) << "no answer to an overlong request";
    EXPECT_EQ(bench.store->status(), QStringLiteral("Signed in"));
}

TEST(SignInFlow, cancelGivesTheButtonBack)
{
    FlowBench bench;
    bench.browser.holds = true;
    bench.store->signIn();
    // The browser being asked to open shows the attempt is under way before it is cancelled.
    ASSERT_TRUE(test::waitUntil([&] { return !bench.browser.opened.empty(); }));
    EXPECT_TRUE(bench.store->isSigningIn());
    EXPECT_FALSE(bench.store->signInAddress().isEmpty());
    bench.store->cancelSignIn();
    // Cancelling ends the attempt at once, clears the address and sets the cancelled status.
    EXPECT_FALSE(bench.store->isSigningIn());
    EXPECT_TRUE(bench.store->signInAddress().isEmpty());
    EXPECT_EQ(bench.store->status(), QStringLiteral("Browser sign-in error 1: The sign-in was cancelled."));

    // The browser finishing afterwards finds nobody listening, and nothing changes.
    bench.browser.browse(bench.browser.opened.front());
    ASSERT_TRUE(test::waitUntil([&] { return bench.browser.done; }));
    // Anything but a lone 200, including no answer at all, shows the listener is gone.
    EXPECT_NE(bench.browser.callbackStatuses, std::vector<int>{200});
    EXPECT_TRUE(bench.wroteNothing());
    EXPECT_EQ(bench.store->status(), QStringLiteral("Browser sign-in error 1: The sign-in was cancelled."));

    // And the next attempt works.
    bench.browser.holds = false;
    // A later attempt still signs in, so the cancel left nothing that blocks the next one.
    bench.signIn();
    EXPECT_EQ(bench.store->status(), QStringLiteral("Signed in"));
}

TEST(SignInFlow, signingOutDuringAnAttemptLeavesTheUserSignedOut)
{
    // Signs out once while the browser is held and once while a delayed identity answer is still
    // pending.
    for (const bool duringNetwork : {false, true}) {
        SCOPED_TRACE(duringNetwork ? "while the identity service answers" : "while the browser is open");
        FlowBench bench;
        Script slow;
        // The 400 ms delay keeps the SignIn request pending long enough to sign out before it
        // answers.
        slow.delay = std::chrono::milliseconds(400);
        if (duringNetwork)
            bench.standin.script(Endpoint::SignIn, slow);
        else
            bench.browser.holds = true;
        bench.store->signIn();
        if (duringNetwork)
            ASSERT_TRUE(test::waitUntil([&] { return bench.standin.requestCount(Endpoint::SignIn) == 1; }));
        else
            ASSERT_TRUE(test::waitUntil([&] { return !bench.browser.opened.empty(); }));
        bench.store->signOut();
        EXPECT_FALSE(bench.store->isSigningIn());
        EXPECT_EQ(bench.store->status(), QString());

        // Let the abandoned attempt's last step happen: the late answer, or the browser's callback.
        if (duringNetwork) {
            // answeredCount reaching 1 means the delayed answer has gone back to the abandoned
            // attempt.
            ASSERT_TRUE(test::waitUntil([&] { return bench.standin.answeredCount(Endpoint::SignIn) == 1; }));
        } else {
            bench.browser.browse(bench.browser.opened.front());
            ASSERT_TRUE(test::waitUntil([&] { return bench.browser.done; }));
        }
        // Runs any queued handlers of the abandoned attempt before checking that it wrote nothing.
        QCoreApplication::processEvents();
        EXPECT_TRUE(bench.wroteNothing());
        EXPECT_EQ(bench.store->status(), QString());
    }
}

TEST(SignInFlow, keepsAnIdTokenUntilAMinuteBeforeItExpires)
{
    FlowBench bench;
    bench.signIn();
    const QString first = *bench.store->cachedIDToken();
    const QDateTime expiry = *bench.store->cachedIDTokenExpiry();

    // 61 s before expiry is still outside the 60 s margin, so the cached token comes back with no
    // refresh request.
    bench.clock = expiry.addSecs(-61);
    EXPECT_EQ(test::awaitTask(bench.store->validIDToken()), first);
    EXPECT_EQ(bench.standin.requestCount(Endpoint::Refresh), 0);

    // At exactly 60 s before expiry the token counts as stale. The result is one refresh, a new
    // token, and a new expiry of clock plus 3600 s.
    bench.clock = expiry.addSecs(-60);
    const QString second = test::awaitTask(bench.store->validIDToken());
    EXPECT_EQ(bench.standin.requestCount(Endpoint::Refresh), 1);
    EXPECT_NE(second, first);
    EXPECT_EQ(*bench.store->cachedIDToken(), second);
    EXPECT_EQ(*bench.store->cachedIDTokenExpiry(), bench.clock.addSecs(3600));

    // After sign-out, validIDToken throws SignInRequiredError without calling the refresh
    // endpoint, so the count stays at 1.
    bench.store->signOut();
    EXPECT_THROW(test::awaitTask(bench.store->validIDToken()), SignInRequiredError);
    EXPECT_EQ(bench.standin.requestCount(Endpoint::Refresh), 1);
}

TEST(SignInFlow, takesTheExpiryFromTheLifetimeElseFromTheToken)
{
    struct Row {
        const char *name;
        std::optional<std::string> expiresIn; // none: left out
        std::optional<nlohmann::json> exp;    // none: the stand-in's own
        bool refreshesAtOnce;
    };
    // An expiresIn as sent wins, and without it the token's exp is used. An expiresIn with a
    // leading blank is not taken, so exp is used instead. With neither, no expiry is cached and
    // the first validIDToken refreshes at once.
    const Row rows[] = {
        {"lifetime", std::string("3600"), nlohmann::json(nullptr), false},
        {"token exp", std::nullopt, nlohmann::json(4102444800), false},
        {"lifetime with a blank uses the token", std::string(" 3600"), nlohmann::json(4102444800), false},
        {"neither", std::nullopt, nlohmann::json(nullptr), true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FlowBench bench;
        Script script;
        if (row.expiresIn)
            script.expiresIn = row.expiresIn;
        else
            script.omit = {"expiresIn"};
        script.exp = row.exp;
        bench.standin.script(Endpoint::SignIn, script);
        bench.signIn();
        ASSERT_EQ(bench.store->status(), QStringLiteral("Signed in"));
        // The lifetime row is picked by name. The other rows expect either the exp value as UTC or
        // no expiry at all.
        if (row.name == std::string("lifetime"))
            EXPECT_EQ(bench.store->cachedIDTokenExpiry(), bench.clock.addSecs(3600));
        else if (row.exp && !row.exp->is_null())
            EXPECT_EQ(bench.store->cachedIDTokenExpiry(), QDateTime::fromSecsSinceEpoch(4102444800, Qt::UTC));
        else
            EXPECT_FALSE(bench.store->cachedIDTokenExpiry());
        // The scripts are cleared so the refresh below gets a normal answer.
        bench.standin.clearScripts();
        // A single validIDToken call refreshes only when no expiry is known, which is the neither
        // row.
        test::awaitTask(bench.store->validIDToken());
        EXPECT_EQ(bench.standin.requestCount(Endpoint::Refresh), row.refreshesAtOnce ? 1 : 0);
    }
}

TEST(SignInFlow, aTokenThatCannotBeKeptLeavesTheUserSignedInForThisRun)
{
    FlowBench bench;
    // unreachableReason makes the secret store fail with this text. The session still counts for
    // this run, and the reason is appended to the status.
    bench.secrets.unreachableReason = QStringLiteral("The keyring is locked.");
    bench.signIn();
    EXPECT_TRUE(bench.store->user());
    EXPECT_EQ(bench.store->status(),
              QStringLiteral("Signed in. Could not keep the session: The keyring is locked."));
}
