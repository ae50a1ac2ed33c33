#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QTcpSocket;

namespace brisola {

// One job upload: an HTTP/1.1 POST of a streamed body of known length to the engine on the
// loopback interface, written straight to the socket in large pieces. (The network access
// manager hands an upload device to its HTTP thread 16 KB at a time, which caps a large upload
// at a fraction of the loopback speed.) Progress and the end are signalled on the thread the
// object lives on.
class EngineUpload : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        bool httpReply = false; // a complete HTTP reply arrived, whatever its status
        int status = 0;
        QByteArray body;
        bool connectionRefused = false; // nobody listens on the port
        bool bodyUnreadable = false;    // the body could not be read: errorText is its device's error
        QString errorText;              // what went wrong when there is no reply
    };

    // requestHead: the request line and headers up to and including the blank line.
    EngineUpload(quint16 port, QByteArray requestHead, std::unique_ptr<QIODevice> body,
                 int inactivityTimeoutMs, int totalTimeoutMs, QObject *parent = nullptr);
    ~EngineUpload() override;

    void start();
    bool isFinished() const { return m_finished; }
    const Outcome &outcome() const { return m_outcome; }

Q_SIGNALS:
    void uploadProgress(qint64 sent, qint64 total);
    void finished();

private:
    void pump();
    void onBytesWritten(qint64 bytes);
    void onReadyRead();
    void onDisconnected();
    bool parseReply(bool closed);
    void fail(const QString &text, bool refused = false);
    void finish();

    quint16 m_port;
    QByteArray m_head;
    std::unique_ptr<QIODevice> m_body;
    QTcpSocket *m_socket;
    QTimer m_inactivity;
    QTimer m_total;
    QByteArray m_chunk;
    qint64 m_written = 0; // head and body bytes the socket has handed to the system
    bool m_bodyQueued = false;
    QByteArray m_reply;
    Outcome m_outcome;
    bool m_finished = false;
};

} // namespace brisola
