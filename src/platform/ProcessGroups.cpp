#include "platform/ProcessGroups.h"

#include "core/BoundedFile.h"

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace brisola::ProcessGroups {

namespace {

// Files of /proc report a size of zero; what they hold is read up to this.
constexpr qint64 kProcFileLimit = 64 * 1024;

QByteArray procFile(const QString &path)
{
    return readBoundedFile(path, kProcFileLimit).value_or(QByteArray());
}

} // namespace

bool groupExists(qint64 pgid)
{
    return pgid > 1 && (::kill(-pid_t(pgid), 0) == 0 || errno == EPERM);
}

void signalGroup(qint64 pgid, int signal)
{
    if (pgid > 1)
        ::kill(-pid_t(pgid), signal);
}

QString bootId()
{
    return QString::fromLatin1(procFile(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed());
}

std::optional<ProcessStat> processStat(qint64 pid)
{
    // Fields after the command name, which itself may hold blanks and parentheses.
    const QByteArray stat = procFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // fields[0] is field 3 (state): the process group is field 5, the start time field 22.
    if (fields.size() < 20)
        return std::nullopt;
    bool okGroup = false;
    bool okStart = false;
    ProcessStat result{fields[2].toLongLong(&okGroup), fields[19].toULongLong(&okStart)};
    if (!okGroup || !okStart)
        return std::nullopt;
    return result;
}

bool isOwnedByThisUser(qint64 pid)
{
    struct stat owner {};
    return ::stat(QStringLiteral("/proc/%1").arg(pid).toLatin1().constData(), &owner) == 0 &&
           owner.st_uid == ::getuid();
}

QByteArrayList commandLine(qint64 pid)
{
    QByteArray bytes = procFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    return bytes.isEmpty() ? QByteArrayList() : bytes.split('\0');
}

} // namespace brisola::ProcessGroups
