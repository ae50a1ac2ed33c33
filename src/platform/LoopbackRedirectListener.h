#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <QCoroTask>

#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace brisola {

// How the browser step ended.
struct RedirectOutcome {
    enum class Kind { Received, Cancelled, TimedOut };
    Kind kind = Kind::Cancelled;
    // The callback address as the browser asked for it (only when received).
    QUrl callback;
};

// The loopback end of a browser sign-in: listens on 127.0.0.1 at a port of the system's choice and
// takes one GET of /oauthredirect for the host 127.0.0.1:<port> that carries the expected state.
// Any local program (or a page the browser shows) can reach the port, so a request without that
// state or host, to another path or over 8 KB ends nothing, and idle
// connections can neither pile up nor keep the browser's own request out.
class LoopbackRedirectListener : public QObject {
    Q_OBJECT
public:
    static constexpr int maximumRequestSize = 8 * 1024;
    // Open connections held at once; a new one beyond them closes the oldest idle one.
    static constexpr int maximumConnections = 16;
    // A browser sends its request as soon as it connects; a connection that has not sent a whole
    // request by then is closed.
    static constexpr int defaultRequestTimeoutMs = 10'000;
    static QByteArray replyPageText()
    {
        return "Sign-in received. You can close this tab and return to Brisola.";
    }

    explicit LoopbackRedirectListener(QObject *parent = nullptr);
    ~LoopbackRedirectListener() override;

    // False when no port could be opened.
    bool listen();
    // "http://127.0.0.1:<port>/oauthredirect"
    QString redirectUri() const;
    void expectState(const QString &state) { m_state = state.toUtf8(); }

    // Waits for the callback, at most `timeoutMs`; resumes at once with Cancelled on close().
    QCoro::Task<RedirectOutcome> waitForCallback(int timeoutMs);
    // Stops listening and ends a wait as cancelled.
    void close();

    void setRequestTimeout(int milliseconds) { m_requestTimeoutMs = milliseconds; }
    int openConnections() const;

signals:
    void finished(brisola::RedirectOutcome outcome);

private:
    void accept();
    void dropOneIdleConnection();
    void handle(QTcpSocket *socket);
    void reply(QTcpSocket *socket, int status, const QByteArray &reason, const QByteArray &body);
    void finish(RedirectOutcome outcome);
    // "127.0.0.1:<port>": the Host a browser following the redirect sends.
    QByteArray redirectAuthority() const;

    QTcpServer *m_server = nullptr;
    QByteArray m_state;
    QTimer m_timeout;
    int m_requestTimeoutMs = defaultRequestTimeoutMs;
    // Oldest first.
    std::vector<QPointer<QTcpSocket>> m_connections;
    std::optional<RedirectOutcome> m_outcome;
};

} // namespace brisola
