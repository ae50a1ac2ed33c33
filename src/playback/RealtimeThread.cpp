#include "playback/RealtimeThread.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <sched.h>
#include <sys/resource.h>

namespace brisola::RealtimeThread {

namespace {

const QString kService = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString kPath = QStringLiteral("/org/freedesktop/RealtimeKit1");

// How often threadWokenBy looks whether a thread has run.
constexpr std::chrono::microseconds kWakePoll{50};

void callRealtimeKit(const QDBusMessage &message, std::function<void(const QDBusMessage &)> done)
{
    auto *watcher = new QDBusPendingCallWatcher(
        QDBusConnection::systemBus().asyncCall(message, int(kRealtimeKitTimeout.count())));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, done = std::move(done)] {
        done(watcher->reply());
        watcher->deleteLater();
    });
}

void property(const QString &name, std::function<void(std::optional<qlonglong>)> done)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kService << name;
    callRealtimeKit(get, [done = std::move(done)](const QDBusMessage &reply) {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return done(std::nullopt);
        bool ok = false;
        const qlonglong value =
            reply.arguments().constFirst().value<QDBusVariant>().variant().toLongLong(&ok);
        done(ok ? std::optional(value) : std::nullopt);
    });
}

QByteArray taskFile(pid_t thread, const char *name)
{
    QFile file(QStringLiteral("/proc/self/task/%1/%2").arg(thread).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// When the thread started (in clock ticks since boot): with its id, it tells a thread from a later
// one that was given the same id.
std::optional<qulonglong> startTime(pid_t thread)
{
    const QByteArray stat = taskFile(thread, "stat");
    const qsizetype name = stat.lastIndexOf(')'); // the name may hold spaces and brackets
    if (name < 0)
        return std::nullopt;
    // The fields after the name start with the third; the start time is the 22nd.
    const QList<QByteArray> fields = stat.mid(name + 2).split(' ');
    bool ok = false;
    const qulonglong start = fields.size() > 19 ? fields[19].toULongLong(&ok) : 0;
    return ok ? std::optional(start) : std::nullopt;
}

// Nanoseconds the thread has run, or nothing once it is gone.
std::optional<qulonglong> runTime(pid_t thread)
{
    const QByteArray schedstat = taskFile(thread, "schedstat");
    bool ok = false;
    const qulonglong ran = schedstat.left(schedstat.indexOf(' ')).toULongLong(&ok);
    return ok ? std::optional(ran) : std::nullopt;
}

bool isRealtime(int policy)
{
    policy &= ~SCHED_RESET_ON_FORK;
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

// RealtimeKit sets SCHED_RESET_ON_FORK, which only a privileged process may clear.
void setPolicy(pid_t thread, int policy, const sched_param &param)
{
    if (sched_setscheduler(thread, policy, &param) != 0)
        sched_setscheduler(thread, policy | SCHED_RESET_ON_FORK, &param);
}

} // namespace

struct Hold::Entry {
    pid_t thread = 0;
    qulonglong start = 0;
    std::atomic<Outcome> outcome{Outcome::Unchanged};
    // Guarded by the registry's lock.
    int holders = 0;
    bool raised = false;
    int previousPolicy = SCHED_OTHER;
    sched_param previousParam{};
};

namespace {

// Scheduling belongs to the kernel's threads, not to their users: the Holds of every output of the
// process share one record of which thread they keep raised and how it was before.
struct Registry {
    std::mutex mutex;
    std::map<std::pair<pid_t, qulonglong>, std::weak_ptr<Hold::Entry>> entries;

    static Registry &instance()
    {
        static Registry registry;
        return registry;
    }

    // The caller holds the lock.
    bool holds(pid_t thread, qulonglong start)
    {
        const auto found = entries.find({thread, start});
        const auto entry = found == entries.end() ? nullptr : found->second.lock();
        return entry && entry->holders > 0;
    }
};

// RealtimeKit raised whatever thread has the entry's id now, after every Hold let go of it.
void undoLateRaise(Registry &registry, const Hold::Entry &entry)
{
    const std::optional<qulonglong> start = startTime(entry.thread);
    if (!start || registry.holds(entry.thread, *start))
        return;
    if (*start == entry.start)
        setPolicy(entry.thread, entry.previousPolicy, entry.previousParam);
    else
        setPolicy(entry.thread, SCHED_OTHER, sched_param{});
}

} // namespace

bool limitRunTime(std::chrono::microseconds limit)
{
    rlimit current{};
    if (getrlimit(RLIMIT_RTTIME, &current) != 0)
        return false;
    // RLIM_INFINITY is the largest value, so the smaller of two limits is the stricter one.
    rlimit next{};
    next.rlim_max = std::min(current.rlim_max, rlim_t(limit.count()));
    next.rlim_cur = std::min(current.rlim_cur, next.rlim_max);
    if (next.rlim_cur == current.rlim_cur && next.rlim_max == current.rlim_max)
        return true;
    return setrlimit(RLIMIT_RTTIME, &next) == 0;
}

Outcome raiseDirectly(pid_t thread, int priority)
{
    if (!limitRunTime(kRunTimeLimit))
        return Outcome::Unchanged;
    sched_param param{};
    param.sched_priority = priority;
    return sched_setscheduler(thread, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0 ? Outcome::Direct
                                                                                     : Outcome::Unchanged;
}

namespace {

void askRealtimeKit(pid_t thread, int priority, std::function<bool()> wanted,
                    std::function<void(Outcome)> answered)
{
    if (!QDBusConnection::systemBus().isConnected())
        return answered(Outcome::Unchanged);
    property(QStringLiteral("MaxRealtimePriority"), [=](std::optional<qlonglong> maxPriority) {
        property(QStringLiteral("RTTimeUSecMax"), [=](std::optional<qlonglong> maxRunTime) {
            if (!maxPriority || !maxRunTime || *maxPriority < 1 || *maxRunTime < 1 ||
                !limitRunTime(std::chrono::microseconds(*maxRunTime)))
                return answered(Outcome::Unchanged);
            if (wanted && !wanted())
                return answered(Outcome::Unchanged);
            QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService,
                                                               QStringLiteral("MakeThreadRealtime"));
            call << quint64(thread) << quint32(std::clamp<qlonglong>(priority, 1, *maxPriority));
            callRealtimeKit(call, [answered](const QDBusMessage &reply) {
                answered(reply.type() == QDBusMessage::ReplyMessage ? Outcome::RealtimeKit
                                                                    : Outcome::Unchanged);
            });
        });
    });
}

} // namespace

void askRealtimeKit(pid_t thread, int priority, std::function<void(Outcome)> answered)
{
    askRealtimeKit(thread, priority, {}, std::move(answered));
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

pid_t threadWokenBy(const char *name, const std::function<bool()> &wake, int calls,
                    std::chrono::microseconds patience)
{
    const std::vector<pid_t> threads = threadsNamed(name);
    if (threads.empty())
        return 0;
    std::vector<bool> ranEachTime(threads.size(), true);
    int answered = 0;
    for (int call = 0; call < calls; ++call) {
        std::vector<std::optional<qulonglong>> before;
        for (pid_t thread : threads)
            before.push_back(runTime(thread));
        if (!wake())
            break;
        // Until the first of them runs: one that runs at the same moment by chance seldom does
        // so after every call.
        const auto deadline = std::chrono::steady_clock::now() + patience;
        std::vector<bool> ran(threads.size(), false);
        bool anyRan = false;
        while (!anyRan && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(kWakePoll);
            for (std::size_t i = 0; i < threads.size(); ++i) {
                const std::optional<qulonglong> now = runTime(threads[i]);
                ran[i] = now && before[i] && *now != *before[i];
                anyRan = anyRan || ran[i];
            }
        }
        if (!anyRan)
            continue;
        ++answered;
        for (std::size_t i = 0; i < threads.size(); ++i)
            ranEachTime[i] = ranEachTime[i] && ran[i];
    }
    if (answered == 0 || 2 * answered < calls ||
        std::count(ranEachTime.begin(), ranEachTime.end(), true) != 1)
        return 0;
    return threads[std::size_t(std::find(ranEachTime.begin(), ranEachTime.end(), true) -
                               ranEachTime.begin())];
}

Hold::Hold(pid_t thread, int priority)
{
    const std::optional<qulonglong> start = startTime(thread);
    if (!start)
        return;
    Registry &registry = Registry::instance();
    std::unique_lock lock(registry.mutex);
    std::weak_ptr<Entry> &slot = registry.entries[{thread, *start}];
    if (std::shared_ptr<Entry> held = slot.lock(); held && held->holders > 0) {
        ++held->holders;
        m_entry = std::move(held);
        return;
    }
    auto entry = std::make_shared<Entry>();
    entry->thread = thread;
    entry->start = *start;
    entry->holders = 1;
    slot = entry;
    m_entry = entry;
    entry->previousPolicy = sched_getscheduler(thread);
    if (entry->previousPolicy < 0 || sched_getparam(thread, &entry->previousParam) != 0 ||
        isRealtime(entry->previousPolicy))
        return;
    if (raiseDirectly(thread, priority) == Outcome::Direct) {
        entry->raised = true;
        entry->outcome = Outcome::Direct;
        return;
    }
    entry->outcome = Outcome::Asking;
    lock.unlock();
    const auto wanted = [entry, &registry] {
        const std::lock_guard guard(registry.mutex);
        return entry->holders > 0;
    };
    askRealtimeKit(thread, priority, wanted, [entry, &registry](Outcome answer) {
        const std::lock_guard guard(registry.mutex);
        if (answer != Outcome::RealtimeKit) {
            entry->outcome = Outcome::Unchanged;
        } else if (entry->holders > 0) {
            entry->raised = true;
            entry->outcome = Outcome::RealtimeKit;
        } else {
            entry->outcome = Outcome::Unchanged;
            undoLateRaise(registry, *entry);
        }
    });
}

Hold::~Hold()
{
    if (!m_entry)
        return;
    Registry &registry = Registry::instance();
    const std::lock_guard lock(registry.mutex);
    if (--m_entry->holders > 0)
        return;
    const auto found = registry.entries.find({m_entry->thread, m_entry->start});
    if (found != registry.entries.end() && found->second.lock() == m_entry)
        registry.entries.erase(found);
    // Only the thread that was raised: its id may belong to another one by now.
    if (m_entry->raised && startTime(m_entry->thread) == m_entry->start)
        setPolicy(m_entry->thread, m_entry->previousPolicy, m_entry->previousParam);
    m_entry->raised = false;
}

Hold::Hold(Hold &&) noexcept = default;

Hold &Hold::operator=(Hold &&other) noexcept
{
    if (this != &other) {
        Hold gone(std::move(*this));
        m_entry = std::move(other.m_entry);
    }
    return *this;
}

Outcome Hold::outcome() const
{
    return m_entry ? m_entry->outcome.load() : Outcome::Unchanged;
}

} // namespace brisola::RealtimeThread
