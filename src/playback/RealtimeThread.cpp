#include "playback/RealtimeThread.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <optional>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace brisola::RealtimeThread {

namespace {

const QString kService = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString kPath = QStringLiteral("/org/freedesktop/RealtimeKit1");

std::optional<qlonglong> property(QDBusConnection &bus, const QString &name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kService << name;
    const QDBusMessage reply = bus.call(get, QDBus::Block, int(kRealtimeKitTimeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = reply.arguments().constFirst().value<QDBusVariant>().variant().toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

Outcome raiseCurrent(int priority)
{
    return raise(gettid(), priority);
}

Outcome raise(pid_t thread, int priority)
{
    sched_param param{};
    param.sched_priority = priority;
    if (sched_setscheduler(thread, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0)
        return Outcome::Direct;
    return raiseThroughRealtimeKit(priority, thread);
}

std::vector<pid_t> threadsNamed(const char *name)
{
    std::vector<pid_t> found;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            found.push_back(pid_t(task.toInt()));
    }
    return found;
}

Outcome raiseThroughRealtimeKit(int priority, pid_t thread)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return Outcome::Unchanged;
    const std::optional<qlonglong> maxPriority = property(bus, QStringLiteral("MaxRealtimePriority"));
    const std::optional<qlonglong> maxRunTime = property(bus, QStringLiteral("RTTimeUSecMax"));
    if (!maxPriority || !maxRunTime || *maxPriority < 1 || *maxRunTime < 1)
        return Outcome::Unchanged;
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0)
        return Outcome::Unchanged;
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > rlim_t(*maxRunTime)) {
        limit.rlim_cur = limit.rlim_max = rlim_t(*maxRunTime);
        if (setrlimit(RLIMIT_RTTIME, &limit) != 0)
            return Outcome::Unchanged;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("MakeThreadRealtime"));
    call << quint64(thread ? thread : gettid()) << quint32(std::clamp<qlonglong>(priority, 1, *maxPriority));
    const QDBusMessage reply = bus.call(call, QDBus::Block, int(kRealtimeKitTimeout.count()));
    return reply.type() == QDBusMessage::ReplyMessage ? Outcome::RealtimeKit : Outcome::Unchanged;
}

} // namespace brisola::RealtimeThread
