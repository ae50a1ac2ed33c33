/*
 * Tests the application shell's update gate and preview switch, the identity bootstrap's logging
 * and configuration, and the main QML window built over a shell. ShellRig assembles a shell from
 * injected parts: an update controller whose FakeUpdater it keeps a pointer to, a project store
 * factory that counts its calls, and an identity locator that finds nothing. WindowRig loads
 * Main.qml with that shell as its initial property. Tests then drive the fake updater's delegate
 * and driver to move the shell between gate and root view. IdentityLog captures the bootstrap's
 * critical messages while it lives.
 */
#include "app/AppShell.h"
#include "app/IdentityBootstrap.h"
#include "platform/TerminationSignals.h"

#include "FakeUpdater.h"
#include "LibraryTestSupport.h"
#include "RecordingDesktopServices.h"
#include "TestHome.h"
#include "TestLoop.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

// These imports link every QML module that Main.qml and its pages import, since they are
// statically built.
Q_IMPORT_QML_PLUGIN(Brisola_AppPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UiPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Brisola_UpdatesPlugin)

using namespace brisola;
using namespace brisola::test;

namespace {

// Counts the identity bootstrap's error lines while it lives.
class IdentityLog {
public:
    // The handler must be a captureless lambda to convert to QtMessageHandler, so it writes into a
    // static list. It keeps only critical messages in the bootstrap's category and drops every
    // other message rather than forwarding it.
    IdentityLog()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context,
                                               const QString &text) {
            if (type == QtCriticalMsg && QByteArray(context.category) == "com.brisola.mac.IdentityBootstrap")
                s_lines << text;
        });
    }
    // Restoring the saved handler ends the capture when the log goes out of scope.
    ~IdentityLog() { qInstallMessageHandler(m_previous); }
    const QStringList &lines() const { return s_lines; }

private:
    // This list is shared by every instance and cleared by each constructor, so only one
    // IdentityLog should be alive at a time.
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

// The configuration is valid JSON containing the five keys the bootstrap reads.
const QByteArray identityJson = R"({"CLIENT_ID": "client", "API_KEY": "key",
    "AUTHORIZATION_ENDPOINT": "https://accounts.example.com/auth",
    "TOKEN_ENDPOINT": "https://accounts.example.com/token",
    "SIGN_IN_ENDPOINT": "https://identity.example.com/signIn",
    "TOKEN_REFRESH_ENDPOINT": "https://identity.example.com/token"})";

// A shell over a fake updater and a library in a temporary folder with no identity file.
struct ShellRig {
    TestHome home;
    // The library root lies under the temporary home's data folder, and the tests create project
    // folders there.
    QString root = QDir(home.dataHome()).filePath(QStringLiteral("Brisola/Library"));
    RecordingDesktopServices desktop;
    FakeUpdater *updater = nullptr;
    int storesMade = 0;
    std::unique_ptr<AppShell> shell;

    explicit ShellRig(const QStringList &arguments)
    {
        AppShell::Parts parts;
        // The controller calls this factory while the shell is built, which is why tests can read
        // `updater` right after construction. The pointer stays valid only while `shell` owns the
        // controller.
        parts.makeUpdateController = [this](DesktopServices &services) {
            return std::make_unique<UpdateController>(
                [this](UpdaterUserDriver &driver, UpdaterDelegate &delegate) {
                    auto fake = std::make_unique<FakeUpdater>(driver, delegate);
                    updater = fake.get();
                    return fake;
                },
                services, QUrl(QStringLiteral("https://example.com/Brisola.tar.gz")));
        };
        // Each store made is counted, so a test can prove the shell builds exactly one.
        parts.makeStore = [this] {
            ++storesMade;
            return std::make_unique<ProjectStore>(ProjectScanner{root},
                                                  std::make_unique<FakeEngineService>());
        };
        // An empty path means no identity file is found.
        parts.locateIdentityFile = [] { return QString(); };
        shell = std::make_unique<AppShell>(arguments, desktop, std::move(parts));
    }
    // Reporting "no update found" is what makes the update controller ready, which lets the shell
    // show the root view.
    void becomeReady() { updater->delegate.updaterDidNotFindUpdate(UpdateError(QStringLiteral("current"))); }
    // This reports version 2.0 as found and not downloaded. The user's choice callback does
    // nothing, so the update stays pending.
    void findUpdate()
    {
        updater->driver.showUpdateFound(UpdateItem{QStringLiteral("2.0"), 0}, UpdateStage::NotDownloaded,
                                        [](UpdateChoice) {});
    }
};

} // namespace

// A match needs an argument that starts with "--ui-preview", argv[0] included. A leading character
// or a single dash fails, and an empty list is never a preview.
TEST(AppShell, previewIsAnyArgumentThatBeginsWithTheSwitch)
{
    const struct {
        QStringList arguments;
        bool preview;
    } cases[] = {
        {{"brisola"}, false},
        {{"brisola", "--ui-preview"}, true},
        {{"brisola", "--ui-previewX"}, true},
        {{"brisola", "x--ui-preview"}, false},
        {{"brisola", "-ui-preview"}, false},
        {{"--ui-preview-brisola"}, true}, // the program's own name counts too
        {{"brisola", "--other", "--ui-preview=1"}, true},
        {{}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppShell::isUIPreview(c.arguments), c.preview) << c.arguments.join(' ').toStdString();
}

// In preview the updater still starts, but no background check runs, so the controller never
// becomes ready. The root view shows anyway, and a found update does not hide it.
TEST(AppShell, previewShowsTheRootViewAtOnceWithoutTheStartupCheck)
{
    ShellRig rig({"brisola", "--ui-preview"});
    EXPECT_TRUE(rig.shell->isUIPreview());
    EXPECT_EQ(rig.updater->starts, 1);
    EXPECT_EQ(rig.updater->backgroundChecks, 0);
    EXPECT_FALSE(rig.shell->updates()->isReady());
    EXPECT_TRUE(rig.shell->showsRootView());
    EXPECT_TRUE(rig.shell->canCheckForUpdates());
    rig.findUpdate();
    EXPECT_TRUE(rig.shell->showsRootView());
}

// Outside preview, launch starts one background check and the gate shows until that check reports.
// A later found update brings the gate back, which gives at least two switches.
TEST(AppShell, outsidePreviewTheGateShowsUntilReadyAndAgainWhenAnUpdateIsFound)
{
    ShellRig rig({"brisola"});
    EXPECT_EQ(rig.updater->backgroundChecks, 1);
    EXPECT_FALSE(rig.shell->showsRootView());
    QSignalSpy switches(rig.shell.get(), &AppShell::showsRootViewChanged);
    rig.becomeReady();
    EXPECT_TRUE(rig.shell->showsRootView());
    rig.shell->checkForUpdates();
    EXPECT_EQ(rig.updater->userChecks, 1);
    rig.findUpdate();
    EXPECT_FALSE(rig.shell->showsRootView());
    EXPECT_GE(switches.count(), 2);
}

TEST(IdentityBootstrap, aMissingFileLogsOneErrorPerCallAndTheLaunchGoesOn)
{
    // Nothing is remembered between calls, so each unconfigured call logs once: two calls give two
    // lines.
    IdentityLog log;
    IdentityConfig config;
    const auto nowhere = [] { return QString(); };
    IdentityBootstrap::configureIfNeeded(config, nowhere);
    IdentityBootstrap::configureIfNeeded(config, nowhere);
    EXPECT_FALSE(config.isConfigured());
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_EQ(log.lines().first(), "identity.json is missing; authentication will remain unavailable");
}

TEST(IdentityBootstrap, aMalformedFileCountsAsMissing)
{
    const TestHome home;
    const QString path = QDir(home.path()).filePath("identity.json");
    // Truncated JSON gets the same message as no file at all.
    writeFile(path, "{\"CLIENT_ID\": ");
    IdentityLog log;
    IdentityConfig config;
    IdentityBootstrap::configureIfNeeded(config, [&] { return path; });
    EXPECT_FALSE(config.isConfigured());
    EXPECT_EQ(log.lines(), QStringList{"identity.json is missing; authentication will remain unavailable"});
}

// A configuration that is there but cannot be read (here a folder, which even root cannot read as a
// file) is reported as such, in the log and for the sign-in card, not as missing.
TEST(IdentityBootstrap, aFileThatCannotBeReadIsReportedAsUnreadableNotAsMissing)
{
    const TestHome home;
    const QString path = QDir(home.path()).filePath("identity.json");
    // A folder at the file's path is something that exists but cannot be read as a file.
    ASSERT_TRUE(QDir().mkpath(path));
    IdentityLog log;
    IdentityConfig config;
    IdentityBootstrap::configureIfNeeded(config, [&] { return path; });
    EXPECT_FALSE(config.isConfigured());
    EXPECT_EQ(log.lines(),
              QStringList{path + " cannot be read (it is not a regular file); authentication will "
                                 "remain unavailable"});
    EXPECT_EQ(
        config.unavailableReason(),
        "Sign-in is not set up: Brisola cannot read its identity configuration " + path +
            " (it is not a regular file). Make that file readable for your user, or see the README under "
            "\u201cSigning in\u201d.");

    // A valid file at the same path configures on the next call and clears the reason, so an
    // earlier failure does not stick.
    ASSERT_TRUE(QDir(path).removeRecursively());
    writeFile(path, identityJson);
    IdentityBootstrap::configureIfNeeded(config, [&] { return path; });
    EXPECT_TRUE(config.isConfigured());
    EXPECT_TRUE(config.unavailableReason().isEmpty());
}

TEST(IdentityBootstrap, aFileAmongTheResourcesConfiguresOnce)
{
    const TestHome home;
    const QString resources = QDir(home.path()).filePath("resources");
    writeFile(QDir(resources).filePath("identity.json"), identityJson);
    // The environment is saved and then set up so the look-up can only find the resources copy:
    // BRISOLA_RESOURCES points at the temporary folder and the named configuration variable is
    // removed.
    const QByteArray savedResources = qgetenv("BRISOLA_RESOURCES");
    const QByteArray savedNamed = qgetenv("BRISOLA_IDENTITY_CONFIG");
    qputenv("BRISOLA_RESOURCES", resources.toUtf8());
    qunsetenv("BRISOLA_IDENTITY_CONFIG");

    IdentityLog log;
    IdentityConfig config;
    IdentityBootstrap::configureIfNeeded(config);
    // A configured IdentityConfig skips the look-up, so a locator that finds nothing cannot undo
    // it.
    IdentityBootstrap::configureIfNeeded(config, [] { return QString(); }); // already done: no look-up
    qputenv("BRISOLA_RESOURCES", savedResources);
    if (!savedNamed.isEmpty())
        qputenv("BRISOLA_IDENTITY_CONFIG", savedNamed);

    ASSERT_TRUE(config.isConfigured());
    EXPECT_EQ(config.options()->clientId, "client");
    // A successful configuration logs nothing.
    EXPECT_TRUE(log.lines().isEmpty());
}

namespace {

// The real window over a shell.
struct WindowRig {
    ShellRig rig;
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;

    explicit WindowRig(const QStringList &arguments) : rig(arguments)
    {
        // The shell is passed before load, so the root object already has it when it is created.
        engine.setInitialProperties({{QStringLiteral("shell"), QVariant::fromValue(rig.shell.get())}});
        engine.load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Brisola/App/Main.qml")));
        // `window` stays null when Main.qml fails to load, and every test asserts on it first.
        if (!engine.rootObjects().isEmpty())
            window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    }
    // findChild searches the whole tree by objectName.
    QObject *find(const char *name) const { return window->findChild<QObject *>(QString::fromLatin1(name)); }
};

} // namespace

// 1440 x 900 where the screen has room (the startup tests see it on a large screen), else the
// screen's size; this platform's screen is the smaller one.
TEST(AppWindow, opensAt1440x900OrTheScreensSizeWithAMinimumOf700x540)
{
    WindowRig ui({"brisola", "--ui-preview"});
    ASSERT_TRUE(ui.window);
    EXPECT_EQ(ui.window->title(), "");
    const QSize screen = ui.window->screen()->availableSize();
    // Each side is clamped between the minimum and 1440 by 900. For example, an available 1280 by
    // 720 gives 1280 by 720, while 600 by 500 gives 700 by 540.
    EXPECT_EQ(ui.window->size(), QSize(std::max(700, std::min(1440, screen.width())),
                                       std::max(540, std::min(900, screen.height()))));
    EXPECT_EQ(ui.window->minimumSize(), QSize(700, 540));
    // 1 << 20 is 1048576, a lower bound for the maximum width; the window must be at least this
    // wide to allow.
    EXPECT_GE(ui.window->maximumWidth(), 1 << 20); // no maximum
}

TEST(AppWindow, ctrlRReloadsTheLibraryWhileTheGateShows)
{
    WindowRig ui({"brisola"});
    ASSERT_TRUE(ui.window);
    // The folders are made after the shell has already scanned, so only a reload can bring them
    // in.
    for (const char *name : {"One", "Two"})
        makeFolder(ui.rig.root, name, {QString::fromLatin1(name) + ".pdf"});
    EXPECT_FALSE(ui.rig.shell->showsRootView());
    EXPECT_FALSE(ui.find("sidebar"));
    ui.window->requestActivate();
    // Key clicks reach only the active window, so the test waits for activation first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(ui.window));
    QTest::keyClick(ui.window, Qt::Key_R, Qt::ControlModifier);
    // Two folders, each with one PDF, give two projects.
    EXPECT_EQ(ui.rig.shell->store()->projects().size(), 2u);
}

TEST(AppWindow, previewShowsTheWorkspaceWithTheCommandsStillOffered)
{
    WindowRig ui({"brisola", "--ui-preview"});
    ASSERT_TRUE(ui.window);
    EXPECT_TRUE(ui.find("sidebar"));
    QObject *check = ui.find("checkForUpdatesItem");
    ASSERT_TRUE(check);
    EXPECT_EQ(check->property("text").toString(), QString::fromUtf8("Check for updates\u2026"));
    EXPECT_TRUE(check->property("enabled").toBool());
    // The flag is changed first, and a report then makes the controller read it, so the menu item
    // turns disabled.
    ui.rig.updater->canCheck = false;
    ui.rig.findUpdate(); // the controller re-reads the flag around every report
    EXPECT_FALSE(check->property("enabled").toBool());
}

TEST(AppWindow, theRootViewIsMadeOnceAtLaunch)
{
    WindowRig ui({"brisola", "--ui-preview"});
    ASSERT_TRUE(ui.window);
    // A replaced root view would still be waiting for its deletion here.
    EXPECT_EQ(ui.window->findChildren<QObject *>(QStringLiteral("contentView")).size(), 1);
}

TEST(AppWindow, thePagesShareTheOneLibraryAndSignInStore)
{
    WindowRig ui({"brisola", "--ui-preview"});
    ASSERT_TRUE(ui.window);
    QObject *content = ui.find("contentView");
    ASSERT_TRUE(content);
    auto *model = content->property("model").value<QObject *>();
    ASSERT_TRUE(model);
    // Each page is checked through its own store property against the shell's single store or
    // sign-in store.
    const struct {
        const char *pageID, *pageName, *storeProperty;
        QObject *expected;
    } pages[] = {
        {"home", "homePage", "store", ui.rig.shell->store()},
        {"library", "libraryPage", "store", ui.rig.shell->store()},
        {"projects", "projectsPage", "store", ui.rig.shell->store()},
        {"settings", "settingsPage", "auth", ui.rig.shell->auth()},
        {"tips", "tipsPage", "auth", ui.rig.shell->auth()},
    };
    for (const auto &page : pages) {
        SCOPED_TRACE(page.pageID);
        // Setting pageID switches the shown page. qWaitFor polls until the named page object
        // exists or its timeout passes.
        model->setProperty("pageID", QString::fromLatin1(page.pageID));
        QObject *shown = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (shown = ui.find(page.pageName)) != nullptr; }));
        EXPECT_EQ(shown->property(page.storeProperty).value<QObject *>(), page.expected);
    }
    EXPECT_EQ(content->property("auth").value<QObject *>(), ui.rig.shell->auth());
    // All five pages were shown, yet only one store was ever made.
    EXPECT_EQ(ui.rig.storesMade, 1);
}

namespace {

// Counts the close requests a window receives, as the window manager's close button sends them.
struct CloseCounter : QObject {
    int count = 0;
    // Returning false lets each close event go on to the window, so counting does not stop it from
    // closing.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            ++count;
        return false;
    }
};

} // namespace

// Every way out closes the window as its close button does: the keys, the menu and the signals a
// logout, Ctrl+C in a terminal or a closed terminal send. A signal repeated while the window closes
// changes nothing.
TEST(AppWindow, quitClosesTheWindowAsTheCloseButtonDoes)
{
    // Closing windows must not end the test's own loop; the saved setting is restored after all
    // cases.
    const bool quitsOnClose = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false); // the test's own loop goes on
    // Whatever this test program inherited, the signals have their default action here.
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, SIG_DFL);
    // One TerminationSignals object serves every case, and each new shell connects it to its own
    // window.
    TerminationSignals terminationSignals;
    const struct {
        const char *name;
        std::function<void(WindowRig &)> quit;
    } ways[] = {
        {"Ctrl+Q", [](WindowRig &ui) { QTest::keyClick(ui.window, Qt::Key_Q, Qt::ControlModifier); }},
        {"File > Quit", [](WindowRig &ui) { QMetaObject::invokeMethod(ui.find("quitItem"), "triggered"); }},
        {"SIGTERM", [](WindowRig &) { std::raise(SIGTERM); }},
        {"SIGINT", [](WindowRig &) { std::raise(SIGINT); }},
        {"SIGHUP", [](WindowRig &) { std::raise(SIGHUP); }},
        {"SIGTERM twice",
         [](WindowRig &) {
             std::raise(SIGTERM);
             QCoreApplication::processEvents();
             std::raise(SIGTERM);
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        // Each way gets a fresh window, because every way closes the one it is given.
        WindowRig ui({"brisola", "--ui-preview"});
        ASSERT_TRUE(ui.window);
        ui.rig.shell->quitOnTerminationSignals(terminationSignals, ui.window);
        QObject *item = ui.find("quitItem");
        ASSERT_TRUE(item);
        EXPECT_EQ(item->property("text").toString(), "Quit");
        EXPECT_EQ(item->property("shortcutText").toString(), "Ctrl+Q");
        ui.window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(ui.window));
        // The filter is installed just before quitting, so only the close caused by this way is
        // counted.
        CloseCounter closes;
        ui.window->installEventFilter(&closes);
        way.quit(ui);
        // A signal's handler has written it down before raise() returns; the main loop takes it on
        // its next turn.
        QCoreApplication::processEvents();
        // Each way must produce exactly one close request and leave the window hidden.
        EXPECT_EQ(closes.count, 1);
        EXPECT_FALSE(ui.window->isVisible());
    }
    // The original quit-on-last-window setting is put back.
    QGuiApplication::setQuitOnLastWindowClosed(quitsOnClose);
}
