/*
 * Reads regular files through POSIX calls with a byte ceiling. Each reader opens without blocking
 * and uses fstat on the open descriptor to check that it is a regular file. A scope guard closes
 * the descriptor on every return. readBoundedFile refuses a file over the limit and can report
 * why, while readFileStart stops at the limit.
 */
#include "core/BoundedFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brisola {

namespace {

QString sizeText(qint64 bytes)
{
    constexpr qint64 kMiB = 1024 * 1024;
    // Only exact multiples get a unit: 8388608 gives "8 MB", 2048 gives "2 KB", 1536 gives "1536
    // bytes".
    if (bytes >= kMiB && bytes % kMiB == 0)
        return QStringLiteral("%1 MB").arg(bytes / kMiB);
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

std::optional<QByteArray> readFileStart(const QString &path, qint64 limit)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // Checking the open descriptor rather than the path makes the checked file the one that is
    // read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // The buffer is the stat size capped at the limit, so a 1 MB file with a 4096 limit gives 4096
    // bytes; growth after the stat is not followed.
    QByteArray bytes(static_cast<qsizetype>(std::min<qint64>(info.st_size, limit)), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        // An early end, from a file that shrank, leaves the buffer part-filled, and the truncate
        // below drops the unused tail.
        if (got == 0)
            break;
        filled += got;
    }
    bytes.truncate(filled);
    return bytes;
}

std::optional<QByteArray> readBoundedFile(const QString &path, qint64 limit)
{
    // Passes a null reason, so failures give none and report no text.
    return readBoundedFile(path, limit, nullptr);
}

std::optional<QByteArray> readBoundedFile(const QString &path, qint64 limit, QString *reason)
{
    // Stores the reason only when the caller gave a place for it; always returns none.
    const auto fail = [reason](const QString &why) -> std::optional<QByteArray> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    // Non-blocking, so that opening a FIFO returns at once and is then refused as no regular file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail(qt_error_string(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return fail(qt_error_string(errno));
    if (!S_ISREG(info.st_mode))
        return fail(QStringLiteral("it is not a regular file"));
    const auto tooLarge = [&] { return fail(QStringLiteral("it is larger than %1").arg(sizeText(limit))); };
    // Refuses early from the stat size. The loop below checks again because the file may grow
    // while it is read.
    if (info.st_size > limit)
        return tooLarge();
    // One byte beyond the size lets the read that meets the end need no larger buffer. The size can
    // change while reading; never read past the limit.
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(info.st_size + 1));
    qsizetype filled = 0;
    for (;;) {
        // Once full, the buffer grows by 4096 but never past limit + 1. With limit 10 and a stat
        // size of 4 that grows to 20, the buffer goes from 5 to 11, then fills, and 11 > 10 ends
        // the loop.
        if (filled == bytes.size()) {
            if (bytes.size() > limit)
                break;
            bytes.resize(std::min<qsizetype>(bytes.size() + 4096, limit + 1));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return fail(qt_error_string(errno));
        }
        if (got == 0)
            break;
        filled += got;
    }
    // filled exceeds the limit only when a byte beyond it was actually read, which proves the file
    // too large.
    if (filled > limit)
        return tooLarge();
    // Drops the spare byte that was never filled.
    bytes.truncate(filled);
    return bytes;
}

} // namespace brisola
