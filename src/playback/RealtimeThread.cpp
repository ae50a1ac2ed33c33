#include "playback/RealtimeThread.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <dbus/dbus.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>

namespace brisola::RealtimeThread {

namespace {

constexpr const char *kService = "org.freedesktop.RealtimeKit1";
constexpr const char *kPath = "/org/freedesktop/RealtimeKit1";
constexpr const char *kStandardSystemBus = "unix:path=/var/run/dbus/system_bus_socket";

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

    // Never destroyed: RealtimeKit's answers may come on the client's thread during exit.
    static Registry &instance()
    {
        static Registry *const registry = new Registry;
        return *registry;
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

struct MessageUnref {
    void operator()(DBusMessage *message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

struct Question {
    pid_t thread = 0;
    int priority = 0;
    std::chrono::milliseconds timeout = kRealtimeKitTimeout;
    std::function<bool()> wanted;
    std::function<void(Outcome)> answered;
};

// The process's one connection to the system bus for RealtimeKit, on a thread of its own, so that
// nothing else ever waits on the bus: questions queue up and are answered one at a time.
class RealtimeKitClient {
public:
    // Never destroyed, nor its thread joined: at exit the thread may still wait on the bus.
    static RealtimeKitClient &instance()
    {
        static RealtimeKitClient *const client = new RealtimeKitClient;
        return *client;
    }

    void ask(Question question)
    {
        std::unique_lock lock(m_mutex);
        if (!m_started && !start()) {
            lock.unlock();
            return question.answered(Outcome::Unchanged);
        }
        m_questions.push_back(std::move(question));
        m_asked.notify_one();
    }

private:
    // The caller holds the lock.
    bool start()
    {
        // Signals meant for the process go to threads that act on them, never to this one.
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        try {
            std::thread([this] { run(); }).detach();
            m_started = true;
        } catch (const std::system_error &) {
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return m_started;
    }

    [[noreturn]] void run()
    {
        for (;;) {
            std::unique_lock lock(m_mutex);
            m_asked.wait(lock, [this] { return !m_questions.empty(); });
            Question question = std::move(m_questions.front());
            m_questions.pop_front();
            lock.unlock();
            question.answered(answer(question));
        }
    }

    Outcome answer(const Question &question)
    {
        // A question whose asker let go while others were answered needs no bus.
        if ((question.wanted && !question.wanted()) || !connected(question.timeout))
            return Outcome::Unchanged;
        const std::optional<long long> maxPriority = property("MaxRealtimePriority", question.timeout);
        const std::optional<long long> maxRunTime =
            maxPriority ? property("RTTimeUSecMax", question.timeout) : std::nullopt;
        if (!maxPriority || !maxRunTime || *maxPriority < 1 || *maxRunTime < 1 ||
            !limitRunTime(std::chrono::microseconds(*maxRunTime)))
            return Outcome::Unchanged;
        if (question.wanted && !question.wanted())
            return Outcome::Unchanged;
        Message call(dbus_message_new_method_call(kService, kPath, kService, "MakeThreadRealtime"));
        const dbus_uint64_t thread = dbus_uint64_t(question.thread);
        const dbus_uint32_t priority =
            dbus_uint32_t(std::clamp<long long>(question.priority, 1, *maxPriority));
        if (!call || !dbus_message_append_args(call.get(), DBUS_TYPE_UINT64, &thread, DBUS_TYPE_UINT32,
                                               &priority, DBUS_TYPE_INVALID))
            return Outcome::Unchanged;
        return this->call(call.get(), question.timeout) ? Outcome::RealtimeKit : Outcome::Unchanged;
    }

    // A private connection (the process's shared one would be another library's to wait on),
    // authenticated and registered here in bounded steps: libdbus waits without end for a bus that
    // never finishes authenticating before it sends anything, and dbus_bus_register waits 25 s.
    bool connected(std::chrono::milliseconds timeout)
    {
        if (m_connection && dbus_connection_get_is_connected(m_connection))
            return true;
        disconnect();
        if (std::chrono::steady_clock::now() < m_retryAfter)
            return false;
        QByteArray address = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        if (address.isEmpty())
            address = kStandardSystemBus;
        DBusError error;
        dbus_error_init(&error);
        m_connection = dbus_connection_open_private(address.constData(), &error);
        dbus_error_free(&error);
        if (!m_connection) {
            pause();
            return false;
        }
        // libdbus would otherwise end the whole process when the bus goes away.
        dbus_connection_set_exit_on_disconnect(m_connection, false);
        const auto authenticateBy = std::chrono::steady_clock::now() + timeout;
        while (!dbus_connection_get_is_authenticated(m_connection)) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(authenticateBy -
                                                                           std::chrono::steady_clock::now());
            if (left.count() <= 0 || !dbus_connection_read_write(m_connection, int(left.count()))) {
                disconnect();
                pause();
                return false;
            }
        }
        Message hello(
            dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"));
        if (!hello || !call(hello.get(), timeout)) {
            disconnect();
            pause();
            return false;
        }
        return true;
    }

    std::optional<long long> property(const char *name, std::chrono::milliseconds timeout)
    {
        Message get(dbus_message_new_method_call(kService, kPath, DBUS_INTERFACE_PROPERTIES, "Get"));
        if (!get || !dbus_message_append_args(get.get(), DBUS_TYPE_STRING, &kService, DBUS_TYPE_STRING, &name,
                                              DBUS_TYPE_INVALID))
            return std::nullopt;
        const Message reply = call(get.get(), timeout);
        DBusMessageIter arguments, variant;
        if (!reply || !dbus_message_iter_init(reply.get(), &arguments) ||
            dbus_message_iter_get_arg_type(&arguments) != DBUS_TYPE_VARIANT)
            return std::nullopt;
        dbus_message_iter_recurse(&arguments, &variant);
        DBusBasicValue value{};
        switch (dbus_message_iter_get_arg_type(&variant)) {
        case DBUS_TYPE_INT32:
            dbus_message_iter_get_basic(&variant, &value);
            return value.i32;
        case DBUS_TYPE_UINT32:
            dbus_message_iter_get_basic(&variant, &value);
            return value.u32;
        case DBUS_TYPE_INT64:
            dbus_message_iter_get_basic(&variant, &value);
            return value.i64;
        case DBUS_TYPE_UINT64:
            dbus_message_iter_get_basic(&variant, &value);
            return value.u64 <= dbus_uint64_t(LLONG_MAX) ? std::optional<long long>(value.u64) : std::nullopt;
        default:
            return std::nullopt;
        }
    }

    // The reply, or none after an error reply or `timeout`. A bus that did not answer in time is let
    // go and left alone for a while.
    Message call(DBusMessage *message, std::chrono::milliseconds timeout)
    {
        if (!m_connection)
            return nullptr;
        DBusError error;
        dbus_error_init(&error);
        Message reply(
            dbus_connection_send_with_reply_and_block(m_connection, message, int(timeout.count()), &error));
        const bool unanswered = !reply && (dbus_error_has_name(&error, DBUS_ERROR_NO_REPLY) ||
                                           !dbus_connection_get_is_connected(m_connection));
        dbus_error_free(&error);
        // Nothing else is read on this connection: what came besides the reply (the bus's signals,
        // late replies) would pile up.
        while (DBusMessage *other = dbus_connection_pop_message(m_connection))
            dbus_message_unref(other);
        if (unanswered) {
            disconnect();
            pause();
        }
        return reply;
    }

    void disconnect()
    {
        if (!m_connection)
            return;
        dbus_connection_close(m_connection);
        dbus_connection_unref(m_connection);
        m_connection = nullptr;
    }

    void pause() { m_retryAfter = std::chrono::steady_clock::now() + kRealtimeKitPause; }

    std::mutex m_mutex;
    std::condition_variable m_asked;
    std::deque<Question> m_questions; // guarded by m_mutex
    bool m_started = false;           // guarded by m_mutex
    // Only the client's thread touches these.
    DBusConnection *m_connection = nullptr;
    std::chrono::steady_clock::time_point m_retryAfter;
};

void askRealtimeKit(pid_t thread, int priority, std::chrono::milliseconds timeout,
                    std::function<bool()> wanted, std::function<void(Outcome)> answered)
{
    RealtimeKitClient::instance().ask({thread, priority, timeout, std::move(wanted), std::move(answered)});
}

} // namespace

void askRealtimeKit(pid_t thread, int priority, std::function<void(Outcome)> answered,
                    std::chrono::milliseconds timeout)
{
    askRealtimeKit(thread, priority, timeout, {}, std::move(answered));
}

Hold::Hold(pid_t thread, int priority, std::chrono::milliseconds realtimeKitTimeout)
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
    askRealtimeKit(thread, priority, realtimeKitTimeout, wanted, [entry, &registry](Outcome answer) {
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
