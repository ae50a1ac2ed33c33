#include "engine/EngineClient.h"

#include "core/UuidText.h"
#include "engine/EngineError.h"
#include "engine/EngineJobProtocol.h"
#include "engine/EngineLocator.h"
#include "engine/EngineLog.h"
#include "engine/EngineText.h"
#include "engine/EngineUpload.h"
#include "engine/MultipartStream.h"
#include "platform/ChildProcess.h"
#include "platform/PrivateFiles.h"
#include "platform/ProcessGroups.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>

#include <sodium.h>

#include <arpa/inet.h>
#include <coroutine>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace brisola {

namespace {

const QString kEngineNotFound = QStringLiteral("The local Brisola engine was not found. Reinstall the app.");

// Health and status replies are a few bytes; anything larger is cut off instead of being held
// whole in memory.
constexpr qint64 kMaxProbeReply = 64 * 1024;
// How long the engine's start script may take to be running.
constexpr std::chrono::milliseconds kStartLimit{30'000};

void boundReply(QNetworkReply *reply)
{
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMaxProbeReply || total > kMaxProbeReply)
            reply->abort();
    });
}

QByteArray boundedBody(QNetworkReply *reply)
{
    if (!reply->isOpen() || reply->bytesAvailable() > kMaxProbeReply)
        return QByteArray();
    return reply->read(kMaxProbeReply);
}

QString makeSessionToken()
{
    if (sodium_init() >= 0) {
        unsigned char bytes[32];
        randombytes_buf(bytes, sizeof bytes);
        const QString token =
            QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex());
        sodium_memzero(bytes, sizeof bytes);
        return token;
    }
    return uuidText(newUuid()) + uuidText(newUuid());
}

// An HTTP reply, also one with an error status, as opposed to a failed exchange.
bool isHttpReply(const QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto error = reply->error();
    // Codes below 200 are connection, time-out and proxy failures; from 200 up they stand for
    // HTTP status codes that came with a reply.
    return status.isValid() && (error == QNetworkReply::NoError || int(error) >= 200);
}

int httpStatus(const QNetworkReply *reply)
{
    return isHttpReply(reply) ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

QProcessEnvironment engineEnvironment(const QString &token, quint16 port, const QString &logPath,
                                      bool requiresModels, const QString &modelsFolder,
                                      const QString &workFolder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &key : environment.keys()) {
        if (key.startsWith(QLatin1String("DYLD_")) || key.startsWith(QLatin1String("LD_")))
            environment.remove(key);
    }
    environment.insert(QStringLiteral("BZ_AUTH_TOKEN"), token);
    environment.insert(QStringLiteral("BRISOLA_ENGINE_PORT"), QString::number(port));
    environment.insert(QStringLiteral("BRISOLA_ENGINE_LOG"), logPath);
    environment.insert(QStringLiteral("BRISOLA_ENGINE_WORK_DIR"), workFolder);
    // Exactly one of the two, so that an engine launched for models is never told it may do without.
    if (requiresModels) {
        environment.insert(QStringLiteral("BRISOLA_MODELS_DIR"), modelsFolder);
        environment.remove(QStringLiteral("BRISOLA_ALLOW_NO_MODELS"));
    } else {
        environment.insert(QStringLiteral("BRISOLA_ALLOW_NO_MODELS"), QStringLiteral("1"));
        environment.remove(QStringLiteral("BRISOLA_MODELS_DIR"));
    }
    return environment;
}

} // namespace

struct EngineClient::Launch {
    bool done = false;
    std::exception_ptr error;
};

// The status polling beside one upload: cancelling it abandons the poll in flight and cuts its
// pause short.
struct EngineClient::PollControl {
    bool cancelled = false;
    QPointer<QNetworkReply> reply;
    QTimer timer;
    std::coroutine_handle<> sleeper;

    PollControl()
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [this] { wake(); });
    }
    void wake()
    {
        if (auto handle = std::exchange(sleeper, {}))
            handle.resume();
    }
    void cancel()
    {
        cancelled = true;
        if (reply)
            reply->abort();
        if (timer.isActive())
            timer.start(0);
    }

    struct Pause {
        PollControl *control;
        int milliseconds;
        bool await_ready() const noexcept { return control->cancelled; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            control->sleeper = handle;
            control->timer.start(milliseconds);
        }
        void await_resume() const noexcept {}
    };
    Pause pause(int milliseconds) { return Pause{this, milliseconds}; }
};

struct EngineClient::UploadOutcome {
    bool httpReply = false;
    int status = 0;
    QByteArray body;
    bool connectionRefused = false;
    bool audioUnreadable = false;
    QString errorText;
};

EngineClient::EngineClient(QObject *parent) : EngineClient(Options{}, parent) {}

EngineClient::EngineClient(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)),
      m_baseUrl(EngineJobProtocol::baseUrl(EngineJobProtocol::kDefaultPort)),
      m_sessionToken(makeSessionToken()), m_probes(new QNetworkAccessManager(this))
{
    m_engine = m_options.root.isEmpty() ? EngineLocator::locate() : EngineLocator::inRoot(m_options.root);
    m_logFolder = m_options.logFolder.isEmpty() ? EngineLog::defaultFolder() : m_options.logFolder;
    m_ledgerPath = m_options.ledgerPath.isEmpty() ? EngineProcessLedger::defaultPath() : m_options.ledgerPath;
    // The token and the user's audio go straight to the loopback engine, never through a proxy.
    m_probes->setProxy(QNetworkProxy::NoProxy);
}

EngineClient::~EngineClient()
{
    const auto processes = findChildren<QProcess *>();
    std::vector<std::pair<QProcess *, qint64>> running;
    for (QProcess *process : processes) {
        if (process->state() != QProcess::NotRunning && process->processId() > 0) {
            running.emplace_back(process, process->processId());
            ProcessGroups::signalGroup(process->processId(), SIGTERM);
        }
    }
    for (const auto &[process, pid] : running) {
        process->waitForFinished(int(m_options.stopGrace.count()));
        if (ProcessGroups::groupExists(pid))
            ProcessGroups::signalGroup(pid, SIGKILL);
        process->waitForFinished(1000);
        process->disconnect(this);
        forgetInLedger(pid);
    }
}

QString EngineClient::logFilePath() const
{
    return QDir(m_logFolder).filePath(QString::fromLatin1(EngineLog::kFileName));
}

qint64 EngineClient::serverPid() const
{
    return m_server ? m_server->processId() : 0;
}

std::optional<QString> EngineClient::resolveOutputPath(const QString &path, const QString &root)
{
    return EngineResults::resolveOutputPath(path, root);
}

std::optional<quint16> EngineClient::freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    std::optional<quint16> port;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0 &&
        ntohs(address.sin_port) != 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

QCoro::Task<RenderedSheet> EngineClient::renderVelora(QString audioPath, QString title, QString sheetType,
                                                      bool bassChords, EngineProgressFn uploadProgress)
{
    Job job{QStringLiteral("api/render"),
            true,
            {{QStringLiteral("title"), title},
             {QStringLiteral("job_id"), QString()},
             {QStringLiteral("sheet_type"), sheetType},
             {QStringLiteral("bass_chords"), bassChords ? QStringLiteral("1") : QStringLiteral("0")}},
            audioPath};
    const auto reply = co_await runJob(std::move(job), std::move(uploadProgress));
    co_return EngineResults::renderResult(reply, m_engine.work, m_sessionToken);
}

QCoro::Task<std::map<QString, QString>> EngineClient::separateStems(QString audioPath,
                                                                    EngineProgressFn uploadProgress)
{
    Job job{QStringLiteral("api/stems"), true, {{QStringLiteral("job_id"), QString()}}, audioPath};
    const auto reply = co_await runJob(std::move(job), std::move(uploadProgress));
    co_return EngineResults::stemsResult(reply, m_engine.work, m_sessionToken);
}

QCoro::Task<QList<EngineSection>> EngineClient::analyzeSections(QString audioPath,
                                                                EngineProgressFn uploadProgress)
{
    Job job{QStringLiteral("api/sections"), false, {{QStringLiteral("job_id"), QString()}}, audioPath};
    const auto reply = co_await runJob(std::move(job), std::move(uploadProgress));
    co_return EngineResults::sectionsResult(reply, m_sessionToken);
}

QCoro::Task<EngineResults::JobReply> EngineClient::runJob(Job job, EngineProgressFn progress)
{
    co_await ensureServer(job.requiresModels);

    const QString jobId = uuidText(newUuid());
    const QString boundary = QStringLiteral("brisola-") + uuidText(newUuid());
    for (auto &[name, value] : job.fields) {
        if (name == QLatin1String("job_id"))
            value = jobId;
    }
    {
        // The audio is streamed during the upload; a file that cannot be read fails here, before
        // anything is reported.
        QFile audio(job.audioPath);
        if (!audio.open(QIODevice::ReadOnly) || audio.isSequential())
            throw EngineFileError(
                QStringLiteral("The audio file could not be read: %1")
                    .arg(audio.isOpen() ? QStringLiteral("not a regular file") : audio.errorString()));
    }
    const QByteArray head =
        Multipart::head(boundary, job.fields, QFileInfo(job.audioPath).fileName(), QStringLiteral("audio"));
    const QByteArray tail = Multipart::tail(boundary);

    if (progress)
        progress(EngineProgress{0.02, QStringLiteral("Preparing your audio"), 0});

    auto control = std::make_shared<PollControl>();
    pollStatus(QPointer<EngineClient>(this), jobId, progress, control);
    EngineResults::JobReply reply;
    ++m_jobsInFlight;
    const auto settled = qScopeGuard([this] { --m_jobsInFlight; });
    try {
        reply = co_await send(job.apiPath, boundary, head, job.audioPath, tail, progress);
    } catch (...) {
        control->cancel();
        throw;
    }
    control->cancel();
    co_return reply;
}

QCoro::Task<EngineResults::JobReply> EngineClient::send(QString apiPath, QString boundary, QByteArray head,
                                                        QString audioPath, QByteArray tail,
                                                        EngineProgressFn progress)
{
    const QPointer<QProcess> target = m_server;
    auto outcome = co_await upload(apiPath, boundary, head, audioPath, tail, progress);
    if (!outcome.httpReply && outcome.connectionRefused) {
        // The engine went away after answering its probe: launch a new one (with models, whatever
        // the job) and send the same body, job id included, once more to its port.
        if (target && m_server == target) {
            retire(m_server);
            m_server = nullptr;
        }
        co_await ensureServer(true);
        outcome = co_await upload(apiPath, boundary, head, audioPath, tail, progress);
    }
    if (outcome.audioUnreadable)
        throw EngineFileError(QStringLiteral("The audio file could not be read: %1").arg(outcome.errorText));
    if (!outcome.httpReply)
        throw EngineTransportError(outcome.connectionRefused, outcome.errorText);
    co_return EngineResults::JobReply{outcome.status, outcome.body};
}

QCoro::Task<EngineClient::UploadOutcome> EngineClient::upload(QString apiPath, QString boundary,
                                                              QByteArray head, QString audioPath,
                                                              QByteArray tail, EngineProgressFn progress)
{
    auto stream = std::make_unique<MultipartStream>(head, audioPath, tail);
    if (!stream->open(QIODevice::ReadOnly))
        throw EngineFileError(
            QStringLiteral("The audio file could not be read: %1").arg(stream->errorString()));
    const qint64 size = stream->size();
    const QByteArray requestHead =
        EngineJobProtocol::jobRequestHead(m_baseUrl, apiPath, m_sessionToken, boundary, size);
    auto *upload =
        new EngineUpload(quint16(m_baseUrl.port()), requestHead, std::move(stream),
                         EngineJobProtocol::kJobTimeoutMs, EngineJobProtocol::kJobTotalTimeoutMs, this);
    QObject::connect(upload, &EngineUpload::uploadProgress, upload, [progress](qint64 sent, qint64 total) {
        if (const auto report = EngineJobProtocol::uploadProgress(sent, total); report && progress)
            progress(*report);
    });
    upload->start();
    if (!upload->isFinished())
        co_await qCoro(upload, &EngineUpload::finished);
    const auto &result = upload->outcome();
    UploadOutcome outcome{result.httpReply,         result.status,         result.body,
                          result.connectionRefused, result.bodyUnreadable, result.errorText};
    upload->deleteLater();
    co_return outcome;
}

QCoro::Task<> EngineClient::pollStatus(QPointer<EngineClient> client, QString jobId, EngineProgressFn update,
                                       std::shared_ptr<PollControl> control)
{
    // Runs until its job cancels it; every round waits for an answer (at most 5 s) and 0.5 s.
    while (!control->cancelled && client) {
        // The current address each time, so a relaunch on a new port is followed.
        const auto request =
            EngineJobProtocol::statusRequest(client->m_baseUrl, client->m_sessionToken, jobId);
        if (!request)
            co_return;
        const QString token = client->m_sessionToken;
        QNetworkReply *reply = client->m_probes->get(*request);
        boundReply(reply);
        control->reply = reply;
        co_await reply;
        control->reply = nullptr;
        const int status = httpStatus(reply);
        const QByteArray body = boundedBody(reply);
        reply->deleteLater();
        if (control->cancelled || !client)
            co_return;
        if (auto report = EngineJobProtocol::statusProgress(status, body)) {
            report->status = EngineText::fromReply(report->status, token);
            if (update)
                update(*report);
        }
        co_await control->pause(500);
    }
}

QCoro::Task<> EngineClient::ensureServer(bool requiresModels)
{
    const QFileInfo script(EngineLocator::startScript(m_engine.root));
    if (m_engine.root.isEmpty() || !script.isFile() || !script.isExecutable())
        throw EngineError::serverUnavailable(kEngineNotFound);

    // Each round returns, throws, or waits for a launch in flight, which ends within its health
    // wait; the bound only guards against a state that keeps changing under us.
    for (int round = 0; round < 100; ++round) {
        if (m_launch) {
            // Share the launch another job started instead of ending its engine with a second one.
            const auto launch = m_launch;
            while (!launch->done)
                co_await qCoro(this, &EngineClient::launchSettled);
            if (launch->error)
                std::rethrow_exception(launch->error);
            continue;
        }
        // Only an engine this client launched and still holds is reused; anything else that may
        // answer on a port is never trusted with the token or the audio.
        QProcess *held = m_server;
        if (held && held->state() == QProcess::Running) {
            // A busy engine may be slow to answer: a job in flight counts as life, and only a few
            // failed probes in a row retire it with its jobs.
            bool healthy = m_jobsInFlight > 0;
            for (int probe = 0; !healthy && probe < kProbesBeforeRelaunch && !m_launch && m_server == held;
                 ++probe)
                healthy = co_await isHealthy();
            if (m_launch || m_server != held)
                continue;
            if (healthy && (!requiresModels || !m_serverStartedWithoutModels))
                co_return;
        }
        const auto launch = std::make_shared<Launch>();
        m_launch = launch;
        try {
            co_await launchServer(requiresModels);
        } catch (...) {
            launch->error = std::current_exception();
        }
        launch->done = true;
        m_launch.reset();
        emit launchSettled();
        if (launch->error)
            std::rethrow_exception(launch->error);
        co_return;
    }
    throw EngineError::serverUnavailable(QString());
}

QCoro::Task<> EngineClient::launchServer(bool requiresModels)
{
    co_await endLeftoverEngines();
    if (m_server) {
        retire(m_server);
        m_server = nullptr;
    }
    // No fixed fallback port: whatever listens there would receive the token and the audio.
    const auto port = freePort();
    if (!port)
        throw EngineError::serverUnavailable(QString());
    m_baseUrl = EngineJobProtocol::baseUrl(*port);
    m_serverStartedWithoutModels = !requiresModels;

    const QString script = EngineLocator::startScript(m_engine.root);
    const QString logPath = logFilePath();
    EngineLog::preparePrivateFolder(m_logFolder);
    EngineLog::createEmpty(logPath);
    // An installed engine works in a folder of this user's, private like the jobs in it.
    if (m_engine.work != m_engine.root) {
        if (const auto failure = PrivateFiles::preparePrivateFolder(m_engine.work))
            throw EngineFileError(QStringLiteral("The engine's working folder cannot be prepared at %1: %2")
                                      .arg(QDir::toNativeSeparators(m_engine.work),
                                           QString::fromLocal8Bit(std::strerror(failure->error))));
    }

    auto *process = new QProcess(this);
    process->setProgram(script);
    process->setWorkingDirectory(m_engine.work);
    process->setProcessEnvironment(
        engineEnvironment(m_sessionToken, *port, logPath, requiresModels, m_engine.models, m_engine.work));
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(logPath, QIODevice::Append);
    process->setStandardErrorFile(logPath, QIODevice::Append);
    // Its own session and process group, so that ending the group reaches whatever it spawns.
    ChildProcess::prepare(*process, ChildProcess::Group::Own);
    process->start();
    // Waited for on the event loop: a slow start must not freeze the application.
    const QPointer<EngineClient> self(this);
    const QPointer<QProcess> launched(process);
    const auto startDeadline = std::chrono::steady_clock::now() + kStartLimit;
    while (launched && launched->state() == QProcess::Starting) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            startDeadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds(0))
            break;
        co_await qCoro(launched.data(), &QProcess::stateChanged, left);
        if (!self)
            co_return;
    }
    if (!launched || launched->state() != QProcess::Running) {
        const QString reason = launched ? launched->errorString() : QStringLiteral("it was stopped");
        delete launched.data();
        throw EngineFileError(QStringLiteral("The local engine could not be launched: %1").arg(reason));
    }
    const qint64 pid = process->processId();
    m_server = process;
    if (const auto record = EngineProcessLedger::identify(pid, script))
        rememberInLedger(EngineProcessLedger::ownedByThisProcess(*record));
    connect(process, &QProcess::finished, this, [this, pid] { forgetInLedger(pid); });

    for (int attempt = 0; attempt < m_options.healthAttempts; ++attempt) {
        const bool healthy = co_await isHealthy();
        if (!self)
            co_return;
        if (!launched || m_server != launched)
            throw EngineError::serverUnavailable(QString()); // stopped while it started
        if (healthy)
            co_return;
        if (launched->state() == QProcess::NotRunning)
            break;
        co_await pause(m_options.healthInterval);
    }
    // The failed engine stays held until the next launch replaces it, but it does not stay running.
    if (launched && launched->state() != QProcess::NotRunning)
        terminateGroup(pid);
    throw EngineError::serverUnavailable(EngineText::fromLog(EngineLog::readTail(logPath), m_sessionToken));
}

QCoro::Task<bool> EngineClient::isHealthy()
{
    QNetworkReply *reply = m_probes->get(EngineJobProtocol::healthRequest(m_baseUrl, m_sessionToken));
    boundReply(reply);
    co_await reply;
    const int status = httpStatus(reply);
    const QByteArray body = boundedBody(reply);
    reply->deleteLater();
    co_return EngineJobProtocol::isHealthy(status, body);
}

QCoro::Task<> EngineClient::stopServer()
{
    std::vector<qint64> groups;
    if (m_server) {
        if (m_server->state() != QProcess::NotRunning)
            groups.push_back(m_server->processId());
        retire(m_server);
        m_server = nullptr;
    }
    co_await endLeftoverEngines();
    co_await waitUntilGroupsEnd(groups, m_options.stopGrace);
}

QCoro::Task<> EngineClient::endLeftoverEngines()
{
    QList<qint64> own;
    for (const QProcess *process : findChildren<QProcess *>()) {
        if (process->state() != QProcess::NotRunning)
            own.append(process->processId());
    }
    std::vector<EngineProcessRecord> keep;
    std::vector<qint64> ending;
    for (const auto &record : EngineProcessLedger::read(m_ledgerPath)) {
        if (own.contains(record.pid) || EngineProcessLedger::ownerIsAlive(record)) {
            // Ours, or the engine of another running copy of the application: never ended here.
            keep.push_back(record);
        } else if (EngineProcessLedger::isSameEngine(record)) {
            // An engine of an earlier run of ours: the checks above make sure the pid still names it.
            ProcessGroups::signalGroup(record.pid, SIGTERM);
            ending.push_back(record.pid);
        }
    }
    EngineProcessLedger::write(m_ledgerPath, keep);
    co_await waitUntilGroupsEnd(ending, m_options.stopGrace);
}

void EngineClient::retire(QProcess *process)
{
    if (!process)
        return;
    // Signal the group only while the leader is unreaped: its pid cannot have been reused then.
    if (process->state() != QProcess::NotRunning && process->processId() > 0) {
        terminateGroup(process->processId());
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
    } else {
        process->deleteLater();
    }
}

void EngineClient::terminateGroup(qint64 pgid)
{
    ProcessGroups::signalGroup(pgid, SIGTERM);
    QTimer::singleShot(m_options.stopGrace, this, [pgid] {
        if (ProcessGroups::groupExists(pgid))
            ProcessGroups::signalGroup(pgid, SIGKILL);
    });
}

QCoro::Task<> EngineClient::pause(std::chrono::milliseconds duration)
{
    // The timer is the client's own: once the client is gone nothing resumes a coroutine that
    // waits here and would go on with the client's state (as with a reply of its network manager).
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->start(duration);
    co_await timer;
    timer->deleteLater();
}

QCoro::Task<> EngineClient::waitUntilGroupsEnd(std::vector<qint64> groups, std::chrono::milliseconds grace)
{
    const auto anyLeft = [&groups] {
        return std::any_of(groups.begin(), groups.end(),
                           [](qint64 group) { return ProcessGroups::groupExists(group); });
    };
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (anyLeft() && std::chrono::steady_clock::now() < deadline)
        co_await pause(std::chrono::milliseconds(25));
    for (const qint64 group : groups) {
        if (ProcessGroups::groupExists(group))
            ProcessGroups::signalGroup(group, SIGKILL);
    }
    for (int round = 0; round < 40 && anyLeft(); ++round)
        co_await pause(std::chrono::milliseconds(25));
}

void EngineClient::rememberInLedger(const EngineProcessRecord &record)
{
    auto records = EngineProcessLedger::read(m_ledgerPath);
    std::erase_if(records, [&](const EngineProcessRecord &other) { return other.pid == record.pid; });
    records.push_back(record);
    EngineProcessLedger::write(m_ledgerPath, records);
}

void EngineClient::forgetInLedger(qint64 pid)
{
    auto records = EngineProcessLedger::read(m_ledgerPath);
    if (std::erase_if(records, [pid](const EngineProcessRecord &record) { return record.pid == pid; }) > 0)
        EngineProcessLedger::write(m_ledgerPath, records);
}

} // namespace brisola
