/*
 * These tests exercise EngineUpload against ScriptedPeer, a local TCP server that plays the engine
 * and replies with fixed bytes. runUpload wraps a body in a QBuffer, builds a POST head with a
 * matching Content-Length, starts the upload, waits up to 15 s for isFinished() and returns its
 * outcome. The cases cover each way a reply can be framed, progress reports that count body bytes
 * only, and failures that leave httpReply false with an error text.
 */
#include "engine/EngineUpload.h"

#include "TestLoop.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTcpServer>
#include <QTcpSocket>

using namespace brisola;
using brisola::test::waitUntil;

namespace {

// A one-connection HTTP peer on 127.0.0.1 that answers with fixed bytes once the request head
// (or, when asked, the whole request) has arrived.
class ScriptedPeer {
public:
    // Listens on an ephemeral localhost port. The reply is written once, on whichever connection
    // first completes a request head (or head plus body when waitForBody is set).
    ScriptedPeer(QByteArray reply, bool waitForBody, bool closeAfterReply)
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [=, this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            // m_received and m_answered belong to the peer, not the socket, so bytes from every
            // connection pile up in one buffer and only one reply is ever sent.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [=, this] {
                m_received += socket->readAll();
                const qsizetype headEnd = m_received.indexOf("\r\n\r\n");
                // Bytes that arrive after the answer are still kept, so received() ends up holding
                // the full request.
                if (m_answered || headEnd < 0)
                    return;
                // 16 is the length of "Content-Length: ". For "Content-Length: 3\r\n" the slice
                // between the key and the next CRLF parses to 3.
                const qsizetype lengthAt = m_received.indexOf("Content-Length: ");
                const qint64 length =
                    m_received.mid(lengthAt + 16, m_received.indexOf("\r\n", lengthAt) - lengthAt - 16)
                        .toLongLong();
                // Waits for the head, its 4-byte blank line and the announced body. With the blank
                // line ending at index 96 and a body of 3, that is 100 + 3 = 103 bytes.
                if (waitForBody && m_received.size() < headEnd + 4 + length)
                    return;
                m_answered = true;
                socket->write(reply);
                // Closing marks the end of a reply that carries no length, as in the HTTP/1.0
                // case.
                if (closeAfterReply)
                    socket->disconnectFromHost();
            });
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QByteArray received() const { return m_received; }

private:
    QTcpServer m_server;
    QByteArray m_received;
    bool m_answered = false;
};

EngineUpload::Outcome runUpload(quint16 port, const QByteArray &body, std::vector<qint64> *progress = nullptr)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(body);
    buffer->open(QIODevice::ReadOnly);
    const QByteArray head = "POST /api/sections HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                            QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    EngineUpload upload(port, head, std::move(buffer), 10'000, 20'000);
    if (progress) {
        // Progress values go into a vector so tests can check the last value and the order.
        QObject::connect(&upload, &EngineUpload::uploadProgress, [progress](qint64 sent, qint64 total) {
            EXPECT_LE(sent, total);
            progress->push_back(sent);
        });
    }
    upload.start();
    // If the wait times out, the outcome is still returned after the failed expectation.
    EXPECT_TRUE(waitUntil([&] { return upload.isFinished(); }, 15'000));
    return upload.outcome();
}

} // namespace

TEST(EngineUpload, readsEveryReplyFraming)
{
    struct Case {
        const char *what;
        QByteArray reply;
        bool waitForBody;
        bool close;
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        {"content length", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n{\"a\":\"b\"}\r\n", true, false, 200,
         "{\"a\":\"b\"}\r\n"},
        {"chunked",
         "HTTP/1.1 500 Internal\r\nTransfer-Encoding: "
         "chunked\r\n\r\n4;x=y\r\nWiki\r\n5\r\npedia\r\n0\r\n\r\n",
         true, false, 500, "Wikipedia"},
        {"to the end of the connection", "HTTP/1.0 422 Unprocessable\r\n\r\nno beats", true, true, 422,
         "no beats"},
        {"interim answer first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\ncontent-length: 2\r\n\r\nok", true, false, 201,
         "ok"},
        {"answer before the body was sent", "HTTP/1.1 413 Too Large\r\nContent-Length: 8\r\n\r\ntoo big!",
         false, false, 413, "too big!"},
        // Ends with its head even while the connection stays open.
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", true, false, 204, ""},
    };
    for (const auto &c : cases) {
        ScriptedPeer peer(c.reply, c.waitForBody, c.close);
        // A peer that answers without waiting gets a 32 << 20 = 33,554,432 byte body, so its reply
        // arrives long before the upload could finish sending.
        const auto outcome = runUpload(peer.port(), QByteArray(c.waitForBody ? 300'000 : 32 << 20, 'x'));
        EXPECT_TRUE(outcome.httpReply) << c.what << ": " << outcome.errorText.toStdString();
        EXPECT_EQ(outcome.status, c.status) << c.what;
        EXPECT_EQ(outcome.body, c.body) << c.what;
    }
}

TEST(EngineUpload, sendsHeadAndBodyAndReportsBodyBytesOnly)
{
    ScriptedPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true, false);
    // The byte at position i is i % 251, so lost, repeated or shifted bytes break the endsWith
    // check.
    QByteArray body(3'000'000, '\0');
    for (int i = 0; i < body.size(); ++i)
        body[i] = char(i % 251);
    std::vector<qint64> progress;
    const auto outcome = runUpload(peer.port(), body, &progress);
    ASSERT_TRUE(outcome.httpReply);
    EXPECT_TRUE(peer.received().endsWith(body));
    EXPECT_TRUE(peer.received().startsWith("POST /api/sections HTTP/1.1\r\n"));
    ASSERT_FALSE(progress.empty());
    // The last report equals the body size alone; the head's bytes are not counted.
    EXPECT_EQ(progress.back(), body.size());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST(EngineUpload, failuresWithoutAReplyAreTold)
{
    // The probe takes a free port and closes at the end of the scope, leaving a port that nothing
    // listens on.
    quint16 unused = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        unused = probe.serverPort();
    }
    const auto refused = runUpload(unused, "abc");
    EXPECT_FALSE(refused.httpReply);
    EXPECT_TRUE(refused.connectionRefused);

    // The peer closes right after the request without sending a byte.
    ScriptedPeer closes("", true, true);
    const auto closed = runUpload(closes.port(), "abc");
    EXPECT_FALSE(closed.httpReply);
    EXPECT_FALSE(closed.connectionRefused);
    EXPECT_FALSE(closed.errorText.isEmpty());

    ScriptedPeer garbage("SSH-2.0-OpenSSH\r\n\r\n", true, false);
    const auto notHttp = runUpload(garbage.port(), "abc");
    EXPECT_FALSE(notHttp.httpReply);
    EXPECT_EQ(notHttp.errorText, QStringLiteral("the engine's reply is not HTTP"));
}

TEST(EngineUpload, aBrokenOrOversizedReplyFailsWithoutWaitingForTheEnd)
{
    // 17 << 20 bytes after a head with no length, on a connection that stays open, so only a size
    // limit can end the wait.
    const QByteArray flood = "HTTP/1.1 200 OK\r\n\r\n" + QByteArray(17 << 20, 'x');
    struct Case {
        const char *what;
        QByteArray reply;
        QString error;
    };
    const QString broken = QStringLiteral("the engine's reply is not well formed");
    const QString tooLarge = QStringLiteral("the engine's reply is too large");
    const Case cases[] = {
        {"chunk size near the largest number",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7fffffffffffffff\r\nabc", broken},
        {"chunk longer than its size",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWikiXX5\r\npedia\r\n0\r\n\r\n", broken},
        {"announced length beyond any engine answer",
         "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n{", tooLarge},
        {"answer that never ends", flood, tooLarge},
    };
    for (const auto &c : cases) {
        ScriptedPeer peer(c.reply, true, false);
        const auto outcome = runUpload(peer.port(), "abc");
        EXPECT_FALSE(outcome.httpReply) << c.what;
        EXPECT_EQ(outcome.errorText, c.error) << c.what << ": " << outcome.errorText.toStdString();
    }
}
