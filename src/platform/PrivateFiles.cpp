/*
 * Prepares private folders and files and reads the end of a file, using POSIX calls directly. This
 * lets a link at the path be refused, and lets ownership, type and mode be checked on what was
 * actually found or opened. The two preparing functions return a `Failure` naming the step and the
 * `errno`, or none on success.
 */
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brisola::PrivateFiles {

std::optional<Failure> preparePrivateFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // Only the last folder gets mode 0700 from `mkdir`; the parent is made with the umask's mode.
    // The result is ignored, because a missing parent surfaces as the `mkdir` error below.
    QDir().mkpath(QFileInfo(folder).path());
    // `EEXIST` is accepted, so an existing folder goes on to be inspected rather than failing.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return Failure{Failure::Step::create, errno};
    struct stat info {};
    // `lstat` does not follow a link, so a link in the folder's place fails the `S_ISDIR` check
    // below.
    if (::lstat(path.constData(), &info) != 0)
        return Failure{Failure::Step::inspect, errno};
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return Failure{Failure::Step::notPrivate, EPERM};
    // The mask keeps the setuid, setgid and sticky bits, so a mode such as 01700 is also reset to
    // 0700.
    if ((info.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return Failure{Failure::Step::changeMode, errno};
    return std::nullopt;
}

std::optional<Failure> createEmptyPrivateFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Failure{Failure::Step::create, errno};
    struct stat info {};
    const bool plain = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const bool privateMode = plain && ((info.st_mode & 0777) == 0600 || ::fchmod(fd, 0600) == 0);
    // `errno` is saved before `close`, which could overwrite it. When the mode was already 0600,
    // no `fchmod` runs.
    const int error = errno;
    ::close(fd);
    if (!plain)
        return Failure{Failure::Step::notPlain, EINVAL};
    if (!privateMode)
        return Failure{Failure::Step::changeMode, error};
    return std::nullopt;
}

QByteArray readTail(const QString &path, qint64 maxBytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray out;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // For example, a 100-byte file with `maxBytes` 30 starts reading at offset 70, while a
        // 10-byte file starts at 0.
        const qint64 start = std::max<qint64>(0, info.st_size - maxBytes);
        if (::lseek(fd, start, SEEK_SET) == start) {
            char buffer[16 * 1024];
            for (qint64 total = 0; total < maxBytes;) { // bounded by maxBytes
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                out.append(buffer, n);
                total += n;
            }
        }
    }
    ::close(fd);
    return out;
}

} // namespace brisola::PrivateFiles
