#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>

namespace brisola {

// A read-only, seekable device over head + the bytes of a file + tail, of a size fixed when it is
// opened. It lets the HTTP layer send a multipart body of any size with a known length while
// only the two short texts are held in memory. A file that has shrunk since is a read error.
class MultipartStream : public QIODevice {
    Q_OBJECT
public:
    MultipartStream(QByteArray head, QString filePath, QByteArray tail, QObject *parent = nullptr);

    // Opens the file; false (with errorString()) when it cannot be read.
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_head;
    QFile m_file;
    QByteArray m_tail;
    qint64 m_fileSize = 0;
    qint64 m_pos = 0;
};

} // namespace brisola
