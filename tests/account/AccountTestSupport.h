#pragma once

#include "account/AuthStore.h"
#include "account/IdentityConfig.h"
#include "platform/SecretStore.h"

#include "RecordingDesktopServices.h"
#include "TestHome.h"

#include <QNetworkAccessManager>
#include <QSettings>

#include <QCoroTask>

#include <memory>

namespace brisola::test {

// A store over a temporary preferences file, an in-memory secret store and a recording desktop.
struct StoreBench {
    TestHome home;
    QSettings settings{home.configHome() + QStringLiteral("/Brisola/Brisola.conf"), QSettings::IniFormat};
    MemorySecretStore secrets;
    IdentityConfig identity;
    QNetworkAccessManager network;
    RecordingDesktopServices desktop;
    std::unique_ptr<AuthStore> store;

    AuthStore &makeStore()
    {
        store = std::make_unique<AuthStore>(settings, secrets, identity, network, desktop);
        return *store;
    }

    // A saved session of `uid` as a sign-in leaves it.
    void saveSession(const QString &uid, const QString &token = QStringLiteral("refresh-1"))
    {
        settings.setValue(QStringLiteral("auth.uid"), uid);
        settings.setValue(QStringLiteral("auth.email"), QStringLiteral("sam@example.com"));
        settings.setValue(QStringLiteral("auth.displayName"), QStringLiteral("Sam"));
        secrets.entries[AuthStore::refreshTokenKey()] = token.toUtf8();
    }

    void restore() { QCoro::waitFor(store->refreshAsync()); }
};

} // namespace brisola::test
