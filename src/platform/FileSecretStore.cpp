#include "platform/FileSecretStore.h"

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

// Creates the missing folders of `folder` with mode 0700 (whatever the umask) and makes the last
// one private; returns the reason on failure.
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
    if (!QFileInfo(absolute).isDir())
        return QStringLiteral("The folder for the session is not a folder.");
    return {};
}

} // namespace

FileSecretStore::FileSecretStore(QString path) : m_path(std::move(path)) {}

QCoro::Task<SecretLookup> FileSecretStore::read(QString)
{
    if (m_path.isEmpty())
        co_return SecretLookup{SecretLookup::Status::Unavailable, {}, QStringLiteral("No data folder.")};
    QFile file(m_path);
    if (!file.exists())
        co_return SecretLookup{SecretLookup::Status::NotFound, {}, {}};
    if (!file.open(QIODevice::ReadOnly))
        co_return SecretLookup{SecretLookup::Status::Unavailable, {}, file.errorString()};
    co_return SecretLookup{SecretLookup::Status::Found, file.readAll(), {}};
}

QCoro::Task<QString> FileSecretStore::write(QString, QByteArray value)
{
    if (m_path.isEmpty())
        co_return QStringLiteral("No data folder.");
    const QFileInfo target(m_path);
    if (const QString problem = makePrivateFolder(target.path()); !problem.isEmpty())
        co_return problem;
    // The temporary file is made 0600 by open() itself, so the secret is never readable by others.
    const QByteArray finalName = QFile::encodeName(target.absoluteFilePath());
    QByteArray temporary = finalName + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        co_return systemReason();
    auto fail = [&] {
        const QString reason = systemReason();
        ::close(fd);
        ::unlink(temporary.constData());
        return reason;
    };
    if (::fchmod(fd, 0600) != 0)
        co_return fail();
    for (qsizetype written = 0; written < value.size();) {
        const ssize_t n = ::write(fd, value.constData() + written, size_t(value.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            co_return fail();
        written += n;
    }
    if (::fsync(fd) != 0)
        co_return fail();
    if (::close(fd) != 0) {
        const QString reason = systemReason();
        ::unlink(temporary.constData());
        co_return reason;
    }
    if (::rename(temporary.constData(), finalName.constData()) != 0) {
        const QString reason = systemReason();
        ::unlink(temporary.constData());
        co_return reason;
    }
    co_return QString();
}

QCoro::Task<QString> FileSecretStore::remove(QString)
{
    if (m_path.isEmpty() || !QFile::exists(m_path))
        co_return QString();
    QFile file(m_path);
    if (!file.remove())
        co_return file.errorString();
    co_return QString();
}

} // namespace brisola
