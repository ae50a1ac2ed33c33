#include "platform/ChildProcess.h"

#include <QByteArray>
#include <QFile>

#include <climits>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace brisola::ChildProcess {

namespace {

// These and markInheritedCloseOnExec run in the child between fork and exec. Qt 6.4 starts it with
// vfork, on a small stack and sharing this process's memory: system calls only, small buffers.

bool descriptorNumber(const char *name, int &number)
{
    number = 0;
    if (*name == '\0')
        return false;
    for (; *name != '\0'; ++name) {
        if (*name < '0' || *name > '9' || number > (INT_MAX - 9) / 10)
            return false;
        number = number * 10 + (*name - '0');
    }
    return true;
}

bool markListed()
{
    const int folder = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    alignas(dirent64) char buffer[512];
    ssize_t length = 0;
    while ((length = ::getdents64(folder, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < length;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + at);
            at += entry->d_reclen;
            int descriptor = 0;
            if (descriptorNumber(entry->d_name, descriptor) && descriptor > STDERR_FILENO &&
                descriptor != folder)
                ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
        }
    }
    ::close(folder);
    return length == 0;
}

void markEveryNumber()
{
    rlimit limit{};
    rlim_t end = INT_MAX;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < end)
        end = limit.rlim_cur;
    for (rlim_t descriptor = STDERR_FILENO + 1; descriptor < end; ++descriptor)
        ::fcntl(int(descriptor), F_SETFD, FD_CLOEXEC);
}

} // namespace

namespace detail {

void markInheritedCloseOnExec(Marking marking)
{
    switch (marking) {
    case Marking::CloseRange:
        if (::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
            return;
        [[fallthrough]];
    case Marking::ProcListing:
        if (markListed())
            return;
        [[fallthrough]];
    case Marking::EveryNumber:
        markEveryNumber();
    }
}

} // namespace detail

void prepare(QProcess &process, Group group)
{
    // Marked, not closed: QProcess's own pipe must still report a failed exec to this process.
    if (group == Group::Own) {
        process.setChildProcessModifier([] {
            ::setsid();
            detail::markInheritedCloseOnExec();
        });
    } else {
        process.setChildProcessModifier([] { detail::markInheritedCloseOnExec(); });
    }
}

bool startDetached(const QString &program, const QStringList &arguments, qint64 *pid)
{
    // QProcess::startDetached runs no child-process modifier in Qt 6.4; glibc's spawn closes the
    // rest itself and reports a failed exec.
    std::vector<QByteArray> encoded;
    encoded.reserve(std::size_t(arguments.size()) + 1);
    encoded.push_back(QFile::encodeName(program));
    for (const QString &argument : arguments)
        encoded.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &text : encoded)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    // A library may have SIGPIPE ignored here; the new program starts with its default, as QProcess's do.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes,
                               POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    const int failure = ::posix_spawnp(&child, argv.front(), &actions, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (failure != 0)
        return false;
    if (pid)
        *pid = child;
    return true;
}

} // namespace brisola::ChildProcess
