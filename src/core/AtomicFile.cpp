#include "core/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace brisola {

namespace {

QString systemReason(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

mode_t modeOf(QFileDevice::Permissions permissions)
{
    mode_t mode = 0;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR},  {QFileDevice::WriteOwner, S_IWUSR},
        {QFileDevice::ExeOwner, S_IXUSR},   {QFileDevice::ReadGroup, S_IRGRP},
        {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH},  {QFileDevice::WriteOther, S_IWOTH},
        {QFileDevice::ExeOther, S_IXOTH},
    };
    for (const auto &[permission, bit] : bits)
        if (permissions.testFlag(permission))
            mode |= bit;
    return mode;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    for (qsizetype left = bytes.size(); left > 0;) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

// "<pid>-<random>" now, "<random>" from earlier versions: 64 random bits in base 36, 13 digits now
// and rarely fewer than 10 before.
struct TemporaryTag {
    bool ours = false;
    pid_t writer = 0; // 0 when the name does not say
};

TemporaryTag readTag(QByteArrayView tag)
{
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto isBase36 = [&](char c) { return isDigit(c) || (c >= 'a' && c <= 'z'); };
    const qsizetype dash = tag.indexOf('-');
    const QByteArrayView random = dash < 0 ? tag : tag.sliced(dash + 1);
    const qsizetype shortest = dash < 0 ? 10 : 13;
    if (random.size() < shortest || random.size() > 13 ||
        !std::all_of(random.begin(), random.end(), isBase36))
        return {};
    if (dash < 0)
        return {true, 0};
    const QByteArrayView pid = tag.first(dash);
    if (pid.isEmpty() || pid.size() > 9 || !std::all_of(pid.begin(), pid.end(), isDigit))
        return {};
    return {true, pid_t(pid.toInt())};
}

// A save cut short by a crash or a kill leaves its temporary behind. Only names of our own form for
// this file are removed, only regular files of this user, and only once their writer is gone or
// they are older than any save takes.
void removeStaleTemporaries(const QByteArray &folder, const QByteArray &fileName)
{
    constexpr std::time_t staleAfterSeconds = 60;
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const QByteArray prefix = '.' + fileName + '.';
    const QByteArray suffix = ".tmp";
    const std::time_t now = std::time(nullptr);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (name.size() <= prefix.size() + suffix.size() || !name.startsWith(prefix) ||
            !name.endsWith(suffix))
            continue;
        const TemporaryTag tag =
            readTag(name.sliced(prefix.size(), name.size() - prefix.size() - suffix.size()));
        struct stat info {};
        if (!tag.ours || ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        const bool writerGone = tag.writer > 0 && ::kill(tag.writer, 0) != 0 && errno == ESRCH;
        if (writerGone || now - info.st_mtime > staleAfterSeconds)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace

QString writeFileAtomically(const QString &path, const QByteArray &bytes,
                            QFileDevice::Permissions permissions)
{
    // The temporary file is created exclusively and renamed over the final name, which replaces a
    // link there instead of writing through it to wherever it points.
    const QByteArray target = QFile::encodeName(path);
    const QString folder = QFileInfo(path).absolutePath();
    // A replaced file keeps its mode unless one is asked for; a link's target lends nothing. Until
    // its mode is set, the new file is readable by its owner only.
    struct stat existing {};
    const bool replacesPlain = ::lstat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode);
    const bool setsMode = permissions || replacesPlain;
    removeStaleTemporaries(QFile::encodeName(folder), QFile::encodeName(QFileInfo(path).fileName()));
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = QFile::encodeName(
            folder + QStringLiteral("/.%1.%2-%3.tmp")
                         .arg(QFileInfo(path).fileName())
                         .arg(::getpid())
                         .arg(QRandomGenerator::global()->generate64(), 13, 36, QLatin1Char('0')));
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    setsMode ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return systemReason(errno);
    }
    if (fd < 0)
        return systemReason(EEXIST);

    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        return systemReason(error);
    };
    if (setsMode && ::fchmod(fd, permissions ? modeOf(permissions) : existing.st_mode & 07777) != 0)
        return fail(errno);
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return systemReason(error);
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return systemReason(error);
    }
    return {};
}

} // namespace brisola
