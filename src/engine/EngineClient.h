#pragma once

#include "engine/EngineLocator.h"
#include "engine/EngineProcessLedger.h"
#include "engine/EngineProgress.h"
#include "engine/EngineResults.h"
#include "engine/EngineSection.h"
#include "engine/Multipart.h"
#include "engine/RenderedSheet.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QProcess;

namespace brisola {

// The one owner of the local analysis engine process and the runner of its three jobs. It lives on
// the main thread; its operations are coroutines that interleave only at their awaits, so the
// engine state is touched by one of them at a time. Progress reaches the callbacks on the main
// thread. Jobs throw EngineFailure subclasses (EngineError for the engine's own failures).
class EngineClient : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString root;       // engine root, working in itself; empty: EngineLocator::locate()
        QString logFolder;  // private folder of the engine log; empty: EngineLog::defaultFolder()
        QString ledgerPath; // file of launched engines; empty: EngineProcessLedger::defaultPath()
        int healthAttempts = 60;
        std::chrono::milliseconds healthInterval{200};
        std::chrono::milliseconds stopGrace{3000}; // between the termination and the kill signal
    };

    explicit EngineClient(QObject *parent = nullptr);
    explicit EngineClient(Options options, QObject *parent = nullptr);
    // Ends the engine this client holds, so that no engine outlives the application.
    ~EngineClient() override;

    QCoro::Task<RenderedSheet> renderVelora(QString audioPath, QString title, QString sheetType,
                                            bool bassChords, EngineProgressFn uploadProgress);
    // Stem name -> absolute path of its file under the engine root; never empty.
    QCoro::Task<std::map<QString, QString>> separateStems(QString audioPath, EngineProgressFn uploadProgress);
    QCoro::Task<QList<EngineSection>> analyzeSections(QString audioPath, EngineProgressFn uploadProgress);

    // Ends the held engine's whole process group and any engine left by an earlier run; never
    // throws. The next job launches a fresh engine.
    QCoro::Task<> stopServer();

    static std::optional<QString> resolveOutputPath(const QString &path, const QString &root);
    // A port on 127.0.0.1 that was free a moment ago; nothing when none can be had.
    static std::optional<quint16> freePort();

    QString root() const { return m_engine.root; }
    QUrl baseUrl() const { return m_baseUrl; }
    QString logFilePath() const;
    QString sessionToken() const { return m_sessionToken; }
    bool serverStartedWithoutModels() const { return m_serverStartedWithoutModels; }
    // The held engine's process id, 0 when none is held.
    qint64 serverPid() const;

Q_SIGNALS:
    // A launch has ended, well or not; jobs waiting to share it look again.
    void launchSettled();

private:
    struct Launch;
    struct PollControl;
    struct Job {
        QString apiPath;
        bool requiresModels = false;
        Multipart::Fields fields; // without "job_id"
        QString audioPath;
    };

    QCoro::Task<EngineResults::JobReply> runJob(Job job, EngineProgressFn progress);
    QCoro::Task<EngineResults::JobReply> send(QString apiPath, QString boundary, QByteArray head,
                                              QString audioPath, QByteArray tail, EngineProgressFn progress);
    struct UploadOutcome;
    QCoro::Task<UploadOutcome> upload(QString apiPath, QString boundary, QByteArray head, QString audioPath,
                                      QByteArray tail, EngineProgressFn progress);
    static QCoro::Task<> pollStatus(QPointer<EngineClient> client, QString jobId, EngineProgressFn update,
                                    std::shared_ptr<PollControl> control);
    QCoro::Task<> ensureServer(bool requiresModels);
    QCoro::Task<> launchServer(bool requiresModels);
    QCoro::Task<bool> isHealthy();
    QCoro::Task<> endLeftoverEngines();
    void retire(QProcess *process);
    // The termination signal to the group now, the kill signal to what is left after the grace.
    void terminateGroup(qint64 pgid);
    QCoro::Task<> waitUntilGroupsEnd(std::vector<qint64> groups, std::chrono::milliseconds grace);
    // Never resumes once the client is destroyed; every wait of the client's own state uses it.
    QCoro::Task<> pause(std::chrono::milliseconds duration);
    void rememberInLedger(const EngineProcessRecord &record);
    void forgetInLedger(qint64 pid);

    EngineLocator::Folders m_engine;
    QString m_logFolder;
    QString m_ledgerPath;
    Options m_options;
    bool m_serverStartedWithoutModels = false;
    int m_jobsInFlight = 0;
    static constexpr int kProbesBeforeRelaunch = 3;
    QUrl m_baseUrl;
    QString m_sessionToken;
    QNetworkAccessManager *m_probes; // health probes and status polls; uploads go through EngineUpload
    QPointer<QProcess> m_server;
    std::shared_ptr<Launch> m_launch; // the launch in flight, shared by every job that needs it
};

} // namespace brisola
