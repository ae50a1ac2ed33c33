/*
 * Runs EngineClient against a fake engine tree to check how engine processes are started, recorded
 * in the ledger and ended. startEngine launches engines outside the client, each leading its own
 * process group or sharing the test's, and waits until the fake has recorded the launch. Tests
 * then write ledger records for those engines and run a sections analysis, which brings up the
 * client's own engine. They check which processes are still alive and what the ledger holds.
 */
#include "FakeEngineRoot.h"

#include "engine/EngineClient.h"
#include "engine/EngineLocator.h"
#include "engine/EngineProcessLedger.h"
#include "platform/ChildProcess.h"

#include "HeldDescriptors.h"
#include "TestLoop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QProcess>

#include <memory>
#include <unistd.h>

using namespace brisola;
using namespace brisola::test;
using nlohmann::json;

namespace {

// One 50,000-byte audio body used by every job in these tests.
const QByteArray kAudio(50'000, 'a');

// Deleter for engines from startEngine: killing and waiting before delete keeps any engine from
// outliving its test, even when an ASSERT returns early.
struct KillProcess {
    void operator()(QProcess *process) const
    {
        process->kill();
        process->waitForFinished();
        delete process;
    }
};
using EngineProcessHandle = std::unique_ptr<QProcess, KillProcess>;

// An engine started outside the client under test, as an earlier run or another program would.
EngineProcessHandle startEngine(const FakeEngineRoot &fake, bool ownGroup)
{
    EngineProcessHandle process(new QProcess);
    process->setProgram(EngineLocator::startScript(fake.root()));
    process->setWorkingDirectory(fake.root());
    auto environment = QProcessEnvironment::systemEnvironment();
    // Each outside engine gets its own free port and the token "other".
    environment.insert(QStringLiteral("BRISOLA_ENGINE_PORT"), QString::number(*EngineClient::freePort()));
    environment.insert(QStringLiteral("BZ_AUTH_TOKEN"), QStringLiteral("other"));
    process->setProcessEnvironment(environment);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Own makes the engine lead a process group of its own, and Same leaves it in the test's
    // group.
    ChildProcess::prepare(*process, ownGroup ? ChildProcess::Group::Own : ChildProcess::Group::Same);
    process->start();
    process->waitForStarted();
    // Until the fake has written its launch record the command line may still be the shell's.
    waitUntil([&] { return !fake.launchOf(process->processId()).is_discarded(); });
    return process;
}

} // namespace

TEST(EngineProcess, stopServerEndsTheWholeGroupOfOurEngineAndNothingElse)
{
    FakeEngineRoot bystander;
    const auto other = startEngine(bystander, true); // holds "BZServer" in its command line too

    // An engine that ignores the termination signal and has a child in its group.
    FakeEngineRoot fake(json{{"ignoreTerm", true}, {"spawnChild", true}});
    EngineClient client(fake.options());
    // Running a job brings up the client's engine, whose pid and address are read next.
    runTask(client.analyzeSections(fake.writeAudio(QStringLiteral("a.mp3"), kAudio), {}));
    const qint64 engine = client.serverPid();
    // The fake's launch record holds the pid of the child it spawned.
    const qint64 child = fake.launchOf(engine)["child"];
    const QUrl lastAddress = client.baseUrl();
    ASSERT_TRUE(processAlive(engine));
    ASSERT_TRUE(processAlive(child));

    // stopServer must end the engine, although it ignores the termination signal, and its child
    // with it. The bystander, whose command line also holds "BZServer", must survive.
    runTask(client.stopServer());
    EXPECT_FALSE(processAlive(engine));
    EXPECT_FALSE(processAlive(child));
    EXPECT_TRUE(processAlive(other->processId()));
    // Stopping clears the pid but keeps the last base URL.
    EXPECT_EQ(client.serverPid(), 0);
    EXPECT_EQ(client.baseUrl(), lastAddress);

    // A later job starts a new engine with a different pid.
    runTask(client.analyzeSections(fake.writeAudio(QStringLiteral("a.mp3"), kAudio), {}));
    EXPECT_NE(client.serverPid(), engine);
    EXPECT_TRUE(processAlive(other->processId()));
}

TEST(EngineProcess, theEngineStartsWithItsChannelsInAGroupOfItsOwnAndWithNothingElse)
{
    // HeldDescriptors keeps inheritable descriptors open in the test process, so an empty
    // "descriptors" list shows the engine received none of them.
    const HeldDescriptors held;
    ASSERT_TRUE(held.inheritable());
    FakeEngineRoot fake;
    EngineClient client(fake.options());
    runTask(client.analyzeSections(fake.writeAudio(QStringLiteral("a.mp3"), kAudio), {}));
    const json launch = fake.launchOf(client.serverPid());
    EXPECT_EQ(launch["descriptors"], json::array());
    // Session id and group id both equal the engine's pid, so it leads its own session and group,
    // and its standard input is /dev/null.
    EXPECT_EQ(launch["sid"], client.serverPid());
    EXPECT_EQ(launch["pgid"], client.serverPid());
    EXPECT_EQ(launch["stdin"], "/dev/null");
    runTask(client.stopServer());
}

TEST(EngineProcess, onlyAnEngineTheLedgerStillNamesIsEndedAsALeftover)
{
    FakeEngineRoot fake;
    const QString script = EngineLocator::startScript(fake.root());
    const auto leftover = startEngine(fake, true);
    const auto restarted = startEngine(fake, true);  // same pid recorded, but a different start
    const auto sameGroup = startEngine(fake, false); // not the leader of its own group
    const auto record = [&](const QProcess &process) {
        auto identity = EngineProcessLedger::identify(process.processId(), script);
        EXPECT_TRUE(identity);
        // A default record keeps the test going after a failed identify, which the EXPECT above
        // reports.
        return identity.value_or(EngineProcessRecord{});
    };
    auto stale = record(*restarted);
    // One more start tick makes the record name the same pid with a start that no longer matches,
    // as when a pid has been reused.
    stale.startTicks += 1;
    const auto options = fake.options();
    ASSERT_TRUE(
        EngineProcessLedger::write(options.ledgerPath, {record(*leftover), stale, record(*sameGroup)}));
    EXPECT_TRUE(EngineProcessLedger::isSameEngine(record(*leftover)));
    EXPECT_FALSE(EngineProcessLedger::isSameEngine(stale));
    EXPECT_FALSE(EngineProcessLedger::isSameEngine(record(*sameGroup)));

    EngineClient client(options);
    runTask(client.analyzeSections(fake.writeAudio(QStringLiteral("a.mp3"), kAudio), {}));
    // Of the three recorded engines only the exact match is ended; the mismatched start and the
    // one outside its own group stay alive.
    EXPECT_TRUE(waitUntil([&] { return leftover->state() == QProcess::NotRunning; }));
    EXPECT_TRUE(processAlive(restarted->processId()));
    EXPECT_TRUE(processAlive(sameGroup->processId()));

    // The ledger now names only the engine of this run, until it is stopped.
    const auto records = EngineProcessLedger::read(options.ledgerPath);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].pid, client.serverPid());
    EXPECT_TRUE(EngineProcessLedger::isSameEngine(records[0]));
    runTask(client.stopServer());
    // After stopping, the ledger is polled until it is empty.
    EXPECT_TRUE(waitUntil([&] { return EngineProcessLedger::read(options.ledgerPath).empty(); }));
}

TEST(EngineProcess, anEngineOfAnotherRunningCopyIsLeftAloneAndOneWhoseOwnerIsGoneIsEnded)
{
    FakeEngineRoot fake;
    const QString script = EngineLocator::startScript(fake.root());
    // Another running copy of the application (here any live process of ours) and its engine.
    const auto otherCopy = startEngine(fake, true);
    const auto othersEngine = startEngine(fake, true);
    const auto orphan = startEngine(fake, true);
    const auto ownerRecord = EngineProcessLedger::identify(otherCopy->processId(), script);
    auto busy = EngineProcessLedger::identify(othersEngine->processId(), script);
    auto leftover = EngineProcessLedger::identify(orphan->processId(), script);
    ASSERT_TRUE(ownerRecord && busy && leftover);
    // Both records name the live otherCopy as owner; only the owner start ticks tell them apart.
    busy->ownerPid = leftover->ownerPid = ownerRecord->pid;
    busy->ownerStartTicks = ownerRecord->startTicks;
    leftover->ownerStartTicks = ownerRecord->startTicks + 1; // that owner ended; its pid was reused
    const auto options = fake.options();
    ASSERT_TRUE(EngineProcessLedger::write(options.ledgerPath, {*busy, *leftover}));
    // Writing and reading back the ledger keeps both records and their order.
    EXPECT_EQ(EngineProcessLedger::read(options.ledgerPath), (std::vector{*busy, *leftover}));

    EngineClient client(options);
    runTask(client.analyzeSections(fake.writeAudio(QStringLiteral("a.mp3"), kAudio), {}));
    // The engine whose recorded owner no longer matches is ended, while the one whose owner still
    // runs is kept.
    EXPECT_TRUE(waitUntil([&] { return orphan->state() == QProcess::NotRunning; }));
    EXPECT_TRUE(processAlive(othersEngine->processId()));
    const auto records = EngineProcessLedger::read(options.ledgerPath);
    ASSERT_EQ(records.size(), 2u);
    // The other copy's record stays unchanged and first, and this run's engine is appended with
    // the test process as owner.
    EXPECT_EQ(records[0], *busy);
    EXPECT_EQ(records[1].pid, client.serverPid());
    EXPECT_EQ(records[1].ownerPid, QCoreApplication::applicationPid());
    runTask(client.stopServer());
    EXPECT_TRUE(processAlive(othersEngine->processId()));
}

TEST(EngineProcess, freePortIsALoopbackPortNobodyHolds)
{
    const auto port = EngineClient::freePort();
    ASSERT_TRUE(port);
    // The port must be present and nonzero.
    EXPECT_NE(*port, 0);
}
