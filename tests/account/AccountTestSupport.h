#pragma once

#include "account/AuthStore.h"
#include "account/IdentityConfig.h"
#include "platform/SecretStore.h"

#include "RecordingDesktopServices.h"
#include "TestHome.h"
#include "TestLoop.h"

#include <QNetworkAccessManager>
#include <QSettings>

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace brisola::test {

template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, std::optional<T> &result, std::exception_ptr &error, bool &done)
{
    try {
        result = co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}

// Runs the event loop until the task ends; gives its result or throws what it threw.
template <typename T> T awaitTask(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    const QCoro::Task<> running = settle(std::move(task), result, error, done);
    if (!waitUntil([&] { return done; }))
        throw std::runtime_error("the task did not end");
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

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
