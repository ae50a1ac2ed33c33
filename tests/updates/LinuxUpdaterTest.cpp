/*
 * Tests the Linux updater end to end against a local release feed. Each test builds an UpdaterRig:
 * a fake 1.0.0 installation in a temporary folder, a FeedServer serving archives signed by a
 * generated key, and an UpdateController built on first use whose factory makes a LinuxUpdater
 * that records relaunch and quit instead of doing them. Tests drive the controller with startup
 * checks, user checks and retries, and wait on its gate state with test::waitUntil. They then
 * check the installed files and modes, the server's request counts and the kept settings. Later
 * tests cover how UpdateConfiguration merges its sources, a separate feed program, a relaunch
 * probe, version ordering and feed parsing.
 */
#include "updates/LinuxUpdater.h"
#include "FeedServer.h"
#include "RecordingDesktopServices.h"
#include "ReleaseArchive.h"
#include "ReleaseSigning.h"
#include "TestLoop.h"
#include "core/ResourceLocator.h"
#include "platform/ChildProcess.h"
#include "updates/ApplicationUpdates.h"
#include "updates/ReleaseVersion.h"
#include "updates/UpdateConfiguration.h"
#include "updates/UpdateController.h"
#include "updates/UpdateFeed.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace brisola;
using releasefeed::ArchiveEntry;
using releasefeed::FeedEntry;
using releasefeed::ServedFile;

namespace {

// Compared word for word with the gate's text once an installed update has asked to quit.
const QString installingText = QStringLiteral("Installing the update. Brisola will restart on its own.");

QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

std::string readText(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as "<missing>", so tests can compare it as text and poll
    // for a file to appear.
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<missing>");
}

void writeText(const QString &path, const QByteArray &text, QFile::Permissions permissions = {})
{
    // Parent folders are made first, so a nested path such as Brisola/bin/brisola can be written
    // into an empty folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    // Empty permissions, the default, leave the file with the mode it was created with.
    if (permissions)
        file.setPermissions(permissions);
}

// Every path below a folder, relative to it, links not followed.
QStringList treeOf(const QString &root)
{
    QStringList paths;
    // Hidden adds dot entries such as .Brisola.previous and System adds special files and dangling
    // links; the walk does not descend through links.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(QDir(root).relativeFilePath(it.next()));
    // Sorted so the result can be compared with a fixed list whatever order the file system gives.
    paths.sort();
    return paths;
}

// A release tree as the application ships it.
std::vector<ArchiveEntry> releaseTree(const std::string &version)
{
    // The modes here (0600, 0700, 0666) differ from the ones the install test expects, so that
    // test shows the updater sets modes itself: brisola.version goes from 0600 to 0644 and
    // share/brisola from 0700 to 0755. The link's target is relative to share/brisola.
    return {
        {ArchiveEntry::Type::Folder, "bin", {}, 0755},
        {ArchiveEntry::Type::File, "bin/brisola", "new program " + version, 0755},
        {ArchiveEntry::Type::File, "brisola.version", version + "\n", 0600},
        {ArchiveEntry::Type::Folder, "share/brisola", {}, 0700},
        {ArchiveEntry::Type::File, "share/brisola/data.txt", "data", 0666},
        {ArchiveEntry::Type::Link, "share/brisola/current", "data.txt", 0777},
    };
}

// An installed application (version 1.0.0) in a temporary folder, a local feed, and the update
// controller over our updater with the relaunch and quit recorded.
struct UpdaterRig {
    // Only the program, with owner read, write and execute, and the version marker 1.0.0 are
    // installed; expectUntouched checks for exactly these.
    UpdaterRig()
    {
        root = QDir(folder.path()).filePath(QStringLiteral("apps"));
        installation = root + QStringLiteral("/Brisola");
        writeText(installation + QStringLiteral("/bin/brisola"), "old program",
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeText(installation + QStringLiteral("/brisola.version"), "1.0.0\n");
        // The rig needs a running server, because its address goes into the configuration and into
        // every published URL.
        EXPECT_GT(server.start(), 0);
        configuration.feedURL = q(server.address()) + QStringLiteral("/feed.json");
        // The trusted key is the rig's own generated key, so publish() signatures verify unless
        // another signer is passed.
        configuration.publicKey = q(releasefeed::base64(key.publicKey));
    }

    // Serves an archive and returns its feed entry, signed by `signer` (the trusted key by default).
    FeedEntry publish(const std::string &version, const std::string &archive,
                      const releasefeed::SigningKey *signer = nullptr,
                      ServedFile::Delivery delivery = ServedFile::Delivery::Whole, std::size_t cutAfter = 0)
    {
        // The counter gives each publication its own path: the first 1.2.0 a rig publishes is
        // /releases/1.2.0-1.tar.gz, and tests count requests for exactly that path.
        const std::string path = "/releases/" + version + "-" + std::to_string(++published) + ".tar.gz";
        server.serve(path, {archive, delivery, cutAfter});
        // The version doubles as the display version; length and signature cover the exact bytes
        // served, so editing either field afterwards makes the entry disagree with its download.
        return {version,
                version,
                releasefeed::currentPlatform(),
                server.address() + path,
                archive.size(),
                releasefeed::base64((signer ? *signer : key).sign(archive))};
    }
    void setFeed(const std::vector<FeedEntry> &entries)
    {
        // Replaces what /feed.json returns; the next check reads the new document.
        server.serve("/feed.json", {releasefeed::feedDocument(entries)});
    }

    UpdateController &controller()
    {
        // The controller and its updater are built on first use, so a test can change
        // configuration, checkInterval, freeSpace, archiveLimits or settings before its first
        // call; changes after that do not reach the updater.
        if (!m_controller) {
            m_controller = std::make_unique<UpdateController>(
                [this](UpdaterUserDriver &driver, UpdaterDelegate &delegate) {
                    LinuxUpdater::Options options;
                    options.configuration = configuration;
                    options.runningVersion = QStringLiteral("1.0.0");
                    options.platform = q(releasefeed::currentPlatform());
                    options.installation = UpdateInstallation(installation, QStringLiteral("bin/brisola"));
                    options.arguments = {QStringLiteral("--open"), QStringLiteral("a b")};
                    options.settings = &settings;
                    options.checkInterval = checkInterval;
                    options.transferTimeout = std::chrono::seconds(10);
                    // Relaunch and quit are recorded rather than carried out: a finished install
                    // shows up as one recorded relaunch of the installed program and a counted
                    // quit.
                    options.relaunchOnQuit = [this](const QString &program, const QStringList &arguments) {
                        relaunches.push_back({program, arguments});
                    };
                    options.quit = [this] { ++quits; };
                    options.freeSpace = freeSpace;
                    options.archiveLimits = archiveLimits;
                    // The raw pointer stays valid only as long as the controller that owns the
                    // updater.
                    auto made = std::make_unique<LinuxUpdater>(driver, delegate, std::move(options));
                    updater = made.get();
                    return made;
                },
                desktop, QUrl(QStringLiteral("https://example.com/Brisola.tar.gz")));
        }
        return *m_controller;
    }

    // Checks, accepts the update and waits until the gate settles.
    void installOffered()
    {
        controller().startStartupCheck();
        // On failure the gate's message is printed to show why no update was offered.
        ASSERT_TRUE(test::waitUntil([&] {
            return controller().gateState().kind == GateState::Kind::UpdateRequired;
        })) << controller().gateMessage().toStdString();
        controller().checkForUpdates();
        // The result of this wait is not asserted; callers tell a finished install, a counted
        // quit, from a Failed gate themselves.
        test::waitUntil(
            [&] { return controller().gateState().kind == GateState::Kind::Failed || quits > 0; });
    }

    void expectUntouched()
    {
        EXPECT_EQ(readText(installation + QStringLiteral("/bin/brisola")), "old program");
        EXPECT_EQ(readText(installation + QStringLiteral("/brisola.version")), "1.0.0\n");
        // Nothing beside the installation: no staging folder left, nothing that escaped it.
        EXPECT_EQ(treeOf(root), QStringList({QStringLiteral("Brisola"), QStringLiteral("Brisola/bin"),
                                             QStringLiteral("Brisola/bin/brisola"),
                                             QStringLiteral("Brisola/brisola.version")}));
        // No relaunch and no quit: the running program carries on unchanged.
        EXPECT_TRUE(relaunches.empty());
        EXPECT_EQ(quits, 0);
    }

    QTemporaryDir folder;
    QString root;
    QString installation;
    releasefeed::SigningKey key = releasefeed::SigningKey::generate();
    releasefeed::FeedServer server;
    UpdateConfiguration configuration;
    // The settings file lives in the temporary folder, so the kept permission answer never reaches
    // the user's own settings.
    QSettings settings{QDir(folder.path()).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    RecordingDesktopServices desktop;
    std::chrono::milliseconds checkInterval{0}; // automatic checks off unless a test turns them on
    std::function<std::uint64_t(const QString &)> freeSpace; // the real disks' unless set
    // Set by withExtra for the cases that test the size and entry count limits.
    std::optional<UpdateArchive::Limits> archiveLimits;
    LinuxUpdater *updater = nullptr;
    std::vector<std::pair<QString, QStringList>> relaunches;
    int quits = 0;
    int published = 0;

private:
    std::unique_ptr<UpdateController> m_controller;
};

} // namespace

// The feed lists the running 1.0.0 and an older 0.9.0; with nothing newer the gate opens after a
// single feed request.
TEST(LinuxUpdater, theRunningVersionInTheFeedOpensTheStudio)
{
    UpdaterRig rig;
    rig.setFeed({rig.publish("1.0.0", releasefeed::makeArchive(releaseTree("1.0.0"))),
                 rig.publish("0.9.0", releasefeed::makeArchive(releaseTree("0.9.0")))});
    rig.controller().startStartupCheck();
    EXPECT_TRUE(test::waitUntil([&] { return rig.controller().isReady(); }));
    EXPECT_TRUE(rig.controller().canCheckForUpdates());
    EXPECT_EQ(rig.server.requests("/feed.json"), 1);
}

TEST(LinuxUpdater, offersTheNewestReleaseForThisPlatformByItsDisplayVersion)
{
    UpdaterRig rig;
    FeedEntry older = rig.publish("1.1.0", releasefeed::makeArchive(releaseTree("1.1.0")));
    // 1.10.0 is newer than 1.1.0 because version parts compare as numbers, not text; the gate
    // shows the display version.
    FeedEntry newest = rig.publish("1.10.0", releasefeed::makeArchive(releaseTree("1.10.0")));
    newest.displayVersion = "1.10 (Spring)";
    // 9.0.0 for another platform and an unsigned 8.0.0 both outrank 1.10.0 but must be skipped;
    // their "x" body is not even an archive.
    FeedEntry otherPlatform = rig.publish("9.0.0", "x");
    otherPlatform.platform = "windows-arm64";
    FeedEntry unsigned_ = rig.publish("8.0.0", "x");
    unsigned_.signature.clear();
    rig.setFeed({older, newest, otherPlatform, unsigned_});

    rig.controller().startStartupCheck();
    ASSERT_TRUE(test::waitUntil([&] {
        return rig.controller().gateState() == GateState::updateRequired(QStringLiteral("1.10 (Spring)"));
    }));
    // While an update is required the user cannot start another check.
    EXPECT_FALSE(rig.controller().canCheckForUpdates());
}

TEST(LinuxUpdater, installsASignedReleaseAndStartsItWithTheSameArguments)
{
    UpdaterRig rig;
    rig.setFeed({rig.publish("1.2.0", releasefeed::makeArchive(releaseTree("1.2.0")))});
    // A 1 ms termination retry lets the second quit arrive quickly.
    rig.controller().setTerminationRetryDelay(std::chrono::milliseconds(1));
    rig.installOffered();

    ASSERT_EQ(rig.quits, 1) << rig.controller().gateMessage().toStdString();
    // After asking to quit, the gate stays on the installing text.
    EXPECT_EQ(rig.controller().gateState(), GateState::working(installingText));
    ASSERT_EQ(rig.relaunches.size(), 1u);
    EXPECT_EQ(rig.relaunches[0].first, rig.installation + QStringLiteral("/bin/brisola"));
    // Arguments are passed on unchanged; "a b" stays a single argument.
    EXPECT_EQ(rig.relaunches[0].second, QStringList({QStringLiteral("--open"), QStringLiteral("a b")}));

    // The link share/brisola/current reads through to data.txt's content.
    EXPECT_EQ(readText(rig.installation + QStringLiteral("/bin/brisola")), "new program 1.2.0");
    EXPECT_EQ(readText(rig.installation + QStringLiteral("/share/brisola/current")), "data");
    const auto mode = [&](const QString &relative) {
        // lstat reports the entry itself rather than a link's target; masking with 07777 keeps the
        // permission, setuid, setgid and sticky bits.
        struct stat info {};
        lstat(QFile::encodeName(rig.installation + relative).constData(), &info);
        return info.st_mode & 07777;
    };
    // The installation folder itself is 0755 after the swap.
    EXPECT_EQ(mode(QString()), 0755u);
    EXPECT_EQ(mode(QStringLiteral("/bin/brisola")), 0755u);
    EXPECT_EQ(mode(QStringLiteral("/brisola.version")), 0644u);
    EXPECT_EQ(mode(QStringLiteral("/share/brisola")), 0755u);
    EXPECT_EQ(mode(QStringLiteral("/share/brisola/data.txt")), 0644u);
    // The old tree waits beside the new one until the next start; the download is gone.
    EXPECT_EQ(readText(rig.root + QStringLiteral("/.Brisola.previous/bin/brisola")), "old program");
    // No path under the temporary directory still contains brisola-update.
    EXPECT_EQ(treeOf(QDir::tempPath()).filter(QStringLiteral("brisola-update")), QStringList());

    // The "Retry termination" of the installing report asks to quit again.
    EXPECT_TRUE(test::waitUntil([&] { return rig.quits == 2; }));

    // A new rig over the same paths stands for the next start: building its controller, with an
    // empty feed, is enough for the previous tree to be removed.
    UpdaterRig next;
    next.installation = rig.installation;
    next.root = rig.root;
    next.setFeed({});
    next.controller();
    EXPECT_FALSE(QFileInfo::exists(rig.root + QStringLiteral("/.Brisola.previous")));
}

TEST(LinuxUpdater, aBadDownloadOrArchiveFailsWithButtonsAndChangesNothing)
{
    struct Case {
        const char *name;
        std::function<FeedEntry(UpdaterRig &)> entry;
        const char *message;
    };
    // Builds a 1.2.0 tree with the extra entries inserted after the bin folder, so they come
    // before the program and the version file. "<outside>" becomes an absolute path under the
    // rig's root. The limits are stored on the rig before installOffered first builds the
    // controller.
    const auto withExtra = [](std::vector<ArchiveEntry> extra,
                              std::optional<UpdateArchive::Limits> limits = {}) {
        return [extra, limits](UpdaterRig &rig) {
            rig.archiveLimits = limits;
            std::vector<ArchiveEntry> tree = releaseTree("1.2.0");
            tree.insert(tree.begin() + 1, extra.begin(), extra.end());
            for (ArchiveEntry &entry : tree)
                if (entry.path == "<outside>")
                    entry.path = (rig.root + QStringLiteral("/absolute")).toStdString();
            return rig.publish("1.2.0", releasefeed::makeArchive(tree));
        };
    };
    // In the link cases a target is resolved from the link's own folder. p1 → s/.. with s → . ends
    // at the root's parent, so p1 is refused; bin/p1 → ../s/.. climbs out once s is created later,
    // so it is refused although s comes after it. In the limit cases the first number is bytes and
    // the second entries: 4096 bytes exceed 4000, and releaseTree's six entries plus two make 8,
    // over 7.
    const std::vector<Case> cases{
        {"signed by another key",
         [](UpdaterRig &rig) {
             // A key the rig does not trust signs the archive.
             const auto stranger = releasefeed::SigningKey::generate();
             return rig.publish("1.2.0", releasefeed::makeArchive(releaseTree("1.2.0")), &stranger);
         },
         "not signed by Brisola"},
        {"a tampered archive",
         [](UpdaterRig &rig) {
             FeedEntry entry = rig.publish("1.2.0", releasefeed::makeArchive(releaseTree("1.2.0")));
             std::string archive = releasefeed::makeArchive(releaseTree("1.2.0"));
             // The signature covers the published archive, while the bytes served differ from it
             // by one flipped bit in the middle.
             archive[archive.size() / 2] ^= 0x20;
             // The URL minus the server's address is the path, so the altered archive replaces the
             // published one.
             rig.server.serve(entry.url.substr(rig.server.address().size()), {archive});
             return entry;
         },
         "not signed by Brisola"},
        {"a body cut short",
         [](UpdaterRig &rig) {
             const std::string archive = releasefeed::makeArchive(releaseTree("1.2.0"));
             // The server stops sending after half of the archive.
             return rig.publish("1.2.0", archive, nullptr, ServedFile::Delivery::CutShort,
                                archive.size() / 2);
         },
         "failed"},
        {"a body longer than announced",
         [](UpdaterRig &rig) {
             FeedEntry entry = rig.publish("1.2.0", releasefeed::makeArchive(releaseTree("1.2.0")), nullptr,
                                           ServedFile::Delivery::Chunked);
             // Sent chunked, so no length is declared; the feed announces 10 bytes fewer than
             // arrive.
             entry.length -= 10;
             return entry;
         },
         "larger than announced"},
        {"a declared size that differs",
         [](UpdaterRig &rig) {
             FeedEntry entry = rig.publish("1.2.0", releasefeed::makeArchive(releaseTree("1.2.0")));
             // The whole archive is sent, one byte fewer than the feed announces.
             entry.length += 1;
             return entry;
         },
         "announced size"},
        {"a ../x entry", withExtra({{ArchiveEntry::Type::File, "../x", "escaped", 0644}}),
         "not allowed (../x)"},
        {"a nested .. entry", withExtra({{ArchiveEntry::Type::File, "bin/../../x", "escaped", 0644}}),
         "not allowed"},
        {"an absolute path", withExtra({{ArchiveEntry::Type::File, "<outside>", "escaped", 0644}}),
         "not allowed"},
        {"a link that leaves the folder",
         withExtra({{ArchiveEntry::Type::Link, "bin/out", "../../..", 0777}}), "not allowed (bin/out)"},
        {"a chain of links that climbs out",
         withExtra({{ArchiveEntry::Type::Link, "s", ".", 0777},
                    {ArchiveEntry::Type::Link, "p1", "s/..", 0777},
                    {ArchiveEntry::Type::Link, "q", "p1/..", 0777}}),
         "not allowed (p1)"},
        {"a link that climbs out through a later one",
         withExtra({{ArchiveEntry::Type::Link, "bin/p1", "../s/..", 0777},
                    {ArchiveEntry::Type::Link, "s", ".", 0777}}),
         "not allowed (bin/p1)"},
        {"links in a circle",
         withExtra(
             {{ArchiveEntry::Type::Link, "a", "b/x", 0777}, {ArchiveEntry::Type::Link, "b", "a", 0777}}),
         "not allowed"},
        {"more bytes than the release may unpack to",
         withExtra({{ArchiveEntry::Type::File, "bin/big", std::string(4096, '\0'), 0644}},
                   UpdateArchive::Limits{4000, 100}),
         "more than a release can hold"},
        {"more entries than a release may hold",
         withExtra(
             {{ArchiveEntry::Type::File, "bin/a", "a", 0644}, {ArchiveEntry::Type::File, "bin/b", "b", 0644}},
             UpdateArchive::Limits{1 << 20, 7}),
         "more than a release can hold"},
        {"a small archive that unpacks to 70 MB",
         withExtra({{ArchiveEntry::Type::File, "bin/zeros", std::string(70 << 20, '\0'), 0644}}),
         "more than a release can hold"},
        {"a file written through a link",
         withExtra(
             {{ArchiveEntry::Type::Link, "up", "bin", 0777}, {ArchiveEntry::Type::File, "up/x", "x", 0644}}),
         "not allowed (up/x)"},
        {"a hard link", withExtra({{ArchiveEntry::Type::HardLink, "bin/other", "brisola.version", 0644}}),
         "not allowed"},
        {"a FIFO", withExtra({{ArchiveEntry::Type::Fifo, "pipe", {}, 0644}}), "not allowed (pipe)"},
        {"a second copy of a file", withExtra({{ArchiveEntry::Type::File, "bin/brisola", "first", 0755}}),
         "not allowed (bin/brisola)"},
        {"no program",
         [](UpdaterRig &rig) {
             std::vector<ArchiveEntry> tree = releaseTree("1.2.0");
             // Index 1 is bin/brisola, the program.
             tree.erase(tree.begin() + 1);
             return rig.publish("1.2.0", releasefeed::makeArchive(tree));
         },
         "does not contain the Brisola program"},
        {"another version inside",
         [](UpdaterRig &rig) {
             // The feed promises 1.3.0, but the archive's version file says 1.2.0.
             FeedEntry entry = rig.publish("1.3.0", releasefeed::makeArchive(releaseTree("1.2.0")));
             return entry;
         },
         "does not contain Brisola 1.3.0"},
        {"not an archive", [](UpdaterRig &rig) { return rig.publish("1.2.0", std::string(5000, 'z')); },
         "damaged"},
        {"a download address that is not secure",
         [](UpdaterRig &rig) {
             FeedEntry entry = rig.publish("1.2.0", releasefeed::makeArchive(releaseTree("1.2.0")));
             // A plain http address on a host that is not local.
             entry.url = "http://downloads.example.com/Brisola.tar.gz";
             return entry;
         },
         "not secure"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UpdaterRig rig;
        // Each case gets a fresh rig, so no file, server state or controller carries over to the
        // next case.
        rig.setFeed({c.entry(rig)});
        rig.installOffered();
        const GateState state = rig.controller().gateState();
        EXPECT_EQ(state.kind, GateState::Kind::Failed) << state.text.toStdString();
        EXPECT_TRUE(state.text.contains(QLatin1String(c.message))) << state.text.toStdString();
        rig.expectUntouched();
        // The ../x entries must not land at the top of the rig's temporary folder.
        EXPECT_FALSE(QFileInfo::exists(QDir(rig.folder.path()).filePath(QStringLiteral("x"))));
        EXPECT_EQ(treeOf(QDir::tempPath()).filter(QStringLiteral("brisola-update")), QStringList());
        // The session is over: Retry checks again.
        EXPECT_TRUE(rig.controller().canCheckForUpdates());
        // The feed is unchanged, so retrying finds 1.2.0 again and the gate returns to
        // UpdateRequired.
        rig.controller().retry();
        EXPECT_TRUE(test::waitUntil(
            [&] { return rig.controller().gateState().kind == GateState::Kind::UpdateRequired; }));
    }
}

TEST(LinuxUpdater, anInstallationThatCannotBeReplacedAsksForANewDownload)
{
    struct Case {
        const char *name;
        std::function<QString(UpdaterRig &)> prepare; // returns where the old program now is
    };
    const std::vector<Case> cases{
        // Renaming would replace the link, not the tree it points at.
        {"reached through a link",
         [](UpdaterRig &rig) {
             // The installation is moved aside and replaced by a link to it; the old program is
             // then found under the real folder.
             const QString real = rig.folder.path() + QStringLiteral("/real-Brisola");
             EXPECT_TRUE(QDir().rename(rig.installation, real));
             EXPECT_TRUE(QFile::link(real, rig.installation));
             return real;
         }},
        // Only a tree that a release put there is replaced, never a shared folder such as /usr.
        {"not a release tree",
         [](UpdaterRig &rig) {
             // Without the version marker the folder no longer counts as a release tree.
             QFile::remove(rig.installation + QStringLiteral("/brisola.version"));
             return rig.installation;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UpdaterRig rig;
        const QString program = c.prepare(rig) + QStringLiteral("/bin/brisola");
        rig.setFeed({rig.publish("1.2.0", releasefeed::makeArchive(releaseTree("1.2.0")))});
        rig.installOffered();
        EXPECT_EQ(rig.controller().gateState().kind, GateState::Kind::Failed);
        EXPECT_TRUE(rig.controller().gateMessage().contains(QLatin1String("Download Brisola again")))
            << rig.controller().gateMessage().toStdString();
        // The program in the real location keeps its old content.
        EXPECT_EQ(readText(program), "old program");
        EXPECT_EQ(rig.server.requests("/releases/1.2.0-1.tar.gz"), 0); // refused before downloading
    }
}

TEST(LinuxUpdater, aReadOnlyInstallationAsksForANewDownload)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind the superuser";
    UpdaterRig rig;
    rig.setFeed({rig.publish("1.2.0", releasefeed::makeArchive(releaseTree("1.2.0")))});
    // With apps read-only, nothing inside it can be renamed or created, so the installation cannot
    // be replaced.
    ASSERT_EQ(chmod(QFile::encodeName(rig.root).constData(), 0555), 0);
    rig.installOffered();
    // Restored so the temporary folder can be removed when the rig goes.
    chmod(QFile::encodeName(rig.root).constData(), 0755);
    EXPECT_TRUE(rig.controller().gateMessage().contains(QLatin1String("Download Brisola again")));
}

TEST(LinuxUpdater, anUnreachableFeedAsksForAConnection)
{
    UpdaterRig rig;
    // The feed is unreachable from the very first check.
    rig.server.stop();
    rig.controller().startStartupCheck();
    EXPECT_TRUE(
        test::waitUntil([&] { return rig.controller().gateState().kind == GateState::Kind::Failed; }));
    EXPECT_EQ(rig.controller().gateMessage(),
              QStringLiteral("Connect to the Internet to check the version and try again."));
    // After the failure the user may still check again.
    EXPECT_TRUE(rig.controller().canCheckForUpdates());
}

TEST(LinuxUpdater, aUserCheckShowsWhyItFailed)
{
    UpdaterRig rig;
    // An HTML page in place of the feed fails to parse.
    rig.server.serve("/feed.json", {"<html>not a feed</html>"});
    rig.controller().checkForUpdates();
    EXPECT_TRUE(
        test::waitUntil([&] { return rig.controller().gateState().kind == GateState::Kind::Failed; }));
    EXPECT_TRUE(rig.controller().gateMessage().contains(QLatin1String("cannot be read")));

    // A valid empty feed then lets the same controller reach ready, without a restart.
    rig.setFeed({});
    rig.controller().checkForUpdates();
    EXPECT_TRUE(test::waitUntil([&] { return rig.controller().isReady(); }));
}

TEST(LinuxUpdater, followsRedirectsOnlyToAddressesItMayUse)
{
    UpdaterRig rig;
    // This redirect stays on the local server and is followed.
    rig.server.serve("/feed.json", {rig.server.address() + "/moved.json", ServedFile::Delivery::Redirect});
    rig.server.serve("/moved.json", {releasefeed::feedDocument({})});
    rig.controller().checkForUpdates();
    EXPECT_TRUE(test::waitUntil([&] { return rig.controller().isReady(); }));

    // A redirect to plain http on a host that is not local is refused as not secure.
    rig.server.serve("/feed.json", {"http://updates.example.com/feed.json", ServedFile::Delivery::Redirect});
    rig.controller().checkForUpdates();
    EXPECT_TRUE(
        test::waitUntil([&] { return rig.controller().gateState().kind == GateState::Kind::Failed; }));
    EXPECT_TRUE(rig.controller().gateMessage().contains(QLatin1String("not secure")))
        << rig.controller().gateMessage().toStdString();
}

TEST(LinuxUpdater, aFeedLargerThanOneMebibyteIsRefused)
{
    UpdaterRig rig;
    // Two mebibytes of spaces, sent chunked so no length is known in advance, against a one
    // mebibyte limit.
    rig.server.serve("/feed.json", {std::string(2 * 1024 * 1024, ' '), ServedFile::Delivery::Chunked});
    rig.controller().checkForUpdates();
    EXPECT_TRUE(
        test::waitUntil([&] { return rig.controller().gateState().kind == GateState::Kind::Failed; }));
    EXPECT_TRUE(rig.controller().gateMessage().contains(QLatin1String("too large")));
}

TEST(LinuxUpdater, aReleaseAnnouncedLargerThanAGibibyteIsNotDownloaded)
{
    UpdaterRig rig;
    FeedEntry huge = rig.publish("1.2.0", releasefeed::makeArchive(releaseTree("1.2.0")));
    // 1 << 50 bytes is over the gibibyte limit, so the entry is dropped from the feed and the
    // startup check finds nothing newer.
    huge.length = std::size_t(1) << 50;
    rig.setFeed({huge});
    rig.controller().startStartupCheck();
    EXPECT_TRUE(test::waitUntil([&] { return rig.controller().isReady(); }));
    // A user check reads the feed a second time and still never requests the archive.
    rig.controller().checkForUpdates();
    EXPECT_TRUE(test::waitUntil([&] { return rig.server.requests("/feed.json") == 2; }));
    EXPECT_EQ(rig.server.requests(huge.url.substr(rig.server.address().size())), 0);
    rig.expectUntouched();
}

TEST(LinuxUpdater, aReleaseTheDiskCannotHoldIsRefusedBeforeItsDownload)
{
    UpdaterRig rig;
    const FeedEntry entry = rig.publish("1.2.0", releasefeed::makeArchive(releaseTree("1.2.0")));
    std::vector<QString> asked;
    rig.freeSpace = [&](const QString &folder) {
        asked.push_back(folder);
        // One byte less free space than the archive's length; recording the folders shows the
        // space check was made.
        return std::uint64_t(entry.length - 1);
    };
    rig.setFeed({entry});
    rig.installOffered();
    EXPECT_EQ(rig.controller().gateState().kind, GateState::Kind::Failed);
    EXPECT_TRUE(rig.controller().gateMessage().contains(QLatin1String("not enough free space")))
        << rig.controller().gateMessage().toStdString();
    EXPECT_FALSE(asked.empty());
    EXPECT_EQ(rig.server.requests(entry.url.substr(rig.server.address().size())), 0);
    rig.expectUntouched();
}

TEST(LinuxUpdater, startRefusesAnUnsafeOrIncompleteConfiguration)
{
    // 32 bytes of 'k' in base64 stand for a key of the accepted size; the 31-byte version below is
    // refused.
    const QString key = QString::fromLatin1(QByteArray(32, 'k').toBase64());
    struct Case {
        std::optional<QString> feed;
        std::optional<QString> key;
        const char *error; // empty: starts
    };
    const std::vector<Case> cases{
        {QStringLiteral("https://updates.example.com/feed.json"), key, ""},
        {QStringLiteral("http://127.0.0.1:8080/feed.json"), key, ""},
        {QStringLiteral("http://127.1.2.3/feed.json"), key, ""},
        {QStringLiteral("http://localhost:8080/feed.json"), key, ""},
        {QStringLiteral("http://[::1]:8080/feed.json"), key, ""},
        {QStringLiteral("http://updates.example.com/feed.json"), key,
         "the release feed must be an https address."},
        {QStringLiteral("http://10.0.0.1/feed.json"), key, "the release feed must be an https address."},
        {QStringLiteral("ftp://updates.example.com/feed.json"), key,
         "the release feed must be an https address."},
        {QStringLiteral("file:///tmp/feed.json"), key, "is not valid"},
        {std::nullopt, key, "no release feed is configured."},
        {QString(), key, "no release feed is configured."},
        {QStringLiteral("https://updates.example.com/feed.json"), std::nullopt,
         "no update signing key is configured."},
        {QStringLiteral("https://updates.example.com/feed.json"),
         QString::fromLatin1(QByteArray(31, 'k').toBase64()), "the update signing key is not a valid key."},
        {QStringLiteral("https://updates.example.com/feed.json"), QStringLiteral("not*base64"),
         "the update signing key is not a valid key."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.feed.value_or(QStringLiteral("<none>")).toStdString());
        UpdaterRig rig;
        // The configuration is set before controller() builds the updater, so start() sees it.
        rig.configuration = {c.feed, c.key, std::nullopt};
        // A failed start shows as soon as the controller exists, without any check being run.
        const GateState state = rig.controller().gateState();
        if (std::string(c.error).empty()) {
            EXPECT_EQ(state, GateState::checking());
        } else {
            EXPECT_EQ(state.kind, GateState::Kind::Failed);
            EXPECT_TRUE(state.text.startsWith(QStringLiteral("Could not start the update checker: ")));
            EXPECT_TRUE(state.text.contains(QLatin1String(c.error))) << state.text.toStdString();
            // Retry cannot get past a failed start: the gate stays exactly as it was.
            rig.controller().retry();
            EXPECT_EQ(rig.controller().gateState(), state);
        }
    }
}

TEST(LinuxUpdater, thePermissionAnswerIsKeptAndDrivesAutomaticChecks)
{
    UpdaterRig rig;
    rig.setFeed({});
    rig.controller();
    // The first start keeps a yes to automatic checks.
    EXPECT_EQ(rig.settings.value(QStringLiteral("BZAutomaticChecks")), QVariant(true));
    EXPECT_FALSE(rig.updater->automaticChecksEnabled()); // an interval of zero: off

    UpdaterRig daily;
    // With a daily interval, the kept yes turns automatic checks on.
    daily.checkInterval = std::chrono::hours(24);
    daily.controller();
    EXPECT_TRUE(daily.updater->automaticChecksEnabled());

    // A kept "no" is honoured without asking again.
    UpdaterRig declined;
    declined.checkInterval = std::chrono::hours(24);
    // A no kept before the controller is built stays no, and no new answer is written over it.
    declined.settings.setValue(QStringLiteral("BZAutomaticChecks"), false);
    declined.controller();
    EXPECT_FALSE(declined.updater->automaticChecksEnabled());
    EXPECT_EQ(declined.settings.value(QStringLiteral("BZAutomaticChecks")), QVariant(false));
}

// The build's information file says where releases come from and whose signature counts. Only a
// development run's environment replaces them, and an empty variable is no override; the user's
// settings file can name another download page and nothing else.
TEST(UpdateConfiguration, onlyANonEmptyVariableOfTheEnvironmentReplacesTheFeedOrTheKey)
{
    QTemporaryDir folder;
    writeText(folder.filePath(QStringLiteral("Info.json")),
              R"({"BZFeedURL": "https://info.example/feed.json", "BZPublicEDKey": "aW5mbw==",
                  "BZDownloadURL": "https://info.example/get", "Other": 1})");
    // The locator knows only the temporary folder, so the Info.json written above is the
    // information file that is read.
    const ResourceLocator resources({folder.path()});
    const QString infoFeed = QStringLiteral("https://info.example/feed.json");
    const QString infoKey = QStringLiteral("aW5mbw==");
    const QString infoPage = QStringLiteral("https://info.example/get");
    const QString localFeed = QStringLiteral("http://127.0.0.1:9/feed.json");
    const QString otherKey = QStringLiteral("c2V0dGluZw==");
    const QString feedVariable = QStringLiteral("BRISOLA_UPDATE_FEED_URL");
    const QString keyVariable = QStringLiteral("BRISOLA_UPDATE_PUBLIC_KEY");

    const struct Row {
        const char *name;
        std::vector<std::pair<QString, QString>> environment;
        std::vector<std::pair<QString, QString>> settings;
        QString feed;
        QString key;
        QString page;
    } rows[] = {
        {"nothing else", {}, {}, infoFeed, infoKey, infoPage},
        {"an empty feed variable", {{feedVariable, QString()}}, {}, infoFeed, infoKey, infoPage},
        {"a blank feed variable", {{feedVariable, QStringLiteral("  ")}}, {}, infoFeed, infoKey, infoPage},
        {"an empty key variable", {{keyVariable, QString()}}, {}, infoFeed, infoKey, infoPage},
        {"the local feed of a development run",
         {{feedVariable, localFeed}, {keyVariable, otherKey}},
         {},
         localFeed,
         otherKey,
         infoPage},
        {"an empty feed setting",
         {},
         {{QStringLiteral("BZFeedURL"), QString()}},
         infoFeed,
         infoKey,
         infoPage},
        {"another feed setting", {}, {{QStringLiteral("BZFeedURL"), localFeed}}, infoFeed, infoKey, infoPage},
        {"an empty key setting",
         {},
         {{QStringLiteral("BZPublicEDKey"), QString()}},
         infoFeed,
         infoKey,
         infoPage},
        {"another key setting",
         {},
         {{QStringLiteral("BZPublicEDKey"), otherKey}},
         infoFeed,
         infoKey,
         infoPage},
        {"a download page setting",
         {},
         {{QStringLiteral("BZDownloadURL"), QStringLiteral("https://setting.example/get")}},
         infoFeed,
         infoKey,
         QStringLiteral("https://setting.example/get")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QProcessEnvironment environment;
        // The environment is passed in rather than read from the process, so no row changes the
        // real environment.
        for (const auto &[name, value] : row.environment)
            environment.insert(name, value);
        QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        // The same settings file is cleared for each row, so no value carries over to the next
        // row.
        settings.clear();
        for (const auto &[key, value] : row.settings)
            settings.setValue(key, value);

        const UpdateConfiguration configuration = UpdateConfiguration::load(resources, settings, environment);
        EXPECT_EQ(configuration.feedURL, row.feed);
        EXPECT_EQ(configuration.publicKey, row.key);
        EXPECT_EQ(configuration.downloadPage, row.page);
    }

    // An unreadable information file has no keys.
    writeText(folder.filePath(QStringLiteral("Info.json")), "{not json");
    // A file that is not JSON yields no feed address.
    EXPECT_EQ(UpdateConfiguration::readInfoFile(folder.filePath(QStringLiteral("Info.json"))).feedURL,
              std::nullopt);
}

// A build whose information file names a feed that offers a newer release keeps the gate shut
// until the update is installed, whatever empty overrides the environment or the settings hold.
TEST(ApplicationUpdates, aBuildThatNamesAFeedKeepsTheGateWhateverIsEmptiedOutsideIt)
{
    UpdaterRig rig;
    // The test stops at the offer, so the archive is never downloaded and its content does not
    // matter.
    rig.setFeed({rig.publish("9.0", "archive")});
    QTemporaryDir resources;
    writeText(QDir(resources.path()).filePath(QStringLiteral("Info.json")),
              QStringLiteral(R"({"BZFeedURL": "%1", "BZPublicEDKey": "%2"})")
                  .arg(*rig.configuration.feedURL, *rig.configuration.publicKey)
                  .toUtf8());
    // Saved here and restored at the end.
    const QByteArray savedResources = qgetenv("BRISOLA_RESOURCES");
    qputenv("BRISOLA_RESOURCES", QFile::encodeName(resources.path()));

    const struct Row {
        const char *name;
        const char *variable; // set to empty
        const char *setting;  // set to empty
    } rows[] = {
        {"no override", nullptr, nullptr},
        {"an empty feed variable", "BRISOLA_UPDATE_FEED_URL", nullptr},
        {"an empty key variable", "BRISOLA_UPDATE_PUBLIC_KEY", nullptr},
        {"an empty feed setting", nullptr, "BZFeedURL"},
        {"an empty key setting", nullptr, "BZPublicEDKey"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        qunsetenv("BRISOLA_UPDATE_FEED_URL");
        qunsetenv("BRISOLA_UPDATE_PUBLIC_KEY");
        if (row.variable)
            qputenv(row.variable, QByteArray());
        {
            // The default QSettings is the application's own; this block writes it and closes it
            // before the controller is built.
            QSettings settings;
            settings.remove(QStringLiteral("BZFeedURL"));
            settings.remove(QStringLiteral("BZPublicEDKey"));
            if (row.setting)
                settings.setValue(QString::fromLatin1(row.setting), QString());
        }

        // Built as the application builds it, with BRISOLA_RESOURCES pointing at the folder
        // holding the information file written above.
        auto controller = makeApplicationUpdateController(rig.desktop);
        controller->startStartupCheck();
        // A check ends within the time a transfer may stay silent.
        test::waitUntil([&] { return controller->gateState().kind != GateState::Kind::Checking; },
                        int(LinuxUpdater::Options{}.transferTimeout.count()));
        // Every row must show the 9.0 offer, so none of the emptied values takes the place of the
        // information file's.
        EXPECT_EQ(controller->gateState(), GateState::updateRequired(QStringLiteral("9.0")))
            << "gate kind " << int(controller->gateState().kind) << ", "
            << controller->gateMessage().toStdString();
    }
    // Leave the environment and the settings as they were before the test.
    qunsetenv("BRISOLA_UPDATE_FEED_URL");
    qunsetenv("BRISOLA_UPDATE_PUBLIC_KEY");
    QSettings().remove(QStringLiteral("BZFeedURL"));
    QSettings().remove(QStringLiteral("BZPublicEDKey"));
    qputenv("BRISOLA_RESOURCES", savedResources);
}

namespace {

// The stand-in program as the launcher starts it; stopped when the test ends.
struct FeedProgram {
    explicit FeedProgram(const QStringList &arguments)
    {
        const QString state = folder.path();
        // BRISOLA_RELEASE_FEED is the program's path; the program writes its port and its public
        // key to files in this object's folder.
        process.start(QStringLiteral(BRISOLA_RELEASE_FEED),
                      arguments + QStringList{QStringLiteral("--port-file"), state + QStringLiteral("/port"),
                                              QStringLiteral("--public-key-file"),
                                              state + QStringLiteral("/key")});
        // Counts as started once both files exist; readText reports a missing file as "<missing>".
        started = test::waitUntil([&] {
            return readText(state + QStringLiteral("/port")) != "<missing>" &&
                   readText(state + QStringLiteral("/key")) != "<missing>";
        });
    }
    ~FeedProgram()
    {
        // Terminated and waited for, so no server outlives the test.
        process.terminate();
        process.waitForFinished();
    }
    void configure(UpdateConfiguration &configuration) const
    {
        const QString port = q(readText(folder.path() + QStringLiteral("/port"))).trimmed();
        configuration.feedURL = QStringLiteral("http://127.0.0.1:%1/feed.json").arg(port);
        configuration.publicKey = q(readText(folder.path() + QStringLiteral("/key"))).trimmed();
    }

    QTemporaryDir folder;
    QProcess process;
    bool started = false;
};

} // namespace

TEST(ReleaseFeedProgram, servesTheRunningVersionAndWithADemoTreeANewerSignedBuild)
{
    {
        UpdaterRig rig;
        // Without a demo tree only the running version is served, so the gate opens.
        FeedProgram feed({QStringLiteral("--running-version"), QStringLiteral("1.0.0")});
        ASSERT_TRUE(feed.started);
        feed.configure(rig.configuration);
        rig.controller().startStartupCheck();
        EXPECT_TRUE(test::waitUntil([&] { return rig.controller().isReady(); }))
            << rig.controller().gateMessage().toStdString();
    }
    UpdaterRig rig;
    // The demo tree is the installation itself; the stand-in writes the newer version into it.
    FeedProgram feed({QStringLiteral("--running-version"), QStringLiteral("1.0.0"),
                      QStringLiteral("--demo-tree"), rig.installation, QStringLiteral("--demo-version"),
                      QStringLiteral("1.0.0.1")});
    ASSERT_TRUE(feed.started);
    feed.configure(rig.configuration);
    rig.installOffered();
    // The new tree comes from the installation itself with only the version file changed, so the
    // program keeps its old content.
    EXPECT_EQ(rig.quits, 1) << rig.controller().gateMessage().toStdString();
    EXPECT_EQ(readText(rig.installation + QStringLiteral("/brisola.version")), "1.0.0.1\n");
    EXPECT_EQ(readText(rig.installation + QStringLiteral("/bin/brisola")), "old program");
    ASSERT_EQ(rig.relaunches.size(), 1u);
    EXPECT_EQ(rig.relaunches[0].first, rig.installation + QStringLiteral("/bin/brisola"));
}

TEST(ApplicationUpdates, installsTheNewerReleaseAndTheNewProgramStartsAndFindsItCurrent)
{
    QTemporaryDir folder;
    const QString installation = folder.path() + QStringLiteral("/Brisola");
    const QString program = installation + QStringLiteral("/bin/probe");
    QDir().mkpath(installation + QStringLiteral("/bin"));
    // BRISOLA_RELAUNCH_PROBE is copied in to serve as the installed program.
    ASSERT_TRUE(QFile::copy(QStringLiteral(BRISOLA_RELAUNCH_PROBE), program));
    writeText(installation + QStringLiteral("/brisola.version"), "1.0.0\n");
    const QString reportPath = folder.path() + QStringLiteral("/report");
    // Runs the probe and then polls for its report, because after an update the report is written
    // by the relaunched copy rather than the first process.
    const auto run = [&](const QProcessEnvironment &environment) {
        QFile::remove(reportPath);
        QProcess probe;
        probe.setProcessEnvironment(environment);
        ChildProcess::prepare(probe);
        // It holds a socket pair and a memory file as the application does: the program it starts
        // after the update must not inherit them.
        probe.start(program, {QStringLiteral("--report"), reportPath, QStringLiteral("--hold-descriptors")});
        EXPECT_TRUE(probe.waitForFinished(brisola::test::testTimeLimitMs()));
        // After an update the report comes from the relaunched program.
        test::waitUntil([&] { return readText(reportPath) != "<missing>"; });
        return readText(reportPath);
    };

    // Without a configured feed (the information file has none) the copy has no updater of its
    // own: the gate lets the program in at the version it is.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const std::string arguments = "--report " + reportPath.toStdString() + " --hold-descriptors";
    // With no feed configured, the probe reports ready at 1.0.0 with its own arguments and holds
    // no inherited descriptors.
    EXPECT_EQ(run(environment), "ready 1.0.0 " + arguments + "\ndescriptors: none");

    FeedProgram feed({QStringLiteral("--running-version"), QStringLiteral("1.0.0"),
                      QStringLiteral("--demo-tree"), installation, QStringLiteral("--demo-version"),
                      QStringLiteral("1.0.0.1")});
    ASSERT_TRUE(feed.started);
    UpdateConfiguration configuration;
    feed.configure(configuration);
    // The feed and the key reach the probe only through its environment.
    environment.insert(QStringLiteral("BRISOLA_UPDATE_FEED_URL"), *configuration.feedURL);
    environment.insert(QStringLiteral("BRISOLA_UPDATE_PUBLIC_KEY"), *configuration.publicKey);
    EXPECT_EQ(run(environment), "ready 1.0.0.1 " + arguments + "\ndescriptors: none");
    // By then the relaunched program has removed the previous tree.
    EXPECT_FALSE(QFileInfo::exists(folder.path() + QStringLiteral("/.Brisola.previous")));
}

TEST(ReleaseVersion, comparesNumericallyWithPreReleasesFirst)
{
    struct Case {
        const char *older;
        const char *newer;
    };
    // Parts compare as numbers (1.9 < 1.10), a missing part counts as zero (1.2 < 1.2.1) and a
    // leading v is ignored; a pre-release comes before its release, and alpha before beta.
    const std::vector<Case> newer{
        {"1.9", "1.10"},           {"1.2", "1.2.1"}, {"v1.2", "1.3"},    {"2.0-beta", "2.0"},
        {"2.0-alpha", "2.0-beta"}, {"0.9.9", "1"},   {"1.0.0", "1.0.1"}, {"1.99.99", "2.0"},
    };
    for (const Case &c : newer) {
        SCOPED_TRACE(std::string(c.older) + " < " + c.newer);
        const auto older = ReleaseVersion::parse(QString::fromLatin1(c.older));
        const auto newerVersion = ReleaseVersion::parse(QString::fromLatin1(c.newer));
        ASSERT_TRUE(older && newerVersion);
        EXPECT_LT(*older, *newerVersion);
        EXPECT_GT(*newerVersion, *older);
    }
    for (const auto &[a, b] : std::vector<std::pair<const char *, const char *>>{
             {"1.2", "1.2.0"}, {"v1.2.0", "1.2"}, {"1", "1.0.0.0"}}) {
        EXPECT_EQ(*ReleaseVersion::parse(QString::fromLatin1(a)),
                  *ReleaseVersion::parse(QString::fromLatin1(b)))
            << a << " == " << b;
    }
    // Empty input or parts, letters in place of numbers, an empty suffix, a missing number and
    // spaces are all refused.
    for (const char *bad : {"", "v", "1..2", "1.x", "1.2-", "-beta", "1.2.", "one", "1 .2"})
        EXPECT_FALSE(ReleaseVersion::parse(QString::fromLatin1(bad))) << bad;
}

TEST(UpdateFeed, keepsOnlyCompleteItemsForThisPlatform)
{
    // 64 bytes of 's' in base64 stand for a signature of the accepted size.
    const QString signature = QString::fromLatin1(QByteArray(64, 's').toBase64());
    const QByteArray document = QStringLiteral(R"({"items":[
        {"version":"1.1","displayVersion":"1.1","platform":"linux-x86_64","url":"https://u.example/a","length":5,"signature":"%1"},
        {"version":"1.2","platform":"linux-x86_64","url":"https://u.example/b","length":5,"signature":"%1"},
        {"version":"1.3","displayVersion":"1.3","platform":"linux-aarch64","url":"https://u.example/c","length":5,"signature":"%1"},
        {"version":"1.4","displayVersion":"1.4","platform":"linux-x86_64","length":5,"signature":"%1"},
        {"version":"1.5","displayVersion":"1.5","platform":"linux-x86_64","url":"https://u.example/e","signature":"%1"},
        {"version":"1.6","displayVersion":"1.6","platform":"linux-x86_64","url":"https://u.example/f","length":5},
        {"version":"latest","displayVersion":"1.7","platform":"linux-x86_64","url":"https://u.example/g","length":5,"signature":"%1"},
        {"version":"1.8","displayVersion":"1.8","platform":"linux-x86_64","url":"https://u.example/h","length":-5,"signature":"%1"},
        {"version":"1.9","displayVersion":"1.9","platform":"linux-x86_64","url":"https://u.example/i","length":5,"signature":"c2hvcnQ="},
        "not an item"
    ]})")
                                    .arg(signature)
                                    .toUtf8();
    // Only 1.1 and 1.2 are kept; the rest are for another platform, lack a url, length or
    // signature, carry an unparseable version, a negative length or another signature, or are not
    // an object at all.
    const std::vector<FeedItem> items = UpdateFeed::parse(document, QStringLiteral("linux-x86_64"));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].url, QUrl(QStringLiteral("https://u.example/a")));
    EXPECT_EQ(items[1].displayVersion,
              QStringLiteral("1.2")); // the version stands in for a missing display version
    // Only a strictly newer release counts: over 1.1 it is 1.2, and over 1.2 there is none.
    EXPECT_EQ(UpdateFeed::newestUpdate(items, *ReleaseVersion::parse(QStringLiteral("1.1")))->version,
              QStringLiteral("1.2"));
    EXPECT_FALSE(UpdateFeed::newestUpdate(items, *ReleaseVersion::parse(QStringLiteral("1.2"))));

    // Empty input, a bare array, an object without items, items that are not an array, cut-off
    // JSON and bytes that are not JSON all throw.
    for (const char *bad : {"", "[]", "{}", "{\"items\":{}}", "{\"items\":[", "\xff\xfe"})
        EXPECT_THROW(UpdateFeed::parse(QByteArray(bad), QStringLiteral("linux-x86_64")), UpdateError) << bad;
}

TEST(UpdateFeed, leavesOutReleasesAnnouncedLargerThanAGibibyte)
{
    const QString signature = QString::fromLatin1(QByteArray(64, 's').toBase64());
    // Exactly 1 GiB is kept and one byte more is not; 1 << 50 and the largest 64-bit value, which
    // must not wrap around, are dropped too.
    for (const auto &[length, kept] :
         std::vector<std::pair<std::uint64_t, bool>>{{std::uint64_t(1) << 30, true},
                                                     {(std::uint64_t(1) << 30) + 1, false},
                                                     {std::uint64_t(1) << 50, false},
                                                     {~std::uint64_t(0), false}}) {
        SCOPED_TRACE(length);
        const QByteArray document =
            QStringLiteral(
                R"({"items":[{"version":"1.1","platform":"linux-x86_64","url":"https://u.example/a","length":%1,"signature":"%2"}]})")
                .arg(length)
                .arg(signature)
                .toUtf8();
        EXPECT_EQ(UpdateFeed::parse(document, QStringLiteral("linux-x86_64")).size(), kept ? 1u : 0u);
    }
}
