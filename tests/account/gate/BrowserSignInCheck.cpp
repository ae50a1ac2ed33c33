// Signs in against the local identity stand-in with a real browser, to look at the whole trip.
// Usage: account_browser_check <browser program> [browser arguments...]
// The browser is started with the arguments and then the authorization address, e.g.
//   account_browser_check chromium --headless --no-sandbox --screenshot=/tmp/reply.png
#include "account/AuthStore.h"
#include "platform/DesktopServices.h"
#include "platform/SecretStore.h"

#include "IdentityStandin.h"

#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <iostream>

namespace {

// This DesktopServices implementation opens every URL by launching the given program detached,
// passing its fixed arguments followed by the fully encoded URL. It returns whether the launch
// started and ignores the Outcome callback. Revealing an item does nothing, and choosing a folder
// answers at once with an empty path.
class CommandBrowser final : public brisola::DesktopServices {
public:
    CommandBrowser(QString program, QStringList arguments)
        : m_program(std::move(program)), m_arguments(std::move(arguments))
    {}
    bool openUrl(const QUrl &url, Outcome) override
    {
        // startDetached does not wait for the browser, so the check's event loop keeps running
        // while the browser works through the sign-in.
        return QProcess::startDetached(m_program,
                                       m_arguments + QStringList{url.toString(QUrl::FullyEncoded)});
    }
    void revealItem(const QString &, Outcome) override {}
    void chooseFolder(brisola::FileKind, const QString &, const QString &,
                      std::function<void(const QString &)> done) override
    {
        // The empty path is delivered synchronously, so a caller never waits on a folder dialog.
        done(QString());
    }

private:
    QString m_program;
    QStringList m_arguments;
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // mid(1) drops the program's own name; the first remaining argument is the browser program and
    // the rest are passed to it.
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty()) {
        std::cerr << "usage: account_browser_check <browser> [arguments...]" << std::endl;
        return 2;
    }
    // The standin is started first because its configuration supplies the endpoints that each
    // IdentityOptions field below is copied from, keyed by the same names.
    brisola::standin::IdentityStandin standin;
    standin.start();
    const auto config = standin.configuration();
    brisola::IdentityOptions options;
    options.clientId = QString::fromStdString(config["CLIENT_ID"].get<std::string>());
    options.apiKey = QString::fromStdString(config["API_KEY"].get<std::string>());
    options.authorizationEndpoint =
        QUrl(QString::fromStdString(config["AUTHORIZATION_ENDPOINT"].get<std::string>()));
    options.tokenEndpoint = QUrl(QString::fromStdString(config["TOKEN_ENDPOINT"].get<std::string>()));
    options.signInEndpoint = QUrl(QString::fromStdString(config["SIGN_IN_ENDPOINT"].get<std::string>()));
    options.refreshEndpoint =
        QUrl(QString::fromStdString(config["TOKEN_REFRESH_ENDPOINT"].get<std::string>()));
    brisola::IdentityConfig identity;
    identity.configure(options);

    // Preferences go to an INI file in a temporary folder, removed when the folder goes out of
    // scope, and secrets are kept in memory, so the check leaves no state behind.
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("check.conf")), QSettings::IniFormat);
    brisola::MemorySecretStore secrets;
    QNetworkAccessManager network;
    CommandBrowser browser(arguments.first(), arguments.mid(1));
    brisola::AuthStore store(settings, secrets, identity, network, browser);
    // The browser round trip, including a person or a headless browser acting on the page, gets a
    // generous limit before the store gives up.
    store.setBrowserTimeout(60000);
    QWindow window;
    window.show();

    // Every status change is echoed, so the whole trip can be followed on the console.
    QObject::connect(&store, &brisola::AuthStore::statusChanged,
                     [&] { std::cout << "status: " << store.status().toStdString() << std::endl; });
    // When signing in ends, whether by success, failure or timeout, the program waits 2000 ms and
    // then exits with 0 if the store now has a user and 1 otherwise.
    QObject::connect(&store, &brisola::AuthStore::isSigningInChanged, [&] {
        if (!store.isSigningIn())
            QTimer::singleShot(2000, &app, [&] { QCoreApplication::exit(store.user() ? 0 : 1); });
    });
    // The zero-delay timer starts signIn from inside app.exec, after both connections are in
    // place, so no status or signing-in change is missed.
    QTimer::singleShot(0, &store, [&] { store.signIn(); });
    return app.exec();
}
