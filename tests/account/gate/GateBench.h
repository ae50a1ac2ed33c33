#pragma once

#include "account/AuthStore.h"
#include "platform/SecretStore.h"

#include "RecordingDesktopServices.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QtQml/qqmlregistration.h>

namespace brisola::test {

// A real sign-in store for the gate's tests and previews: private preferences, an in-memory
// secret store and a browser that opens but never calls back, so a sign-in waits until cancelled.
class GateBench : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brisola::AuthStore *store READ store CONSTANT)
    Q_PROPERTY(int browserOpens READ browserOpens)
    Q_PROPERTY(QString lastOpened READ lastOpened)

public:
    explicit GateBench(QObject *parent = nullptr)
        : QObject(parent), m_settings(m_dir.filePath(QStringLiteral("gate.conf")), QSettings::IniFormat),
          m_store(m_settings, m_secrets, m_identity, m_network, m_desktop)
    {
        m_store.setOpeningPause(0);
    }

    AuthStore *store() { return &m_store; }
    int browserOpens() const { return int(m_desktop.openedUrls.size()); }
    QString lastOpened() const
    {
        return m_desktop.openedUrls.empty() ? QString()
                                            : m_desktop.openedUrls.back().toString(QUrl::FullyEncoded);
    }
    Q_INVOKABLE QString clipboardText() const { return QGuiApplication::clipboard()->text(); }

    // Points the store at a configuration whose endpoints are never reached; `clientId` empty
    // gives a configuration that lacks it.
    Q_INVOKABLE void configure(const QString &clientId = QStringLiteral("gate-client"))
    {
        IdentityOptions options;
        options.clientId = clientId;
        options.apiKey = QStringLiteral("gate-key");
        options.authorizationEndpoint = QUrl(QStringLiteral("http://127.0.0.1:9/o/oauth2/v2/auth"));
        options.tokenEndpoint = QUrl(QStringLiteral("http://127.0.0.1:9/token"));
        options.signInEndpoint = QUrl(QStringLiteral("http://127.0.0.1:9/v1/accounts:signInWithIdp"));
        options.refreshEndpoint = QUrl(QStringLiteral("http://127.0.0.1:9/v1/token"));
        m_identity.configure(options);
        m_store.identityConfigurationChanged();
    }
    Q_INVOKABLE void unconfigure()
    {
        m_identity = IdentityConfig();
        m_store.identityConfigurationChanged();
    }
    // No configuration, because the file that is there cannot be read, for `reason`.
    Q_INVOKABLE void cannotReadConfiguration(const QString &reason)
    {
        m_identity = IdentityConfig();
        m_identity.setUnavailableReason(reason);
        m_store.identityConfigurationChanged();
    }
    Q_INVOKABLE void setBrowserOpens(bool opens) { m_desktop.openSucceeds = opens; }
    // A browser that starts and gives its verdict only when answerBrowser says it.
    Q_INVOKABLE void setBrowserAnswersLater(bool later) { m_desktop.answersLater = later; }
    Q_INVOKABLE void answerBrowser(bool opened) { m_desktop.answerPending(opened); }

private:
    QTemporaryDir m_dir;
    QSettings m_settings;
    MemorySecretStore m_secrets;
    IdentityConfig m_identity;
    QNetworkAccessManager m_network;
    RecordingDesktopServices m_desktop;
    AuthStore m_store;
};

} // namespace brisola::test
