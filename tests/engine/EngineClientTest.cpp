/*
 * Exercises EngineClient and EngineLocator against FakeEngineRoot, a fake engine in a temporary
 * root that takes its behaviour from a JSON config and records each launch and each request it
 * gets. Jobs are coroutines: run() drives one to its result, failureOf() turns an EngineFailure
 * into its text, and Progress collects the reports a job sends. The tests check how the engine
 * process is launched, the exact bytes uploaded and the progress steps. They also check when a
 * running engine is reused, replaced or ended, including engines that die, never answer, flood
 * their replies or vanish during a job.
 */
#include "FakeEngineRoot.h"

#include "engine/EngineClient.h"
#include "engine/EngineError.h"
#include "engine/EngineLocator.h"
#include "engine/Multipart.h"

#include "TestLoop.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace brisola;
using namespace brisola::test;
using nlohmann::json;

namespace {

// Made of 5 header bytes, 200,000 filler bytes, then a CR LF and dashes shaped like a multipart
// delimiter, 200,012 bytes in all. The explicit length keeps the embedded zero byte. The upload
// test compares the body byte for byte, so these bytes must pass through unchanged.
const QByteArray kAudio =
    QByteArray("ID3\x03\x00", 5) + QByteArray(200'000, '\x5a') + QByteArray("\r\n--end", 7);

// The callback captures this, so a Progress must outlive every job that was given its callback.
struct Progress {
    std::vector<EngineProgress> reports;
    EngineProgressFn callback()
    {
        return [this](const EngineProgress &report) { reports.push_back(report); };
    }
};

// Forwards to runTask, which runs the task until it ends and limits how long that may take.
template <typename T> T run(QCoro::Task<T> &&task)
{
    return runTask(std::move(task));
}

// Returns the EngineFailure's text, or "<no failure>" when the operation returns normally, so
// EXPECT_EQ shows a readable mismatch; any other exception passes through.
template <typename Operation> QString failureOf(Operation operation)
{
    try {
        operation();
    } catch (const EngineFailure &failure) {
        return failure.text();
    }
    return QStringLiteral("<no failure>");
}

// lstat reads a link's own mode, not its target's. The mask keeps the permission, setuid, setgid
// and sticky bits. If lstat fails, the zeroed struct gives 0.
int fileMode(const QString &path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return int(info.st_mode & 07777);
}

// Restores the process environment a test changed.
class ScopedEnvironment {
public:
    // Before each set, the earlier value is saved, or nullopt if the variable was unset. Setting
    // one name twice saves two entries; the destructor walks them newest first, so the value from
    // before the first set is restored last and wins.
    void set(const char *name, const QByteArray &value)
    {
        m_saved.emplace_back(name,
                             qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                qputenv(it->first.c_str(), *it->second);
            else
                qunsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<QByteArray>>> m_saved;
};

// Gives a std::string for nlohmann::json comparisons and gtest messages.
std::string str(const QString &text)
{
    return text.toStdString();
}

} // namespace

TEST(EngineLocator, engineRootLiesInTheUserDataFolder)
{
    // installedEngineRoot lies under the generic data location, and startScript appends
    // scripts/BZRunServer.sh to whatever root it is given.
    EXPECT_EQ(EngineLocator::installedEngineRoot(),
              QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                  QStringLiteral("/Brisola/Engine/BrisolaEngine.bundle/Contents/Resources"));
    EXPECT_TRUE(EngineLocator::startScript(QStringLiteral("/r"))
                    .endsWith(QStringLiteral("/r/scripts/BZRunServer.sh")));
}

// The engine that `cmake --install` puts beside the program is found from the program's folder and
// works in the user's cache (an installation is not writable); without one, the engine that
// scripts/run installs into the user's data folder works in its own root.
TEST(EngineLocator, theEngineInstalledWithTheProgramComesFirstAndWorksInTheCache)
{
    // Prefix, data and cache folders sit apart under one temporary folder; the program folder
    // passed to locate decides whether the prefix install is reached.
    const QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("prefix"));
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString cache = dir.filePath(QStringLiteral("cache"));
    const QString installed = prefix + QStringLiteral("/libexec/brisola/engine");
    const QString user = data + QStringLiteral("/Brisola/Engine/BrisolaEngine.bundle/Contents/Resources");
    // Creates an empty start script under root with the given permissions; the cases below differ
    // only in the execute bit.
    const auto makeScript = [](const QString &root, QFileDevice::Permissions permissions) {
        const QString script = EngineLocator::startScript(root);
        QDir().mkpath(QFileInfo(script).path());
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        file.setPermissions(permissions);
    };
    // An installed engine works in cache/Brisola/Engine, while the user's engine works in its own
    // root.
    const EngineLocator::Folders inCache{installed, installed + QStringLiteral("/models"),
                                         cache + QStringLiteral("/Brisola/Engine")};
    const EngineLocator::Folders inData{user, user + QStringLiteral("/models"), user};

    makeScript(user, QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(EngineLocator::locate(prefix + QStringLiteral("/bin"), data, cache), inData)
        << "nothing installed beside the program";
    // This script is readable and writable but not executable, so it is skipped and the user's
    // engine is still chosen.
    makeScript(installed, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(EngineLocator::locate(prefix + QStringLiteral("/bin"), data, cache), inData)
        << "an installed script that cannot run";
    makeScript(installed, QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(EngineLocator::locate(prefix + QStringLiteral("/bin"), data, cache), inCache);
    // A trailing slash on the program folder gives the same result.
    EXPECT_EQ(EngineLocator::locate(prefix + QStringLiteral("/bin/"), data, cache), inCache);
    // A program folder outside prefix/bin does not reach the installed engine, so the data folder
    // is used.
    EXPECT_EQ(EngineLocator::locate(dir.filePath(QStringLiteral("build/src/app")), data, cache), inData)
        << "a program in the build tree";
    // An empty data folder still finds the installed engine.
    EXPECT_EQ(EngineLocator::locate(prefix + QStringLiteral("/bin"), QString(), cache), inCache);
    EXPECT_EQ(EngineLocator::locate(dir.filePath(QStringLiteral("elsewhere")), QString(), cache),
              EngineLocator::Folders{})
        << "no data folder and nothing installed: no engine";
}

TEST(EngineClient, missingOrNotExecutableScriptFailsBeforeAnythingStarts)
{
    FakeEngineRoot fake;
    const QString audio = fake.writeAudio(QStringLiteral("a.mp3"), kAudio);
    const QString script = EngineLocator::startScript(fake.root());
    // First a script that is present but not executable, then one that is gone; each must fail
    // with the same text before any progress report, launch or log file.
    for (const bool remove : {false, true}) {
        if (remove)
            QFile::remove(script);
        else
            QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner);
        EngineClient client(fake.options());
        Progress progress;
        EXPECT_EQ(failureOf([&] { run(client.analyzeSections(audio, progress.callback())); }),
                  QStringLiteral("The local Brisola engine was not found. Reinstall the app."));
        EXPECT_TRUE(progress.reports.empty());
        EXPECT_TRUE(fake.launches().empty());
        EXPECT_FALSE(QFileInfo::exists(client.logFilePath()));
    }
}

TEST(EngineClient, renderLaunchesTheEngineByContractAndUploadsTheExactBody)
{
    ScopedEnvironment environment;
    // LD_ and DYLD_ variables must not reach the engine and BRISOLA_KEEP_ME must. The stale token
    // and port must be replaced, and BRISOLA_ALLOW_NO_MODELS must be dropped for a render.
    environment.set("LD_BRISOLA_PROBE", "1");
    environment.set("DYLD_BRISOLA_PROBE", "1");
    environment.set("BRISOLA_KEEP_ME", "kept");
    environment.set("BZ_AUTH_TOKEN", "stale");
    environment.set("BRISOLA_ENGINE_PORT", "1");
    environment.set("BRISOLA_ALLOW_NO_MODELS", "1");

    // The second poll for the job shows that the client has handled the engine's answer to the first.
    FakeEngineRoot fake(json{{"replyAfterPolls", 2},
                             {"files", {{"out/{job}/chords.txt", "C"}, {"out/{job}/metro.json", "{}"}}}});
    // A non-ASCII file name and a title with quotes are both carried through to the multipart body
    // checked below.
    const QString audio = fake.writeAudio(QStringLiteral("Canção do mar.mp3"), kAudio);
    EngineClient client(fake.options());
    // Before any launch the URL carries 8765; the launched engine gets another port, checked
    // further down.
    EXPECT_EQ(client.baseUrl().port(), 8765);
    // The session token is 64 lowercase hex digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(client.sessionToken()).hasMatch());
    Progress progress;

    const RenderedSheet sheet = run(client.renderVelora(audio, QStringLiteral("Sea \"Song\""),
                                                        QStringLiteral("vocal"), true, progress.callback()));

    // The engine process: own session, working directory, stdin, environment, log.
    const qint64 pid = client.serverPid();
    ASSERT_GT(pid, 0);
    // sid equals pid, so the engine leads a session of its own.
    const json launch = fake.launchOf(pid);
    EXPECT_EQ(launch["sid"], pid);
    EXPECT_EQ(launch["argv"][1], "BZServer");
    EXPECT_EQ(QFileInfo(QString::fromStdString(launch["cwd"])).canonicalFilePath(),
              QFileInfo(fake.root()).canonicalFilePath());
    EXPECT_EQ(launch["stdin"], "/dev/null");
    const json env = launch["env"];
    // No variable starting with LD_ or DYLD_ is passed on, whatever was in the test's environment.
    for (const auto &[name, value] : env.items())
        EXPECT_FALSE(name.rfind("LD_", 0) == 0 || name.rfind("DYLD_", 0) == 0) << name;
    EXPECT_EQ(env["BRISOLA_KEEP_ME"], "kept");
    EXPECT_EQ(env["BZ_AUTH_TOKEN"], str(client.sessionToken()));
    EXPECT_EQ(env["BRISOLA_ENGINE_PORT"], std::to_string(client.baseUrl().port()));
    EXPECT_NE(client.baseUrl().port(), 8765);
    EXPECT_EQ(env["BRISOLA_ENGINE_LOG"], str(client.logFilePath()));
    EXPECT_EQ(env["BRISOLA_MODELS_DIR"], str(EngineLocator::modelsFolder(fake.root())));
    EXPECT_EQ(env["BRISOLA_ENGINE_WORK_DIR"], str(fake.root()));
    EXPECT_FALSE(env.contains("BRISOLA_ALLOW_NO_MODELS"));
    EXPECT_FALSE(client.serverStartedWithoutModels());
    const QByteArray log = readAll(client.logFilePath());
    EXPECT_TRUE(log.contains(QStringLiteral("fake engine %1 listening").arg(pid).toUtf8()))
        << log.constData();
    EXPECT_TRUE(log.contains("writes to its error stream"));
    // The log folder is 0700 and the log is 0600, so no one but the owner has any permission bits
    // on them.
    EXPECT_EQ(fileMode(QFileInfo(client.logFilePath()).path()), 0700);
    EXPECT_EQ(fileMode(client.logFilePath()), 0600);

    // The upload, byte for byte.
    const auto posts = fake.requests(QStringLiteral("POST"), QStringLiteral("/api/render"));
    ASSERT_EQ(posts.size(), 1u);
    const json post = posts[0];
    EXPECT_TRUE(post["tokenMatches"].get<bool>());
    const std::string contentType = post["contentType"];
    // The boundary is the text after '=' and starts with brisola-.
    ASSERT_EQ(contentType.rfind("multipart/form-data; boundary=brisola-", 0), 0u) << contentType;
    const QString boundary = QString::fromStdString(contentType.substr(contentType.find('=') + 1));
    const QString jobId = QString::fromStdString(post["fields"]["job_id"]);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
            .match(jobId)
            .hasMatch());
    // The expected body is rebuilt with the boundary and job id the client used; bass_chords is
    // "1" for true, and the field order must match.
    const QByteArray expected =
        Multipart::body(boundary,
                        {{QStringLiteral("title"), QStringLiteral("Sea \"Song\"")},
                         {QStringLiteral("job_id"), jobId},
                         {QStringLiteral("sheet_type"), QStringLiteral("vocal")},
                         {QStringLiteral("bass_chords"), QStringLiteral("1")}},
                        QStringLiteral("Canção do mar.mp3"), QStringLiteral("audio"), kAudio);
    EXPECT_EQ(readAll(QString::fromStdString(post["bodyFile"])), expected);
    // The declared Content-Length equals the body's size.
    EXPECT_EQ(post["contentLength"], std::to_string(expected.size()));

    // Probes and polls.
    const auto health = fake.requests(QStringLiteral("GET"), QStringLiteral("/"));
    // Health probes go to / with no-cache and the session token.
    ASSERT_FALSE(health.empty());
    EXPECT_EQ(health[0]["target"], "/");
    EXPECT_EQ(health[0]["cacheControl"], "no-cache");
    EXPECT_TRUE(health[0]["tokenMatches"].get<bool>());
    const auto polls = fake.requests(QStringLiteral("GET"), QStringLiteral("/api/status"));
    ASSERT_GE(polls.size(), 2u);
    for (const auto &poll : polls) {
        EXPECT_EQ(poll["jobId"], str(jobId));
        EXPECT_EQ(poll["cacheControl"], "no-cache");
        EXPECT_TRUE(poll["tokenMatches"].get<bool>());
    }

    // Progress: preparing first, then upload reports within 5..15 %, then the engine's own.
    ASSERT_GE(progress.reports.size(), 3u);
    // Step 0 comes at 2 %. Upload reports (step 1) lie within 5..15 %, and one must reach 15 %
    // within 1e-9. The engine's status gives step 2 at 50 %.
    EXPECT_EQ(progress.reports[0], (EngineProgress{0.02, QStringLiteral("Preparing your audio"), 0}));
    bool sawFullUpload = false;
    bool sawEngine = false;
    for (const auto &report : progress.reports) {
        if (report.step == 1) {
            EXPECT_EQ(report.status, QStringLiteral("Uploading your audio"));
            EXPECT_GE(report.fraction, 0.05);
            EXPECT_LE(report.fraction, 0.15 + 1e-9);
            sawFullUpload = sawFullUpload || report.fraction > 0.15 - 1e-9;
        }
        sawEngine = sawEngine || report == EngineProgress{0.5, QStringLiteral("Analysing the song"), 2};
    }
    EXPECT_TRUE(sawFullUpload);
    EXPECT_TRUE(sawEngine);

    // The result.
    const QString folder = fake.root() + QStringLiteral("/out/") + jobId;
    // The results lie under root/out/<job id>.
    EXPECT_EQ(sheet, (RenderedSheet{
                         folder + QStringLiteral("/chart.pdf"), folder + QStringLiteral("/score.mscx"),
                         folder + QStringLiteral("/chords.txt"), folder + QStringLiteral("/metro.json")}));
}

TEST(EngineClient, aModelsEngineServesEveryJobAndANoModelsEngineIsReplacedWhenModelsAreNeeded)
{
    FakeEngineRoot fake;
    const QString audio = fake.writeAudio(QStringLiteral("a.wav"), kAudio);
    EngineClient client(fake.options());

    // A sections job starts an engine without models (BRISOLA_ALLOW_NO_MODELS=1, no models
    // folder), and that engine serves a second sections job. A stems job replaces it with a models
    // engine on a new port with an emptied log, and the old process ends. The models engine then
    // serves sections too, making two launches in all.
    const auto sections = run(client.analyzeSections(audio, {}));
    EXPECT_EQ(sections,
              (QList<EngineSection>{{0.0, QStringLiteral("Intro")}, {12.5, QStringLiteral("Verse")}}));
    const qint64 first = client.serverPid();
    const int firstPort = client.baseUrl().port();
    EXPECT_TRUE(client.serverStartedWithoutModels());
    const json firstEnv = fake.launchOf(first)["env"];
    EXPECT_EQ(firstEnv["BRISOLA_ALLOW_NO_MODELS"], "1");
    EXPECT_FALSE(firstEnv.contains("BRISOLA_MODELS_DIR"));

    run(client.analyzeSections(audio, {}));
    EXPECT_EQ(client.serverPid(), first);

    const auto stems = run(client.separateStems(audio, {}));
    EXPECT_EQ(stems.size(), 2u);
    const qint64 second = client.serverPid();
    EXPECT_NE(second, first);
    EXPECT_NE(client.baseUrl().port(), firstPort);
    EXPECT_FALSE(client.serverStartedWithoutModels());
    EXPECT_TRUE(fake.launchOf(second)["env"].contains("BRISOLA_MODELS_DIR"));
    const QByteArray log = readAll(client.logFilePath());
    EXPECT_FALSE(log.contains(QStringLiteral("fake engine %1 ").arg(first).toUtf8())) << "log not emptied";
    EXPECT_TRUE(waitUntil([&] { return !processAlive(first); }));

    run(client.analyzeSections(audio, {}));
    EXPECT_EQ(client.serverPid(), second);
    EXPECT_EQ(fake.launches().size(), 2u);
}

TEST(EngineClient, anEngineThatDiesAtOnceFailsEarlyWithItsLog)
{
    struct Case {
        json exit;
        QString expected;
    };
    // For an engine that exits at once, its error stream becomes the error text, with the session
    // token masked as ***. With an empty stream the text is a fixed one.
    const Case cases[] = {
        {{{"stderr", "weights missing\nBZ_AUTH_TOKEN={token}\n"}, {"code", 3}},
         QStringLiteral("weights missing\nBZ_AUTH_TOKEN=***\n")},
        {{{"stderr", ""}, {"code", 1}}, QStringLiteral("Could not start the local engine")},
    };
    for (const auto &c : cases) {
        FakeEngineRoot fake(json{{"exitAtOnce", c.exit}});
        // The whole wait would take over three minutes, far beyond the time run() allows: the job
        // ends in time only by noticing that the engine is gone.
        auto options = fake.options();
        options.healthAttempts = 1000;
        EngineClient client(options);
        const QString audio = fake.writeAudio(QStringLiteral("a.mp3"), kAudio);
        try {
            run(client.separateStems(audio, {}));
            ADD_FAILURE() << "the job should fail";
        } catch (const EngineError &error) {
            EXPECT_EQ(error.kind(), EngineError::Kind::ServerUnavailable);
            EXPECT_EQ(error.text(), c.expected);
        }
        // Nothing is uploaded in either case.
        EXPECT_TRUE(fake.requests(QStringLiteral("POST"), QStringLiteral("/api/stems")).empty());
    }
}

TEST(EngineClient, anEngineThatNeverTurnsHealthyIsEndedAfterTheWait)
{
    FakeEngineRoot fake(json{{"health", "down"}});
    auto options = fake.options();
    // At most eight probes, 100 ms apart.
    options.healthAttempts = 8;
    options.healthInterval = std::chrono::milliseconds(100);
    EngineClient client(options);
    const QString audio = fake.writeAudio(QStringLiteral("a.mp3"), kAudio);
    const QString text = failureOf([&] { run(client.analyzeSections(audio, {})); });
    const qint64 pid = client.serverPid(); // 0 once it has already been reaped
    // Eight probes at most (the first ones may come before the engine listens).
    const auto probes = fake.requests(QStringLiteral("GET"), QStringLiteral("/"));
    EXPECT_LE(probes.size(), 8u);
    // The engine writes its first lines before it listens, so once a probe has reached it the log
    // shown holds them. (A machine slow enough may end the wait before the engine listens.)
    if (!probes.empty()) {
        EXPECT_TRUE(text.contains(QStringLiteral("listening on 127.0.0.1"))) << str(text);
    }
    // After the wait the engine is ended, not left running.
    EXPECT_TRUE(waitUntil([&] { return !processAlive(pid); }));
}

TEST(EngineClient, anOversizedStatusReplyIsCutOffAndReportsNothing)
{
    // Each poll answers with far more than a status may be; the job still answers after two polls.
    const std::string flood(256 * 1024, 'x');
    // Each poll sends 256 KiB of status text. The reply carries step 2, so any report with step 2
    // would show that the oversized reply was used.
    FakeEngineRoot fake(
        json{{"replyAfterPolls", 2}, {"statusReply", {{"status", flood}, {"progress", 0.5}, {"step", 2}}}});
    EngineClient client(fake.options());
    const QString audio = fake.writeAudio(QStringLiteral("a.mp3"), kAudio);
    Progress progress;
    const auto sections = run(client.analyzeSections(audio, progress.callback()));
    // The job still ends with its sections.
    EXPECT_FALSE(sections.isEmpty());
    EXPECT_GE(fake.requests(QStringLiteral("GET"), QStringLiteral("/api/status")).size(), 2u);
    for (const EngineProgress &report : progress.reports)
        EXPECT_LT(report.step, 2) << str(report.status.left(40));
}

TEST(EngineClient, anEngineGoneAfterItsProbeIsReplacedAndGetsTheSameJob)
{
    // "vanish-once": the engine exits; "deaf-once": it stops listening but keeps running.
    for (const char *health : {"vanish-once", "deaf-once"}) {
        FakeEngineRoot fake(json{{"health", health}, {"replyAfterPolls", 2}});
        const QString audio = fake.writeAudio(QStringLiteral("a.mp3"), kAudio);
        EngineClient client(fake.options());
        Progress progress;

        const auto sections = run(client.analyzeSections(audio, progress.callback()));
        EXPECT_EQ(sections.size(), 2) << health;

        ASSERT_EQ(fake.launches().size(), 2u) << health;
        const qint64 second = client.serverPid();
        // The fake writes the pid of the engine that went away to fake-engine-records/vanished.
        const qint64 first =
            QString::fromUtf8(readAll(fake.root() + QStringLiteral("/fake-engine-records/vanished")))
                .toLongLong();
        EXPECT_NE(first, second);
        EXPECT_TRUE(waitUntil([&] { return !processAlive(first); })) << health;
        // The retry relaunches with models, whatever the job.
        EXPECT_FALSE(client.serverStartedWithoutModels());
        EXPECT_TRUE(fake.launchOf(second)["env"].contains("BRISOLA_MODELS_DIR"));
        // There is exactly one upload, and it reached the second engine on the client's current
        // port. The polls all keep that job id, and at least one reaches the new engine.
        const auto posts = fake.requests(QStringLiteral("POST"), QStringLiteral("/api/sections"));
        ASSERT_EQ(posts.size(), 1u) << health;
        EXPECT_EQ(posts[0]["pid"], second);
        EXPECT_EQ(posts[0]["port"], client.baseUrl().port());
        const std::string jobId = posts[0]["fields"]["job_id"];
        bool pollReachedNewEngine = false;
        for (const auto &poll : fake.requests(QStringLiteral("GET"), QStringLiteral("/api/status"))) {
            EXPECT_EQ(poll["jobId"], jobId);
            pollReachedNewEngine = pollReachedNewEngine || poll["pid"] == second;
        }
        EXPECT_TRUE(pollReachedNewEngine) << health;
        EXPECT_EQ(progress.reports.front().status, QStringLiteral("Preparing your audio"));
    }
}

TEST(EngineClient, aJobWaitingForItsEngineEndsQuietlyWithTheClient)
{
    FakeEngineRoot fake(json{{"health", "down"}});
    auto options = fake.options();
    options.healthAttempts = 1000;
    options.healthInterval = std::chrono::milliseconds(300);
    // Up to 1000 probes 300 ms apart keep the job in its health wait for the whole test.
    auto client = std::make_unique<EngineClient>(options);
    Progress progress;
    // The job starts without being awaited, as the wait for a probe below shows.
    auto job = client->analyzeSections(fake.writeAudio(QStringLiteral("a.mp3"), kAudio), progress.callback());
    // The engine has answered a probe, so the job is in its health wait, nearly always between probes.
    ASSERT_TRUE(waitUntil([&] { return !fake.requests(QStringLiteral("GET"), QStringLiteral("/")).empty(); },
                          30'000));
    const qint64 engine = fake.launches().at(0)["pid"];
    // Destroying the client has ended the engine by the time reset returns.
    client.reset();
    EXPECT_FALSE(processAlive(engine));
    // A job resumed into the destroyed client would go on to report and to upload.
    EXPECT_FALSE(waitUntil([&] { return !progress.reports.empty(); }, 1000));
    EXPECT_TRUE(fake.requests(QStringLiteral("POST"), QStringLiteral("/api/sections")).empty());
}

TEST(EngineClient, concurrentJobsShareOneLaunch)
{
    FakeEngineRoot fake;
    const QString audio = fake.writeAudio(QStringLiteral("a.mp3"), kAudio);
    EngineClient client(fake.options());
    // Both jobs exist before either is run; they share one launch, and each makes its own upload.
    auto first = client.analyzeSections(audio, {});
    auto second = client.analyzeSections(audio, {});
    EXPECT_EQ(run(std::move(first)).size(), 2);
    EXPECT_EQ(run(std::move(second)).size(), 2);
    EXPECT_EQ(fake.launches().size(), 1u);
    EXPECT_EQ(fake.requests(QStringLiteral("POST"), QStringLiteral("/api/sections")).size(), 2u);
}

TEST(EngineClient, failuresReachTheCallerWithTheirTexts)
{
    // The render reply is a 500 whose body becomes the failure's text; bass_chords is sent as "0"
    // for false.
    FakeEngineRoot fake(
        json{{"replies", {{"/api/render", {{"code", 500}, {"body", "The score could not be engraved."}}}}}});
    EngineClient client(fake.options());
    const QString audio = fake.writeAudio(QStringLiteral("a.mp3"), kAudio);
    EXPECT_EQ(failureOf([&] {
                  run(client.renderVelora(audio, QStringLiteral("T"), QStringLiteral("lead"), false, {}));
              }),
              QStringLiteral("The score could not be engraved."));
    EXPECT_EQ(
        fake.requests(QStringLiteral("POST"), QStringLiteral("/api/render"))[0]["fields"]["bass_chords"],
        "0");

    Progress progress;
    try {
        // A missing audio file is an EngineFileError, raised before any progress report or upload.
        run(client.analyzeSections(fake.path(QStringLiteral("audio/missing.mp3")), progress.callback()));
        ADD_FAILURE() << "the job should fail";
    } catch (const EngineFileError &error) {
        EXPECT_TRUE(error.text().startsWith(QStringLiteral("The audio file could not be read")));
    }
    EXPECT_TRUE(progress.reports.empty());
    EXPECT_TRUE(fake.requests(QStringLiteral("POST"), QStringLiteral("/api/sections")).empty());
}

TEST(EngineClient, anAudioFileCutShortDuringItsUploadIsAFileError)
{
    // With bodies not recorded, a 32 MiB file (32 << 20 = 33,554,432 bytes) is sent.
    FakeEngineRoot fake(json{{"recordBodies", false}});
    const QString audio = fake.writeAudio(QStringLiteral("long.wav"), QByteArray(32 << 20, 'w'));
    EngineClient client(fake.options());
    bool cut = false;
    // The first upload report comes when a few megabytes at most have been read.
    const auto cutShort = [&](const EngineProgress &report) {
        if (report.step == 1 && !cut)
            cut = QFile::resize(audio, 0);
    };
    try {
        run(client.analyzeSections(audio, cutShort));
        ADD_FAILURE() << "the job should fail";
    } catch (const EngineFileError &error) {
        EXPECT_EQ(
            error.text(),
            QStringLiteral("The audio file could not be read: the audio file changed while it was sent"));
    } catch (const EngineFailure &failure) {
        // Any other kind of failure counts against the test.
        ADD_FAILURE() << "not a file error: " << str(failure.text());
    }
    EXPECT_TRUE(cut);
}

TEST(EngineClient, theLogNeverFollowsALinkPlantedInItsPlace)
{
    FakeEngineRoot fake;
    const QString audio = fake.writeAudio(QStringLiteral("a.mp3"), kAudio);
    const auto options = fake.options();
    // The log folder is made readable by others (0755) and the log's name is a symlink to
    // victim.txt. The client must refuse it with an EngineFileError, leave the victim's content
    // alone, set the folder back to 0700 and launch nothing.
    QDir().mkpath(options.logFolder);
    QFile::setPermissions(options.logFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                 QFile::ReadOther | QFile::ExeOther);
    const QString victim = fake.path(QStringLiteral("victim.txt"));
    QFile file(victim);
    file.open(QIODevice::WriteOnly);
    file.write("keep me");
    file.close();
    ASSERT_TRUE(QFile::link(victim, options.logFolder + QStringLiteral("/brisola-engine.log")));

    EngineClient client(options);
    EXPECT_THROW(run(client.analyzeSections(audio, {})), EngineFileError);
    EXPECT_EQ(readAll(victim), "keep me");
    EXPECT_EQ(fileMode(options.logFolder), 0700);
    EXPECT_TRUE(fake.launches().empty());
}

TEST(EngineClient, oneUnansweredHealthProbeDoesNotRetireARunningEngine)
{
    // The first job starts the engine; only after that is one probe made to go unanswered.
    FakeEngineRoot fake;
    EngineClient client(fake.options());
    const QString audio = fake.writeAudio(QStringLiteral("a.mp3"), kAudio);
    run(client.analyzeSections(audio, {}));
    const qint64 engine = client.serverPid();
    ASSERT_NE(engine, 0);

    // Under heavy load one probe goes unanswered; the next one is.
    fake.setConfig(json{{"health", "down-once"}});
    run(client.analyzeSections(audio, {}));
    // The same engine serves the second job, with no new launch.
    EXPECT_EQ(client.serverPid(), engine);
    EXPECT_EQ(fake.launches().size(), 1u);
}
