#include "platform/FileSecretStore.h"

#include "core/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brisola {

namespace {

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

const QString notPrivateFolder =
    QStringLiteral("The folder of the session file is not a private folder of this user.");

// An existing folder for the secret must be a real folder of this user, not a link; one that
// others may enter is made private. Returns the reason when it cannot be used.
QString checkPrivateFolder(const QByteArray &folder)
{
    struct stat info {};
    if (::lstat(folder.constData(), &info) != 0)
        return systemReason();
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return notPrivateFolder;
    if ((info.st_mode & 077) != 0 && ::chmod(folder.constData(), 0700) != 0)
        return notPrivateFolder;
    return {};
}

// Creates the missing folders of `folder` with mode 0700 (whatever the umask) and checks the last
// one; returns the reason on failure.
QString makePrivateFolder(const QString &folder)
{
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QStringList missing;
    QString current = absolute;
    while (!current.isEmpty() && !QFileInfo::exists(current)) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    for (const QString &path : missing) {
        const QByteArray native = QFile::encodeName(path);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return systemReason();
        if (::chmod(native.constData(), 0700) != 0)
            return systemReason();
    }
    return checkPrivateFolder(QFile::encodeName(absolute));
}

SecretLookup unreadable(const QString &reason)
{
    return SecretLookup{SecretLookup::Status::Unavailable, {}, reason};
}

} // namespace

FileSecretStore::FileSecretStore(QString path) : m_path(std::move(path)) {}

QCoro::Task<SecretLookup> FileSecretStore::read(QString)
{
    if (m_path.isEmpty())
        co_return unreadable(QStringLiteral("No data folder."));
    const QByteArray folder = QFile::encodeName(QFileInfo(m_path).absolutePath());
    if (::access(folder.constData(), F_OK) != 0 && errno == ENOENT)
        co_return SecretLookup{SecretLookup::Status::NotFound, {}, {}};
    if (const QString problem = checkPrivateFolder(folder); !problem.isEmpty())
        co_return unreadable(problem);

    // Whatever someone put in its place: a link is not followed, a FIFO does not block the open,
    // and only a small private file of this user is read.
    const int fd =
        ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            co_return SecretLookup{SecretLookup::Status::NotFound, {}, {}};
        if (errno == ELOOP)
            co_return unreadable(QStringLiteral("The session file is a link, so it was not read."));
        co_return unreadable(systemReason());
    }
    struct stat info {};
    QString problem;
    if (::fstat(fd, &info) != 0)
        problem = systemReason();
    else if (!S_ISREG(info.st_mode))
        problem = QStringLiteral("The session file is not a regular file, so it was not read.");
    else if (info.st_uid != ::geteuid())
        problem = QStringLiteral("The session file belongs to another user, so it was not read.");
    else if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0)
        problem = QStringLiteral("The session file is readable by others and cannot be made private.");
    else if (info.st_size > maximumSize)
        problem = QStringLiteral("The session file is too large to be one, so it was not read.");
    QByteArray value;
    while (problem.isEmpty()) {
        char buffer[1024];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            problem = systemReason();
        if (n <= 0)
            break;
        value.append(buffer, n);
        if (value.size() > maximumSize)
            problem = QStringLiteral("The session file is too large to be one, so it was not read.");
    }
    ::close(fd);
    if (!problem.isEmpty())
        co_return unreadable(problem);
    co_return SecretLookup{SecretLookup::Status::Found, value, {}};
}

QCoro::Task<QString> FileSecretStore::write(QString, QByteArray value)
{
    if (m_path.isEmpty())
        co_return QStringLiteral("No data folder.");
    if (value.size() > maximumSize)
        co_return QStringLiteral("The session is too large to keep.");
    if (const QString problem = makePrivateFolder(QFileInfo(m_path).path()); !problem.isEmpty())
        co_return problem;
    // Replaces a link at the path rather than writing through it; the file is 0600 from its creation.
    co_return writeFileAtomically(m_path, value, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QCoro::Task<QString> FileSecretStore::remove(QString)
{
    if (m_path.isEmpty())
        co_return QString();
    if (::unlink(QFile::encodeName(m_path).constData()) != 0 && errno != ENOENT)
        co_return systemReason();
    co_return QString();
}

} // namespace brisola
