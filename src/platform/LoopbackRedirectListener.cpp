#include "platform/LoopbackRedirectListener.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <algorithm>
#include <utility>

#include <QCoroSignal>

#include <sodium.h>
#include <sys/socket.h>

namespace brisola {

namespace {

// Constant-time comparison, so the answer time tells nothing about the expected state.
bool sameSecret(const QByteArray &a, const QByteArray &b)
{
    return !a.isEmpty() && a.size() == b.size() &&
           sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

const char *answeredProperty = "brisolaAnswered";

// Busy while a request is on its way: part of it read, or bytes waiting in the system for the
// next read (the browser's request may have arrived while other connections were being accepted).
bool isIdle(QTcpSocket *socket)
{
    if (socket->bytesAvailable() > 0 || !socket->property("request").toByteArray().isEmpty())
        return false;
    char byte = 0;
    return ::recv(int(socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

bool isOpen(const QPointer<QTcpSocket> &socket)
{
    return socket && socket->state() != QAbstractSocket::UnconnectedState;
}

void drop(QTcpSocket *socket)
{
    socket->abort();
    socket->deleteLater();
}

// HTTP forbids white space between a field's name and its colon: a server that read "Host : x" as
// no Host at all would let a second Host line pass as the only one.
bool hasSpaceBeforeColon(const QByteArray &headers)
{
    for (const QByteArray &line : headers.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && (line.at(colon - 1) == ' ' || line.at(colon - 1) == '\t'))
            return true;
    }
    return false;
}

// Whether the header lines name exactly one Host, and that it is `expected`. A page elsewhere can
// make the browser send a request here under another name (DNS rebinding); only the address the
// redirect itself names is the browser coming back.
bool isForHost(const QByteArray &headers, const QByteArray &expected)
{
    int hosts = 0;
    bool matches = false;
    for (const QByteArray &line : headers.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).compare("host", Qt::CaseInsensitive) != 0)
            continue;
        ++hosts;
        matches = line.mid(colon + 1).trimmed().compare(expected, Qt::CaseInsensitive) == 0;
    }
    return hosts == 1 && matches;
}

} // namespace

LoopbackRedirectListener::LoopbackRedirectListener(QObject *parent) : QObject(parent)
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] { finish({RedirectOutcome::Kind::TimedOut, {}}); });
}

LoopbackRedirectListener::~LoopbackRedirectListener() = default;

bool LoopbackRedirectListener::listen()
{
    if (m_server)
        return m_server->isListening();
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackRedirectListener::accept);
    return m_server->listen(QHostAddress(QHostAddress::LocalHost), 0);
}

QString LoopbackRedirectListener::redirectUri() const
{
    return QStringLiteral("http://%1/oauthredirect").arg(QString::fromLatin1(redirectAuthority()));
}

QByteArray LoopbackRedirectListener::redirectAuthority() const
{
    const quint16 port = m_server ? m_server->serverPort() : 0;
    return "127.0.0.1:" + QByteArray::number(port);
}

QCoro::Task<RedirectOutcome> LoopbackRedirectListener::waitForCallback(int timeoutMs)
{
    if (m_outcome)
        co_return *m_outcome;
    m_timeout.start(timeoutMs);
    const RedirectOutcome outcome = co_await qCoro(this, &LoopbackRedirectListener::finished);
    co_return outcome;
}

void LoopbackRedirectListener::close()
{
    finish({RedirectOutcome::Kind::Cancelled, {}});
}

int LoopbackRedirectListener::openConnections() const
{
    return int(std::count_if(m_connections.begin(), m_connections.end(), isOpen));
}

void LoopbackRedirectListener::finish(RedirectOutcome outcome)
{
    m_timeout.stop();
    if (m_server) {
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
    // Only an answer still being written is let finish.
    for (const QPointer<QTcpSocket> &socket : std::exchange(m_connections, {})) {
        if (socket && !socket->property(answeredProperty).toBool())
            drop(socket);
    }
    if (m_outcome)
        return;
    m_outcome = outcome;
    emit finished(outcome);
}

void LoopbackRedirectListener::accept()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        // Owned here, so a reply being written survives the server closing after the callback.
        socket->setParent(this);
        std::erase_if(m_connections, [](const QPointer<QTcpSocket> &open) { return !isOpen(open); });
        if (int(m_connections.size()) >= maximumConnections)
            dropOneIdleConnection();
        m_connections.emplace_back(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { handle(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Answered or not, a connection lives no longer than this.
        QTimer::singleShot(m_requestTimeoutMs, socket, [socket] { drop(socket); });
    }
}

void LoopbackRedirectListener::dropOneIdleConnection()
{
    // The oldest idle connection, else (every one is sending) the oldest of all.
    auto victim = std::find_if(m_connections.begin(), m_connections.end(),
                               [](const QPointer<QTcpSocket> &socket) { return isIdle(socket); });
    if (victim == m_connections.end())
        victim = m_connections.begin();
    drop(*victim);
    m_connections.erase(victim);
}

void LoopbackRedirectListener::handle(QTcpSocket *socket)
{
    QByteArray buffer = socket->property("request").toByteArray();
    buffer += socket->read(maximumRequestSize + 1 - buffer.size());
    if (buffer.size() > maximumRequestSize) {
        socket->abort();
        return;
    }
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        socket->setProperty("request", buffer);
        return;
    }
    socket->setProperty("request", QVariant());
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);

    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        reply(socket, 400, "Bad Request", "Bad request.");
        return;
    }
    const qsizetype lineEnd = buffer.indexOf("\r\n");
    const QByteArray headers = buffer.mid(lineEnd + 2, headerEnd - lineEnd - 2);
    if (hasSpaceBeforeColon(headers)) {
        reply(socket, 400, "Bad Request", "Bad request.");
        return;
    }
    if (!isForHost(headers, redirectAuthority())) {
        reply(socket, 400, "Bad Request", "This sign-in request is not expected.");
        return;
    }
    const QByteArray &method = requestLine[0];
    const QByteArray &target = requestLine[1];
    const QUrl callback = QUrl::fromEncoded("http://127.0.0.1" + target, QUrl::StrictMode);
    if (!target.startsWith('/') || !callback.isValid() ||
        callback.path() != QLatin1String("/oauthredirect")) {
        reply(socket, 404, "Not Found", "Not found.");
        return;
    }
    const QUrlQuery query(callback);
    const QByteArray state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toUtf8();
    if (method != "GET" || !sameSecret(state, m_state) || m_outcome) {
        reply(socket, 400, "Bad Request", "This sign-in request is not expected.");
        return;
    }
    reply(socket, 200, "OK", replyPageText());
    finish({RedirectOutcome::Kind::Received, callback});
}

void LoopbackRedirectListener::reply(QTcpSocket *socket, int status, const QByteArray &reason,
                                     const QByteArray &body)
{
    const QByteArray page = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Brisola</title></head>"
                            "<body style=\"font-family:sans-serif;margin:48px\"><p>" +
                            body + "</p></body></html>";
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    answer += "Content-Type: text/html; charset=utf-8\r\n";
    answer += "Cache-Control: no-store\r\n";
    answer += "Connection: close\r\n";
    answer += "Content-Length: " + QByteArray::number(page.size()) + "\r\n\r\n";
    answer += page;
    socket->setProperty(answeredProperty, true);
    socket->write(answer);
    socket->disconnectFromHost();
}

} // namespace brisola
