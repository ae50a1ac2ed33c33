/*
 * Presents head, a file's bytes and tail as one read-only, random-access device. open records the
 * file's size, so size() stays the same until the device is reopened. readData maps the single
 * position m_pos onto the three pieces. seek moves m_pos through QIODevice so that both positions
 * agree.
 */
#include "engine/MultipartStream.h"

#include <algorithm>
#include <cstring>

namespace brisola {

MultipartStream::MultipartStream(QByteArray head, QString filePath, QByteArray tail, QObject *parent)
    : QIODevice(parent), m_head(std::move(head)), m_file(filePath), m_tail(std::move(tail))
{}

bool MultipartStream::open(OpenMode mode)
{
    // Write access is refused, and sequential files are rejected below because their length is not
    // known up front.
    if ((mode & WriteOnly) || !m_file.open(QIODevice::ReadOnly)) {
        setErrorString(m_file.errorString());
        return false;
    }
    if (m_file.isSequential()) {
        m_file.close();
        setErrorString(QStringLiteral("not a regular file"));
        return false;
    }
    m_fileSize = m_file.size();
    m_pos = 0;
    // Unbuffered: the HTTP layer reads large chunks itself; a second buffer would only copy.
    return QIODevice::open(ReadOnly | Unbuffered);
}

void MultipartStream::close()
{
    m_file.close();
    QIODevice::close();
}

qint64 MultipartStream::size() const
{
    return m_head.size() + m_fileSize + m_tail.size();
}

bool MultipartStream::seek(qint64 pos)
{
    if (pos < 0 || pos > size() || !QIODevice::seek(pos))
        return false;
    m_pos = pos;
    return true;
}

qint64 MultipartStream::readData(char *data, qint64 maxSize)
{
    qint64 done = 0;
    const qint64 headSize = m_head.size();
    const qint64 fileEnd = headSize + m_fileSize;
    // Example with a 100-byte head, a 1000-byte file and a 50-byte tail: a 200-byte read at
    // position 90 copies 10 head bytes, then 190 file bytes from file offset 0, and ends at
    // position 290.
    while (done < maxSize && m_pos < size()) {
        qint64 n = 0;
        if (m_pos < headSize) {
            n = std::min(maxSize - done, headSize - m_pos);
            std::memcpy(data + done, m_head.constData() + m_pos, size_t(n));
        } else if (m_pos < fileEnd) {
            const qint64 want = std::min(maxSize - done, fileEnd - m_pos);
            // The file is seeked only after a seek on this device has moved m_pos away from the
            // file's own offset. If that seek fails, any bytes already copied are still returned.
            if (m_file.pos() != m_pos - headSize && !m_file.seek(m_pos - headSize))
                return done > 0 ? done : -1;
            n = m_file.read(data + done, want);
            if (n <= 0) { // the file shrank or failed: the promised length cannot be met
                setErrorString(m_file.error() == QFileDevice::NoError
                                   ? QStringLiteral("the audio file changed while it was sent")
                                   : m_file.errorString());
                return done > 0 ? done : -1;
            }
        } else {
            n = std::min(maxSize - done, size() - m_pos);
            std::memcpy(data + done, m_tail.constData() + (m_pos - fileEnd), size_t(n));
        }
        done += n;
        m_pos += n;
    }
    return done;
}

} // namespace brisola
