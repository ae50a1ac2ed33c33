// The desktop's opener as the screens use it: what its exit says, that the address reaches it as
// one argument, and that it gets nothing of the application. A small script made here stands in
// for xdg-open.
#include "platform/DesktopServices.h"
#include "platform/FileDialogs.h"

#include "HeldDescriptors.h"
#include "TestLoop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

using namespace brisola;
using namespace brisola::test;
using namespace std::chrono_literals;

namespace {

// Each rig owns a temporary folder that holds the dialogs' settings file, every opener script it
// makes and the single arguments file those scripts write. A test that reuses one rig across cases
// either removes that file first or checks only what the latest opener wrote.
struct OpenerRig {
    QTemporaryDir dir;
    // The members are built in the order they are declared, so `dir` exists before `folders` takes
    // a path inside it, and `folders` exists before `dialogs` is built from it.
    DialogFolders folders{dir.filePath(QStringLiteral("dialogs.ini"))};
    FileDialogs dialogs{folders};

    // The setting changes the environment of the whole test process and is not put back when the
    // rig is destroyed.
    OpenerRig()
    {
        // No file manager answers on the bus, so a reveal falls back to the opener.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/brisola-test-bus");
    }
    QString argumentsFile() const { return dir.filePath(QStringLiteral("arguments")); }
    // An opener that writes its argument count and arguments, one a line, then runs `then`.
    QStringList opener(const QByteArray &then)
    {
        // The count makes each call write a script of its own (opener-1, opener-2, …), so a later
        // opener never overwrites one that an earlier service still points at.
        const QString path = dir.filePath(QStringLiteral("opener-%1").arg(++m_openers));
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        // The script writes the count, then each argument on its own line, to a `.part` file and
        // then renames it. `arguments()` therefore finds either no file or a complete one, never a
        // half-written one. Only then does `then` decide how the script ends, so even the killed
        // and still-running rows leave their arguments behind.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + argumentsFile().toUtf8() +
                     ".part'\nmv '" + argumentsFile().toUtf8() + ".part' '" + argumentsFile().toUtf8() +
                     "'\n" + then + "\n");
        script.close();
        // Without the owner's execute bit the service could not start the script.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The opener is a command list: here it holds one element, the script's path, with no
        // extra arguments before the address.
        return {path};
    }
    // This returns empty until an opener has written the file. Element 0 is the argument count and
    // element 1 is the first argument. SkipEmptyParts drops the final line break, and it would
    // also drop an empty argument.
    QStringList arguments() const
    {
        QFile file(argumentsFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    int m_openers = 0;
};

} // namespace

TEST(DesktopOpener, theOpenersExitSaysWhetherTheAddressOpened)
{
    const struct {
        const char *name;
        QByteArray then;
        bool opened;
    } cases[] = {
        {"exits 0", "exit 0", true},
        {"exits 3 (no method for the address)", "exit 3", false},
        {"exits 4 (the program it started failed)", "exit 4", false},
        {"killed", "kill -9 $$", false},
        // Some desktops keep xdg-open running as long as the program it started.
        {"still running once settled", "exec sleep 30", true},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        OpenerRig rig;
        // Far longer than a busy machine takes to run the openers that exit, and far shorter than
        // the one that runs on.
        SystemDesktopServices desktop(rig.dialogs, rig.opener(row.then), 5s);
        // An empty optional means "no verdict yet", which the test keeps apart from a verdict of
        // false.
        std::optional<bool> outcome;
        EXPECT_TRUE(desktop.openUrl(QUrl(QStringLiteral("https://example.com/download")),
                                    [&](bool opened) { outcome = opened; }));
        // The callback has not run by the time `openUrl` returns, even for the openers that exit
        // at once.
        EXPECT_FALSE(outcome.has_value()) << "the opener's verdict comes later, without blocking";
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        // The "still running" row counts as opened: the 5 s given to the service runs out while
        // `sleep 30` is still going.
        EXPECT_EQ(*outcome, row.opened);
        EXPECT_TRUE(waitUntil(
            [&] { return rig.arguments().value(1) == QStringLiteral("https://example.com/download"); }));
    }
}

TEST(DesktopOpener, theAddressReachesTheOpenerAsOneArgumentAndNoShellReadsIt)
{
    OpenerRig rig;
    const QString marker = rig.dir.filePath(QStringLiteral("ran"));
    const QUrl urls[] = {
        QUrl(QStringLiteral("mailto:hello@example.com?subject=Brisola feedback&body=Account: Sam Reed")),
        QUrl(QStringLiteral("https://example.com/a b?q=$(touch %1);'\"`touch %1`").arg(marker)),
        QUrl::fromLocalFile(rig.dir.filePath(QStringLiteral("-Sam's $HOME; song #1.pdf"))),
    };
    for (const QUrl &url : urls) {
        SCOPED_TRACE(url.toString().toStdString());
        // This removes the previous address's arguments, so a file left from the last case cannot
        // satisfy the check below.
        QFile::remove(rig.argumentsFile());
        SystemDesktopServices desktop(rig.dialogs, rig.opener("exit 0"), 5s);
        std::optional<bool> outcome;
        desktop.openUrl(url, [&](bool opened) { outcome = opened; });
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        // The argument count must be exactly "1": spaces, quotes, `$(…)`, backquotes and a leading
        // dash all arrive inside the single encoded address. The count would be higher if a shell
        // had split it.
        EXPECT_EQ(rig.arguments(), (QStringList{QStringLiteral("1"), QString::fromLatin1(url.toEncoded())}));
        // Decoding what the opener received gives back the very address that was asked for, so the
        // encoding lost nothing.
        EXPECT_EQ(QUrl::fromEncoded(rig.arguments().value(1).toLatin1()), url);
    }
    // The marker file could only appear if a shell had run one of the `touch` commands inside the
    // second address.
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(DesktopOpener, withoutAnOpenerTheRequestFailsAtOnce)
{
    OpenerRig rig;
    for (const QStringList &opener :
         {QStringList{}, QStringList{rig.dir.filePath(QStringLiteral("missing"))}}) {
        SCOPED_TRACE(opener.join(' ').toStdString());
        // No timeout argument is passed here, because neither case ever starts a process.
        SystemDesktopServices desktop(rig.dialogs, opener);
        std::optional<bool> outcome;
        EXPECT_FALSE(desktop.openUrl(QUrl(QStringLiteral("https://example.com")),
                                     [&](bool opened) { outcome = opened; }));
        // Comparing right after the call, with no waiting, shows the callback already ran with
        // false before `openUrl` returned false.
        EXPECT_EQ(outcome, false);
    }
}

TEST(DesktopOpener, withoutAFileManagerARevealOpensTheFolderAndReportsItsOutcome)
{
    OpenerRig rig;
    const QString folder = rig.dir.filePath(QStringLiteral("Blue Bossa"));
    QDir().mkpath(folder);
    const QString item = QDir(folder).filePath(QStringLiteral("chart.pdf"));
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the opener fails" : "the opener opens");
        SystemDesktopServices desktop(rig.dialogs, rig.opener(fails ? "exit 3" : "exit 0"), 5s);
        std::optional<bool> outcome;
        desktop.revealItem(item, [&](bool opened) { outcome = opened; });
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(*outcome, !fails);
        // The opener is given the file URL of the folder that contains the item, not the URL of
        // `chart.pdf` itself.
        EXPECT_EQ(rig.arguments().value(1), QString::fromLatin1(QUrl::fromLocalFile(folder).toEncoded()));
    }
}

TEST(DesktopOpener, theProgramItStartsGetsNothingOfTheApplication)
{
    // A browser it starts may stay running after the application has ended.
    const QStringList probe{QStringLiteral(BRISOLA_DESCRIPTOR_PROBE)};
    using Ask = std::function<void(SystemDesktopServices &, const QString &folder, DesktopServices::Outcome)>;
    const struct {
        const char *name;
        Ask ask;
    } cases[] = {
        {"a browser for the sign-in",
         [&](SystemDesktopServices &desktop, const QString &, DesktopServices::Outcome outcome) {
             desktop.openWith(probe, QUrl(QStringLiteral("https://accounts.example.com/sign-in")), outcome);
         }},
        {"the desktop's opener",
         [](SystemDesktopServices &desktop, const QString &, DesktopServices::Outcome outcome) {
             desktop.openUrl(QUrl(QStringLiteral("https://example.com/download")), outcome);
         }},
        {"a file shown in its folder",
         [](SystemDesktopServices &desktop, const QString &folder, DesktopServices::Outcome outcome) {
             desktop.revealItem(QDir(folder).filePath(QStringLiteral("chart.pdf")), outcome);
         }},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        OpenerRig rig;
        const HeldDescriptors held;
        // The descriptors must be inheritable before the request. Otherwise an empty report could
        // mean there was nothing to pass on, rather than that the launched program received
        // nothing.
        ASSERT_TRUE(held.inheritable());
        const DescriptorReport report;
        SystemDesktopServices desktop(rig.dialogs, probe, 5s);
        std::optional<bool> outcome;
        row.ask(desktop, rig.dir.path(), [&](bool opened) { outcome = opened; });
        // The callback and the probe's report arrive separately, so the test waits for both before
        // it reads the report.
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value() && report.written(); }));
        EXPECT_TRUE(*outcome);
        EXPECT_EQ(report.descriptors(), "");
    }
}
