#pragma once

#include "account/AuthStore.h"
#include "platform/SecretStore.h"

#include "RecordingDesktopServices.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <httplib.h>

#include <memory>
#include <thread>

namespace brisola::test {

// A real sign-in store for the account screens' tests and previews: private preferences, an
// in-memory secret store, a recording desktop and, on request, a picture server on 127.0.0.1.
class AccountBench : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brisola::AuthStore *store READ store CONSTANT)
    Q_PROPERTY(QObject *desktop READ desktop CONSTANT)
    Q_PROPERTY(QStringList openedUrls READ openedUrls)

public:
    explicit AccountBench(QObject *parent = nullptr)
        : QObject(parent), m_settings(m_dir.filePath(QStringLiteral("account.conf")), QSettings::IniFormat),
          m_store(m_settings, m_secrets, m_identity, m_network, m_desktop)
    {}
    ~AccountBench() override
    {
        if (m_server) {
            m_server->stop();
            m_serverThread.join();
        }
    }

    AuthStore *store() { return &m_store; }
    QObject *desktop() { return &m_desktop; }
    QStringList openedUrls() const
    {
        QStringList urls;
        for (const QUrl &url : m_desktop.openedUrls)
            urls.append(QString::fromLatin1(url.toEncoded()));
        return urls;
    }
    Q_INVOKABLE void setBrowserOpens(bool opens) { m_desktop.openSucceeds = opens; }
    // The desktop's verdict waits for answerOpeners, as a real opener's exit does.
    Q_INVOKABLE void setOpenersAnswerLater(bool later) { m_desktop.answersLater = later; }
    Q_INVOKABLE void answerOpeners(bool opened) { m_desktop.answerPending(opened); }

    // Signs `uid` in the way a launch restores a saved sign-in; null fields are left out. The
    // store publishes the user a moment later.
    Q_INVOKABLE void signIn(const QString &uid, const QVariant &email, const QVariant &displayName,
                            const QVariant &photoURL)
    {
        const auto keep = [this](const char *key, const QVariant &value) {
            if (value.isNull() || !value.isValid())
                m_settings.remove(QString::fromLatin1(key));
            else
                m_settings.setValue(QString::fromLatin1(key), value.toString());
        };
        m_settings.setValue(QStringLiteral("auth.uid"), uid);
        keep("auth.email", email);
        keep("auth.displayName", displayName);
        keep("auth.photoURL", photoURL);
        m_secrets.entries[AuthStore::refreshTokenKey()] = "refresh";
        m_store.refresh();
    }

    // The address of a server on 127.0.0.1 that answers "/photo.png" with a small picture and
    // everything else with 404.
    Q_INVOKABLE QString pictureServer()
    {
        if (!m_server) {
            QImage image(48, 48, QImage::Format_RGB32);
            image.fill(QColor(200, 40, 60));
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            const std::string png = buffer.data().toStdString();
            m_server = std::make_unique<httplib::Server>();
            m_server->Get("/photo.png", [png](const httplib::Request &, httplib::Response &response) {
                response.set_content(png, "image/png");
            });
            // Bound and listening from here on: a request waits until the thread accepts it.
            m_port = m_server->bind_to_any_port("127.0.0.1");
            m_serverThread = std::thread([this] { m_server->listen_after_bind(); });
        }
        return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
    }

private:
    QTemporaryDir m_dir;
    QSettings m_settings;
    MemorySecretStore m_secrets;
    IdentityConfig m_identity;
    QNetworkAccessManager m_network;
    RecordingDesktopServices m_desktop;
    AuthStore m_store;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_serverThread;
    int m_port = 0;
};

} // namespace brisola::test
