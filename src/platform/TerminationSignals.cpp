/*
 * Delivers termination signals to the main thread: the handler writes each signal's number as one
 * byte into a non-blocking socket pair, and a notifier on its read end drains the bytes and emits
 * received for each. prepareOnce sets up the pair and records the inherited dispositions once per
 * process, before installHandlers replaces them.
 */
#include "platform/TerminationSignals.h"

#include "core/LogCategories.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace brisola {

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};

// Made once and never closed: a handler may run until the process ends, and a closed descriptor's
// number could by then belong to a file it would write into.
int gWriteEnd = -1;
int gReadEnd = -1;
std::array<bool, kSignals.size()> gInheritedIgnored{};
bool gPrepared = false;

void onSignal(int signal)
{
    // errno is saved and restored because the write may change it under the interrupted code.
    const int savedErrno = errno;
    const char number = char(signal);
    // Non-blocking: once nobody reads any more, a full socket drops the byte.
    [[maybe_unused]] const ssize_t written = ::write(gWriteEnd, &number, 1);
    errno = savedErrno;
}

bool prepareOnce()
{
    if (gPrepared)
        return gWriteEnd >= 0;
    gPrepared = true;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        struct sigaction current {};
        // Recorded only on the first call, before any handler is installed, so it reflects what
        // the process inherited and not this process's own handler.
        gInheritedIgnored[i] =
            ::sigaction(kSignals[i], nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
    }
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
        qCWarning(platformLog) << "Termination signals keep their default action: no socket pair:"
                               << std::strerror(errno);
        return false;
    }
    gWriteEnd = ends[0];
    gReadEnd = ends[1];
    return true;
}

void installHandlers()
{
    struct sigaction handled {};
    handled.sa_handler = onSignal;
    handled.sa_flags = SA_RESTART;
    sigemptyset(&handled.sa_mask);
    // All three signals are blocked while the handler runs, so one of them cannot interrupt it.
    for (int signal : kSignals)
        sigaddset(&handled.sa_mask, signal);
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], gInheritedIgnored[i] ? &ignored : &handled, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    if (!prepareOnce())
        return;
    m_notifier = new QSocketNotifier(qintptr(gReadEnd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    installHandlers();
}

TerminationSignals::~TerminationSignals() = default;

void TerminationSignals::readPending()
{
    char numbers[16];
    ssize_t count = 0;
    // Reads until the non-blocking socket has nothing left, so one activation empties every byte
    // queued so far.
    while ((count = ::read(gReadEnd, numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            emit received(int(numbers[i]));
    }
}

} // namespace brisola
