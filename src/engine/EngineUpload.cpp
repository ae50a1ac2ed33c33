#include "engine/EngineUpload.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpSocket>

#include <optional>

namespace brisola {

namespace {
constexpr qint64 kChunk = 1 << 20;     // read from the body at a time
constexpr qint64 kHighWater = 4 << 20; // queued in the socket at most
// An engine answers with a few paths, a section list or a short sentence; anything beyond this is
// not an answer, and holding it all would only exhaust memory.
constexpr qint64 kMaxReply = 16 << 20;

QByteArray headerValue(const QList<QByteArray> &lines, const QByteArray &name)
{
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// The body of a chunked reply once it is complete; nothing while more is to come or when the
// framing is broken (broken is reported through ok).
std::optional<QByteArray> dechunk(const QByteArray &data, bool &ok)
{
    ok = true;
    QByteArray out;
    qsizetype at = 0;
    for (;;) { // every round consumes one chunk of the data or returns
        const qsizetype lineEnd = data.indexOf("\r\n", at);
        if (lineEnd < 0)
            return std::nullopt;
        QByteArray sizeText = data.mid(at, lineEnd - at);
        if (const qsizetype semicolon = sizeText.indexOf(';'); semicolon >= 0)
            sizeText.truncate(semicolon);
        bool parsed = false;
        const qint64 size = sizeText.trimmed().toLongLong(&parsed, 16);
        if (!parsed || size < 0) {
            ok = false;
            return std::nullopt;
        }
        at = lineEnd + 2;
        if (size == 0)
            return out; // trailers, if any, are not needed
        if (size > kMaxReply) {
            ok = false;
            return std::nullopt;
        }
        if (size > data.size() - at - 2)
            return std::nullopt;
        if (data.at(at + size) != '\r' || data.at(at + size + 1) != '\n') {
            ok = false;
            return std::nullopt;
        }
        out.append(data.constData() + at, size);
        at += size + 2;
    }
}
} // namespace

EngineUpload::EngineUpload(quint16 port, QByteArray requestHead, std::unique_ptr<QIODevice> body,
                           int inactivityTimeoutMs, int totalTimeoutMs, QObject *parent)
    : QObject(parent), m_port(port), m_head(std::move(requestHead)), m_body(std::move(body)),
      m_socket(new QTcpSocket(this))
{
    // Straight to the loopback engine: the token and the audio never go through a proxy.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    m_inactivity.setSingleShot(true);
    m_inactivity.setInterval(inactivityTimeoutMs);
    m_total.setSingleShot(true);
    m_total.setInterval(totalTimeoutMs);
    connect(&m_inactivity, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("the engine did not answer in time")); });
    connect(&m_total, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("the engine did not finish in time")); });
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        m_socket->write(m_head);
        pump();
    });
    connect(m_socket, &QTcpSocket::bytesWritten, this, &EngineUpload::onBytesWritten);
    connect(m_socket, &QTcpSocket::readyRead, this, &EngineUpload::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &EngineUpload::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            return; // a reply read to the end of the connection is complete then
        fail(m_socket->errorString(), error == QAbstractSocket::ConnectionRefusedError);
    });
}

EngineUpload::~EngineUpload() = default;

void EngineUpload::start()
{
    m_inactivity.start();
    m_total.start();
    m_socket->connectToHost(QHostAddress::LocalHost, m_port);
}

void EngineUpload::pump()
{
    if (m_chunk.isEmpty())
        m_chunk.resize(kChunk);
    while (!m_bodyQueued && !m_finished && m_socket->bytesToWrite() < kHighWater) {
        const qint64 n = m_body->read(m_chunk.data(), kChunk);
        if (n < 0 || (n == 0 && !m_body->atEnd())) {
            m_outcome.bodyUnreadable = true;
            fail(m_body->errorString());
            return;
        }
        if (n == 0) {
            m_bodyQueued = true;
            break;
        }
        m_socket->write(m_chunk.constData(), n);
    }
}

void EngineUpload::onBytesWritten(qint64 bytes)
{
    m_inactivity.start();
    m_written += bytes;
    const qint64 sent = std::max<qint64>(0, m_written - m_head.size());
    emit uploadProgress(sent, m_body->size());
    pump();
}

void EngineUpload::onReadyRead()
{
    m_inactivity.start();
    m_reply += m_socket->readAll();
    if (parseReply(false))
        finish();
    else if (m_reply.size() > kMaxReply)
        fail(QStringLiteral("the engine's reply is too large"));
}

void EngineUpload::onDisconnected()
{
    if (m_finished)
        return;
    m_reply += m_socket->readAll();
    if (parseReply(true))
        finish();
    else if (!m_finished)
        fail(QStringLiteral("the engine closed the connection before it answered"));
}

// Whether m_reply holds a complete reply; fills the outcome when it does.
bool EngineUpload::parseReply(bool closed)
{
    for (int interim = 0; interim < 8; ++interim) { // skips "100 Continue" and the like
        const qsizetype headEnd = m_reply.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return false;
        const QList<QByteArray> lines = m_reply.left(headEnd).split('\n');
        const QList<QByteArray> statusParts = lines.value(0).trimmed().split(' ');
        bool ok = false;
        const int status = statusParts.value(1).toInt(&ok);
        if (!statusParts.value(0).startsWith("HTTP/1.") || !ok) {
            fail(QStringLiteral("the engine's reply is not HTTP"));
            return false;
        }
        if (status >= 100 && status < 200) {
            m_reply.remove(0, headEnd + 4);
            continue;
        }
        const QByteArray content = m_reply.mid(headEnd + 4);
        std::optional<QByteArray> body;
        if (status == 204 || status == 304) {
            body = QByteArray(); // never has a body, whatever the headers say
        } else if (headerValue(lines, "Transfer-Encoding").toLower().contains("chunked")) {
            bool wellFormed = true;
            body = dechunk(content, wellFormed);
            if (!wellFormed) {
                fail(QStringLiteral("the engine's reply is not well formed"));
                return false;
            }
        } else if (const QByteArray length = headerValue(lines, "Content-Length"); !length.isEmpty()) {
            const qint64 expected = length.toLongLong(&ok);
            if (!ok || expected < 0) {
                fail(QStringLiteral("the engine's reply is not well formed"));
                return false;
            }
            if (expected > kMaxReply) {
                fail(QStringLiteral("the engine's reply is too large"));
                return false;
            }
            if (content.size() >= expected)
                body = content.left(expected);
        } else if (closed) {
            body = content; // the reply runs to the end of the connection
        }
        if (!body)
            return false;
        m_outcome.httpReply = true;
        m_outcome.status = status;
        m_outcome.body = *body;
        return true;
    }
    return false;
}

void EngineUpload::fail(const QString &text, bool refused)
{
    if (m_finished)
        return;
    m_outcome.connectionRefused = refused;
    m_outcome.errorText = text;
    finish();
}

void EngineUpload::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_inactivity.stop();
    m_total.stop();
    m_socket->disconnect(this);
    m_socket->abort();
    emit finished();
}

} // namespace brisola
