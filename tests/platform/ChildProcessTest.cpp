// Starting a program while this process holds a socket pair and a memory file without
// close-on-exec: the program gets its standard input, output and error and nothing else, and a
// program that cannot start is still reported as one.
#include "platform/ChildProcess.h"

#include "HeldDescriptors.h"
#include "TestLoop.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace brisola;
using namespace brisola::test;

namespace {

// The path of the descriptor probe program, given by the BRISOLA_DESCRIPTOR_PROBE macro.
const QString kProbe = QStringLiteral(BRISOLA_DESCRIPTOR_PROBE);

// Starts the probe with a QProcess set up by `setUp` and waits for it to end.
std::function<void()> startedBy(std::function<void(QProcess &)> setUp)
{
    // The lambda keeps its own copy of setUp, and each call builds a fresh QProcess, so one row's
    // setup never leaks into the next.
    return [setUp] {
        QProcess process;
        setUp(process);
        process.start(kProbe, {});
        EXPECT_TRUE(process.waitForFinished(testTimeLimitMs())) << process.errorString().toStdString();
        EXPECT_EQ(process.exitCode(), 0);
    };
}

std::function<void(QProcess &)> marking(ChildProcess::detail::Marking marking)
{
    return [marking](QProcess &process) {
        // The modifier runs in the child after the fork and before exec, which forces one
        // particular marking method regardless of what the kernel offers.
        process.setChildProcessModifier(
            [marking] { ChildProcess::detail::markInheritedCloseOnExec(marking); });
    };
}

} // namespace

TEST(ChildProcess, theProgramGetsItsStandardChannelsAndNothingElse)
{
    using Marking = ChildProcess::detail::Marking;
    const struct {
        const char *name;
        std::function<void()> start;
    } cases[] = {
        {"prepared", startedBy([](QProcess &process) { ChildProcess::prepare(process); })},
        {"prepared for a group of its own",
         startedBy([](QProcess &process) { ChildProcess::prepare(process, ChildProcess::Group::Own); })},
        {"detached",
         [] {
             // waitpid must return this pid, which shows the detached program is a direct child of
             // the test process and can be reaped here.
             qint64 pid = 0;
             ASSERT_TRUE(ChildProcess::startDetached(kProbe, {}, &pid));
             int status = 0;
             EXPECT_EQ(::waitpid(pid_t(pid), &status, 0), pid);
             EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
         }},
        // Where the kernel has no close_range, and where there is no /proc either.
        {"marked as /proc lists them", startedBy(marking(Marking::ProcListing))},
        {"marked up to the descriptor limit", startedBy(marking(Marking::EveryNumber))},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // Fresh inheritable descriptors are held for each row; without them an empty report would
        // prove nothing.
        const HeldDescriptors held;
        ASSERT_TRUE(held.inheritable());
        // The report is set up before the start so the probe has somewhere to write. Empty text
        // means the probe found nothing open beyond its standard input, output and error.
        const DescriptorReport report;
        row.start();
        ASSERT_TRUE(report.written());
        EXPECT_EQ(report.descriptors(), "");
    }
}

TEST(ChildProcess, aProgramThatCannotStartIsReportedAsOne)
{
    QTemporaryDir dir;
    const QString notExecutable = dir.filePath(QStringLiteral("not-executable"));
    QFile file(notExecutable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A valid script, but QFile creates it without execute permission, so starting it fails with
    // "Permission denied" rather than inside the script.
    file.write("#!/bin/sh\nexit 0\n");
    file.close();
    const struct {
        const char *name;
        QString program;
        const char *reason;
    } programs[] = {
        {"missing", dir.filePath(QStringLiteral("missing")), "No such file"},
        {"not executable", notExecutable, "Permission denied"},
    };
    // The descriptors stay held for the failure cases too, so failing to start with them open is
    // also covered.
    const HeldDescriptors held;
    for (const auto &program : programs) {
        for (const auto group : {ChildProcess::Group::Same, ChildProcess::Group::Own}) {
            SCOPED_TRACE(std::string(program.name) +
                         (group == ChildProcess::Group::Own ? ", own group" : ""));
            QProcess process;
            ChildProcess::prepare(process, group);
            process.start(program.program, {});
            // A start that fails must be seen as such in both group modes, with the system's
            // reason kept in the error string.
            EXPECT_FALSE(process.waitForStarted(testTimeLimitMs()));
            EXPECT_EQ(process.error(), QProcess::FailedToStart);
            EXPECT_TRUE(process.errorString().contains(QLatin1String(program.reason)))
                << process.errorString().toStdString();
        }
        SCOPED_TRACE(std::string(program.name) + ", detached");
        qint64 pid = 0;
        EXPECT_FALSE(ChildProcess::startDetached(program.program, {}, &pid));
        // A failed detached start reports false and leaves the pid at zero.
        EXPECT_EQ(pid, 0);
    }
}

TEST(ChildProcess, aGroupOfItsOwnMakesTheProgramLeadItsSession)
{
    for (const auto group : {ChildProcess::Group::Same, ChildProcess::Group::Own}) {
        QProcess process;
        ChildProcess::prepare(process, group);
        // The shell's own pid, its process group and its session, as the kernel reports them.
        process.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QStringLiteral("cut -d' ' -f1,5,6 /proc/$$/stat")});
        ASSERT_TRUE(process.waitForFinished(testTimeLimitMs()));
        std::vector<qint64> ids;
        // simplified drops the trailing newline and collapses spaces, so the split yields exactly
        // the three fields asked for.
        for (const QByteArray &id : process.readAllStandardOutput().simplified().split(' '))
            ids.push_back(id.toLongLong());
        ASSERT_EQ(ids.size(), 3u);
        if (group == ChildProcess::Group::Own) {
            // Pid, group and session all being equal means the shell leads a new session and
            // process group of its own.
            EXPECT_EQ(ids[1], ids[0]);
            EXPECT_EQ(ids[2], ids[0]);
        } else {
            // Otherwise the shell shares the test's process group and session.
            EXPECT_EQ(ids[1], qint64(::getpgrp()));
            EXPECT_EQ(ids[2], qint64(::getsid(0)));
        }
    }
}
