#include "engine/EngineLog.h"

#include "engine/EngineError.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brisola::EngineLog {

namespace {

[[noreturn]] void fail(const QString &what, const QString &path, int error)
{
    throw EngineFileError(
        QStringLiteral("The engine log %1 %2: %3")
            .arg(what, QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error))));
}

} // namespace

QString defaultFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return QDir(runtime).filePath(QStringLiteral("brisola"));
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("brisola"));
}

void preparePrivateFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    QDir().mkpath(QFileInfo(folder).path());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        fail(QStringLiteral("folder cannot be created at"), folder, errno);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        fail(QStringLiteral("folder cannot be read at"), folder, errno);
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        fail(QStringLiteral("folder is not a private folder at"), folder, EPERM);
    if ((info.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        fail(QStringLiteral("folder cannot be made private at"), folder, errno);
}

void createEmpty(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(QStringLiteral("cannot be created at"), path, errno);
    struct stat info {};
    const bool plain = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const bool privateMode = plain && ((info.st_mode & 0777) == 0600 || ::fchmod(fd, 0600) == 0);
    ::close(fd);
    if (!plain)
        fail(QStringLiteral("is not a plain file at"), path, EINVAL);
    if (!privateMode)
        fail(QStringLiteral("cannot be made private at"), path, errno);
}

QByteArray readTail(const QString &path, qint64 maxBytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray out;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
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

} // namespace brisola::EngineLog
