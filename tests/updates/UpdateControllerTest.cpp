/*
 * Tests for the update gate, for choosing the download address, for byte-count wording and for the
 * application-level controller factory. Each UpdateController test builds a fresh Rig, pushes
 * updater events through its driver and delegate callbacks as the updater would, then checks
 * gateState, counts gateStateChanged signals with QSignalSpy, or reads the rig's counters (starts,
 * backgroundChecks, userChecks). The AppRelease and ApplicationUpdates tests change shared
 * QSettings and environment variables and then reset them, so tests that run later see the
 * repository's resources.
 */
#include "updates/UpdateController.h"
#include "FakeUpdater.h"
#include "LogCapture.h"
#include "RecordingDesktopServices.h"
#include "TestLoop.h"
#include "core/ResourceLocator.h"
#include "updates/AppRelease.h"
#include "updates/ApplicationUpdates.h"
#include "updates/ByteCountText.h"
#include "updates/NoFeedUpdater.h"
#include "updates/UpdateConfiguration.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <vector>

using namespace brisola;
using brisola::test::FakeUpdaterRig;

namespace {

// The failure wording expected when an abort arrives while the gate is still checking.
const QString connectText = QStringLiteral("Connect to the Internet to check the version and try again.");
// Shown both for an update found in the Installing stage and for showReadyToInstallAndRelaunch.
const QString installingText = QStringLiteral("Installing the update. Brisola will restart on its own.");
// Gate text once Install has been answered and before any sized progress is known.
const QString startingText = QStringLiteral("Starting the download...");

// An optional startError makes the updater fail at construction, so the gate starts in failed
// instead of checking.
struct Rig : FakeUpdaterRig {
    explicit Rig(std::optional<QString> startError = std::nullopt) : FakeUpdaterRig(desktop, startError) {}
    RecordingDesktopServices desktop;
    UpdateController &c() { return *controller; }
    // The driver and the delegate are the two callback surfaces the tests call as the updater
    // would.
    UpdaterUserDriver &driver() { return fake->driver; }
    UpdaterDelegate &delegate() { return fake->delegate; }

    // An update offered and accepted through the gate: the state the download starts from.
    void acceptUpdate(std::uint64_t contentLength)
    {
        // Offers version 2.0 as not yet downloaded; the controller stores the reply, and
        // checkForUpdates answers it with Install without starting a user check. The offer's
        // contentLength serves as the expected size: with 1000 and no length report, progress
        // still reads "of 1 KB".
        driver().showUpdateFound({QStringLiteral("2.0"), contentLength}, UpdateStage::NotDownloaded,
                                 [this](UpdateChoice choice) { replies.push_back(choice); });
        c().checkForUpdates();
        driver().showDownloadInitiated();
    }
    // Every choice sent back to the offer made in acceptUpdate, in order.
    std::vector<UpdateChoice> replies;
};

} // namespace

TEST(UpdateController, startsTheUpdaterAndWaitsInCheckingUntilTheStartupCheck)
{
    Rig rig;
    // Constructing the controller starts the updater once, but no background check runs until
    // startStartupCheck.
    EXPECT_EQ(rig.fake->starts, 1);
    EXPECT_EQ(rig.c().gateState(), GateState::checking());
    EXPECT_EQ(rig.fake->backgroundChecks, 0);

    rig.c().startStartupCheck();
    // A second startup check is ignored, which is why backgroundChecks stays at 1.
    rig.c().startStartupCheck();
    EXPECT_EQ(rig.fake->backgroundChecks, 1);

    // A session already under way is not started twice, but the gate still says it is checking.
    rig.delegate().updaterDidNotFindUpdate(UpdateError(QString()));
    EXPECT_TRUE(rig.c().isReady());
    // With a session already in progress, retry shows checking again but starts no second check.
    rig.fake->inProgress = true;
    rig.c().retry();
    EXPECT_EQ(rig.c().gateState(), GateState::checking());
    EXPECT_EQ(rig.fake->backgroundChecks, 1);
}

TEST(UpdateController, aStartFailureIsShownAndRetryThenChangesNothing)
{
    // The start error is shown behind the prefix "Could not start the update checker: ".
    Rig rig(QStringLiteral("the feed address is missing."));
    const GateState failed =
        GateState::failed(QStringLiteral("Could not start the update checker: the feed address is missing."));
    EXPECT_EQ(rig.c().gateState(), failed);
    // The spy is attached after construction, so a count of zero shows that neither
    // startStartupCheck nor retry touches a failed start.
    QSignalSpy changes(&rig.c(), &UpdateController::gateStateChanged);
    rig.c().startStartupCheck();
    rig.c().retry();
    EXPECT_EQ(rig.c().gateState(), failed);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(rig.fake->backgroundChecks, 0);
}

TEST(UpdateController, downloadProgressChangesOnlyWithTheWholePercentage)
{
    // Each case sets an expected length, feeds chunks, and checks the final state and the number
    // of signals.
    struct Case {
        const char *name;
        std::uint64_t expected;
        std::vector<std::uint64_t> chunks;
        GateState last;
        // Counted only from after the expected length is reported.
        int changes; // after the download started
    };
    // Worked examples: with 1000 expected, chunks 999 then 1 give 99% and then 100%, two changes;
    // 100 then 5 give 10% and 10.5%, which is floored to 10%, so one change; 600 plus 600 is 1200,
    // capped at 100% with fraction 1.0. An expected length of 0 leaves the starting text with no
    // change, and a single byte of 12,345,678 still shows 0% with its exact fraction.
    const std::vector<Case> cases{
        {"999 then the 1000th byte",
         1000,
         {999, 1},
         GateState::working(QStringLiteral("Downloading 100% \u2014 1 KB of 1 KB. Keep Brisola open."), 1.0),
         2},
        {"two reports inside one percent",
         1000,
         {100, 5},
         GateState::working(QStringLiteral("Downloading 10% \u2014 100 bytes of 1 KB. Keep Brisola open."),
                            0.1),
         1},
        {"more than expected is 100 %",
         1000,
         {600, 600},
         GateState::working(QStringLiteral("Downloading 100% \u2014 1 KB of 1 KB. Keep Brisola open."), 1.0),
         2},
        {"no size known", 0, {500, 500}, GateState::working(startingText), 0},
        {"the first report always shows, also at 0 %",
         12'345'678,
         {1},
         GateState::working(QStringLiteral("Downloading 0% \u2014 1 byte of 12.3 MB. Keep Brisola open."),
                            1.0 / 12'345'678.0),
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // A content length of 0 in the offer, so the length reported next is the only size known.
        rig.acceptUpdate(0);
        EXPECT_EQ(rig.replies, std::vector{UpdateChoice::Install});
        EXPECT_EQ(rig.c().gateState(), GateState::working(startingText));
        rig.driver().showDownloadDidReceiveExpectedContentLength(c.expected);
        // The spy starts after the length report, so only data reports are counted.
        QSignalSpy changes(&rig.c(), &UpdateController::gateStateChanged);
        for (std::uint64_t chunk : c.chunks)
            rig.driver().showDownloadDidReceiveData(chunk);
        EXPECT_EQ(rig.c().gateState(), c.last);
        EXPECT_EQ(changes.count(), c.changes);
    }
}

TEST(UpdateController, the999thOf1000BytesShows99PercentAndItsExactFraction)
{
    Rig rig;
    rig.acceptUpdate(1000);
    // 999 of 1000 floors to 99% in the text, while the fraction keeps the exact 0.999.
    rig.driver().showDownloadDidReceiveData(999);
    EXPECT_EQ(rig.c().gateState(),
              GateState::working(
                  QStringLiteral("Downloading 99% \u2014 999 bytes of 1 KB. Keep Brisola open."), 0.999));
    // gateMessage, gateHasProgress and gateProgress mirror the text and fraction held in
    // gateState.
    EXPECT_EQ(rig.c().gateMessage(), rig.c().gateState().text);
    EXPECT_TRUE(rig.c().gateHasProgress());
    EXPECT_DOUBLE_EQ(rig.c().gateProgress(), 0.999);
}

TEST(UpdateController, aNewDownloadStartsItsPercentageAgain)
{
    Rig rig;
    rig.acceptUpdate(1000);
    rig.driver().showDownloadDidReceiveData(500);
    // A new download resets the received count, and its first report shows even at 0%, still out
    // of the 1 KB from the offer.
    rig.driver().showDownloadInitiated();
    rig.driver().showDownloadDidReceiveData(0);
    EXPECT_EQ(
        rig.c().gateState(),
        GateState::working(QStringLiteral("Downloading 0% \u2014 0 bytes of 1 KB. Keep Brisola open."), 0.0));
}

TEST(UpdateController, unpackingShowsAMessagePerWholePercentWithTheReportedFraction)
{
    Rig rig;
    rig.acceptUpdate(1000);
    rig.driver().showDownloadDidStartExtractingUpdate();
    // Unpacking starts at fraction 0.0 and with no percentage in the text.
    EXPECT_EQ(rig.c().gateState(), GateState::working(QStringLiteral("Unpacking the update..."), 0.0));
    QSignalSpy changes(&rig.c(), &UpdateController::gateStateChanged);
    rig.driver().showExtractionReceivedProgress(0.25);
    // 0.257 floors to the same 25% as 0.25, so no signal is sent and the stored fraction stays
    // 0.25.
    rig.driver().showExtractionReceivedProgress(0.257);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(rig.c().gateState(), GateState::working(QStringLiteral("Unpacking the update... 25%"), 0.25));
    rig.driver().showExtractionReceivedProgress(1.0);
    EXPECT_EQ(rig.c().gateState(), GateState::working(QStringLiteral("Unpacking the update... 100%"), 1.0));
}

TEST(UpdateController, theGatesInstallActionAnswersTheStoredReplyExactlyOnce)
{
    Rig rig;
    int calls = 0;
    // A not-yet-downloaded offer is not answered at once; its reply is held until the user acts on
    // the gate.
    rig.driver().showUpdateFound({QStringLiteral("1.4.2"), 10}, UpdateStage::NotDownloaded,
                                 [&](UpdateChoice choice) {
                                     ++calls;
                                     EXPECT_EQ(choice, UpdateChoice::Install);
                                 });
    EXPECT_EQ(rig.c().gateState(), GateState::updateRequired(QStringLiteral("1.4.2")));
    EXPECT_EQ(rig.c().gateVersion(), QStringLiteral("1.4.2"));

    rig.c().checkForUpdates();
    // The first check answers the held reply with Install instead of asking the updater again.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(rig.c().gateState(), GateState::working(startingText));
    EXPECT_EQ(rig.fake->userChecks, 0);

    // With no reply held, checkForUpdates starts a user-initiated check.
    rig.c().checkForUpdates();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(rig.fake->userChecks, 1);

    // When the updater cannot check, the request is refused and the gate says the update is
    // already on its way.
    rig.fake->canCheck = false;
    rig.c().checkForUpdates();
    EXPECT_EQ(rig.fake->userChecks, 1);
    EXPECT_EQ(rig.c().gateState(),
              GateState::working(QStringLiteral("The update is already on its way. Keep Brisola open.")));
}

TEST(UpdateController, anUpdateFoundWhileInstallingIsInstalledAtOnce)
{
    Rig rig;
    std::vector<UpdateChoice> replies;
    // An update found while installing is answered with Install straight away, and no reply is
    // held.
    rig.driver().showUpdateFound({QStringLiteral("1.4.2"), 10}, UpdateStage::Installing,
                                 [&](UpdateChoice choice) { replies.push_back(choice); });
    EXPECT_EQ(replies, std::vector{UpdateChoice::Install});
    EXPECT_EQ(rig.c().gateState(), GateState::working(installingText));
    rig.c().checkForUpdates(); // nothing was stored
    EXPECT_EQ(replies.size(), 1u);
    EXPECT_EQ(rig.fake->userChecks, 1);
}

TEST(UpdateController, aDismissedInstallationDropsTheReplyWithoutCallingIt)
{
    Rig rig;
    int calls = 0;
    rig.driver().showUpdateFound({QStringLiteral("3.1"), 10}, UpdateStage::Downloaded,
                                 [&](UpdateChoice) { ++calls; });
    // Dismissal drops the held reply without calling it, and the gate goes back to asking for
    // version 3.1.
    rig.driver().dismissUpdateInstallation();
    EXPECT_EQ(rig.c().gateState(), GateState::updateRequired(QStringLiteral("3.1")));
    rig.c().checkForUpdates();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(rig.fake->userChecks, 1);
}

TEST(UpdateController, aDeclinedUpdateAsksAgain)
{
    for (UpdateChoice choice : {UpdateChoice::Skip, UpdateChoice::Dismiss}) {
        Rig rig;
        rig.acceptUpdate(1000);
        // Skip or Dismiss sends the gate back to update required for the offered version; Install
        // keeps the working state.
        rig.delegate().userDidMakeChoice(choice, {QStringLiteral("2.0"), 1000}, UpdateStage::NotDownloaded);
        EXPECT_EQ(rig.c().gateState(), GateState::updateRequired(QStringLiteral("2.0")));
    }
    Rig rig;
    rig.acceptUpdate(1000);
    rig.delegate().userDidMakeChoice(UpdateChoice::Install, {QStringLiteral("2.0"), 1000},
                                     UpdateStage::NotDownloaded);
    EXPECT_EQ(rig.c().gateState(), GateState::working(startingText));
}

TEST(UpdateController, anAbortIsWordedByTheStateItInterrupts)
{
    const UpdateError error(QStringLiteral("The archive's signature does not match."));
    struct Case {
        const char *name;
        std::function<void(Rig &)> reach;
        GateState expected;
    };
    // An abort while checking shows the connect text, while working shows the error's own message,
    // and in ready or update required it leaves the state unchanged.
    const std::vector<Case> cases{
        {"checking", [](Rig &) {}, GateState::failed(connectText)},
        {"working", [](Rig &rig) { rig.acceptUpdate(10); },
         GateState::failed(QStringLiteral("The archive's signature does not match."))},
        {"ready", [](Rig &rig) { rig.delegate().updaterDidNotFindUpdate(UpdateError(QString())); },
         GateState::ready()},
        {"update required",
         [](Rig &rig) {
             rig.driver().showUpdateFound({QStringLiteral("2.0"), 1}, UpdateStage::NotDownloaded,
                                          [](UpdateChoice) {});
         },
         GateState::updateRequired(QStringLiteral("2.0"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.reach(rig);
        rig.delegate().updaterDidAbort(error);
        EXPECT_EQ(rig.c().gateState(), c.expected);
    }
}

TEST(UpdateController, reportsWithAnAcknowledgementAreAnsweredAfterTheStateIsShown)
{
    Rig rig;
    int acks = 0;
    // The acknowledgement callbacks check the gate from inside, proving the state is set before
    // they are called.
    rig.driver().showUpdaterError(UpdateError(QStringLiteral("The download was cut short.")), [&] {
        EXPECT_EQ(rig.c().gateState(), GateState::failed(QStringLiteral("The download was cut short.")));
        ++acks;
    });
    rig.driver().showUpdateNotFound(UpdateError(QString()), [&] {
        EXPECT_TRUE(rig.c().isReady());
        ++acks;
    });
    rig.driver().showUpdateInstalledAndRelaunched(true, [&] { ++acks; });
    EXPECT_EQ(acks, 3);
    EXPECT_TRUE(rig.c().isReady());

    // A check started by the user puts the gate back into checking.
    rig.driver().showUserInitiatedUpdateCheck();
    EXPECT_EQ(rig.c().gateState(), GateState::checking());
}

TEST(UpdateController, thePermissionRequestTurnsAutomaticChecksOnWithoutTheSystemProfile)
{
    Rig rig;
    std::optional<UpdatePermission> answer;
    // The permission request is answered before the call returns: automatic checks on, system
    // profile off, gate unchanged.
    rig.driver().showUpdatePermissionRequest([&](UpdatePermission permission) { answer = permission; });
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->automaticChecks);
    EXPECT_FALSE(answer->sendSystemProfile);
    EXPECT_EQ(rig.c().gateState(), GateState::checking());
}

TEST(UpdateController, installingAsksAgainForTheApplicationToEndAfterTheDelay)
{
    Rig rig;
    // The retry delay is shortened so the test need not wait long for the retry to run.
    rig.c().setTerminationRetryDelay(std::chrono::milliseconds(1));
    std::vector<UpdateChoice> replies;
    rig.driver().showReadyToInstallAndRelaunch([&](UpdateChoice choice) { replies.push_back(choice); });
    EXPECT_EQ(replies, std::vector{UpdateChoice::Install});
    EXPECT_EQ(rig.c().gateState(), GateState::working(installingText));

    int retries = 0;
    rig.driver().showInstallingUpdate(true, [&] { ++retries; });
    rig.driver().showInstallingUpdate(false, [&] { ++retries; });
    // Neither callback runs during the call; waitUntil spins the event loop until one retry has
    // run.
    EXPECT_EQ(retries, 0);
    EXPECT_TRUE(brisola::test::waitUntil([&] { return retries == 1; }));
    EXPECT_EQ(rig.c().gateState(), GateState::working(installingText));
}

TEST(UpdateController, theCanCheckFlagFollowsTheUpdater)
{
    Rig rig;
    EXPECT_TRUE(rig.c().canCheckForUpdates());
    QSignalSpy changes(&rig.c(), &UpdateController::canCheckForUpdatesChanged);
    rig.fake->canCheck = false;
    // canCheckForUpdates is read again from the updater on driver events, and a change sends one
    // signal.
    rig.driver().showDownloadInitiated();
    EXPECT_FALSE(rig.c().canCheckForUpdates());
    EXPECT_EQ(changes.count(), 1);
}

TEST(UpdateController, downloadBrisolaOpensTheDownloadAddressInTheBrowser)
{
    Rig rig;
    // The address opened comes from the rig's configuration, through the recorded desktop
    // services.
    rig.c().openDownloadPage();
    ASSERT_EQ(rig.desktop.openedUrls.size(), 1u);
    EXPECT_EQ(rig.desktop.openedUrls.front(), QUrl(QStringLiteral("https://example.com/Brisola.tar.gz")));
}

TEST(AppRelease, usesTheConfiguredAddressOnlyWhenItIsHttps)
{
    const QUrl fallback(QStringLiteral("https://fallback.example/Brisola.tar.gz"));
    struct Case {
        std::optional<QString> configured;
        QUrl expected;
    };
    const std::vector<Case> cases{
        {std::nullopt, fallback},
        {QString(), fallback},
        {QStringLiteral("   "), fallback},
        {QStringLiteral("not a url at all"), fallback},
        {QStringLiteral("http://downloads.example/Brisola.tar.gz"), fallback},
        {QStringLiteral("file:///etc/passwd"), fallback},
        {QStringLiteral("javascript:alert(1)"), fallback},
        {QStringLiteral("https://"), fallback},
        {QStringLiteral("https://downloads.example/Brisola.tar.gz"),
         QUrl(QStringLiteral("https://downloads.example/Brisola.tar.gz"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.configured.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(AppRelease::downloadURL(c.configured, fallback), c.expected);
    }
}

TEST(AppRelease, aSettingOverridesTheInformationFileAndTheBuiltInAddressIsASetting)
{
    QSettings settings;
    // The settings store is shared between tests, so it is cleared both before and after.
    settings.clear();
    const QString info = QStringLiteral("https://info.example/get");
    // With no settings, the information file's address is used, and without one the built-in
    // address.
    EXPECT_EQ(AppRelease::downloadURL(settings, info), QUrl(info));
    EXPECT_EQ(AppRelease::downloadURL(settings, std::nullopt), AppRelease::builtInDownloadURL());
    EXPECT_EQ(AppRelease::builtInDownloadURL().scheme(), QStringLiteral("https"));

    settings.setValue(QStringLiteral("BZDownloadURL"), QStringLiteral("https://setting.example/get"));
    EXPECT_EQ(AppRelease::downloadURL(settings, info), QUrl(QStringLiteral("https://setting.example/get")));

    // A BZDownloadURL setting that is not https does not fall back to the information file: the
    // BuiltInDownloadURL setting is used instead.
    settings.setValue(QStringLiteral("BZDownloadURL"), QStringLiteral("ftp://setting.example/get"));
    settings.setValue(QStringLiteral("BuiltInDownloadURL"), QStringLiteral("https://mirror.example/get"));
    EXPECT_EQ(AppRelease::downloadURL(settings, info), QUrl(QStringLiteral("https://mirror.example/get")));

    // A BuiltInDownloadURL setting that is not https is not used either.
    settings.setValue(QStringLiteral("BuiltInDownloadURL"), QStringLiteral("http://mirror.example/get"));
    EXPECT_EQ(AppRelease::downloadURL(settings, info), AppRelease::builtInDownloadURL());
    settings.clear();
}

// Until the maker's download host is configured, the address a failed update sends users to is a
// placeholder on a domain reserved for examples, which no one can take over and serve an archive
// from: in the information file the application ships and as the built-in fallback.
TEST(AppRelease, theShippedDownloadAddressesArePlaceholdersOnAReservedDomain)
{
    // Accepts a host equal to or under example.com, example.net or example.org, or one ending in
    // the .example, .invalid or .test top-level names.
    const auto reserved = [](const QUrl &url) {
        const QString host = url.host().toLower();
        for (const char *domain : {"example.com", "example.net", "example.org"}) {
            if (host == QLatin1String(domain) || host.endsWith(QLatin1Char('.') + QLatin1String(domain)))
                return true;
        }
        for (const char *name : {".example", ".invalid", ".test"}) {
            if (host.endsWith(QLatin1String(name)))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(reserved(AppRelease::builtInDownloadURL()))
        << AppRelease::builtInDownloadURL().toString().toStdString();

    // Settings and environment overrides are removed so that only the shipped file and the
    // built-in address are measured.
    QSettings().remove(QStringLiteral("BZDownloadURL"));
    QSettings().remove(QStringLiteral("BuiltInDownloadURL"));
    qunsetenv("BRISOLA_UPDATE_FEED_URL");
    qunsetenv("BRISOLA_UPDATE_PUBLIC_KEY");
    const std::optional<QString> shippedInfo = ResourceLocator::standard().path(QStringLiteral("Info.json"));
    ASSERT_TRUE(shippedInfo) << "the tests read the repository's resources (BRISOLA_RESOURCES)";
    const std::optional<QString> shipped = UpdateConfiguration::readInfoFile(*shippedInfo).downloadPage;
    ASSERT_TRUE(shipped);
    EXPECT_TRUE(reserved(QUrl(*shipped))) << shipped->toStdString();
    RecordingDesktopServices desktop;
    // Also checks the address the factory-built controller actually uses, after every override
    // above has been removed.
    const QUrl used = makeApplicationUpdateController(desktop)->downloadURL();
    EXPECT_EQ(used.scheme(), QStringLiteral("https"));
    EXPECT_TRUE(reserved(used)) << used.toString().toStdString();
}

TEST(ByteCountText, writesMultiplesOf1000WithAUnit)
{
    // Kilobytes are whole: 1499 gives 1 KB. 999,999 rounds to 1000 KB and carries to 1 MB; larger
    // units keep decimals such as 12.3 MB and 1.23 GB and drop trailing zeros, as in 20 MB and 1.5
    // GB.
    const std::vector<std::pair<std::uint64_t, QString>> cases{
        {0, QStringLiteral("0 bytes")},
        {1, QStringLiteral("1 byte")},
        {999, QStringLiteral("999 bytes")},
        {1000, QStringLiteral("1 KB")},
        {1499, QStringLiteral("1 KB")},
        {999'499, QStringLiteral("999 KB")},
        {999'999, QStringLiteral("1 MB")},
        {12'345'678, QStringLiteral("12.3 MB")},
        {20'000'000, QStringLiteral("20 MB")},
        {1'234'567'890, QStringLiteral("1.23 GB")},
        {1'500'000'000, QStringLiteral("1.5 GB")},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(byteCountText(bytes), text) << bytes;
}

// A build that names no release feed has no updater of its own (its installer updates it): the
// gate lets the user in and the log says why, once. A build that names one keeps the mandatory
// gate, whatever is wrong with the feed.
TEST(ApplicationUpdates, withoutAReleaseFeedTheGateLetsTheUserInAndAFeedKeepsItMandatory)
{
    // An empty, blank or missing feed gives a ready gate; a feed with no signing key, or one over
    // plain http, gives a failed gate with the row's message.
    const struct Row {
        const char *name;
        const char *info;
        bool ready;
        QString failure;
    } rows[] = {
        {"an empty feed", R"({"BZFeedURL": "", "BZPublicEDKey": ""})", true, {}},
        {"a blank feed", R"({"BZFeedURL": "  "})", true, {}},
        {"no feed key at all", R"({"BZDownloadURL": "https://example.com/b.tar.gz"})", true, {}},
        {"a feed without a key", R"({"BZFeedURL": "https://example.com/feed.json", "BZPublicEDKey": ""})",
         false, QStringLiteral("Could not start the update checker: no update signing key is configured.")},
        {"a feed over plain http", R"({"BZFeedURL": "http://example.com/feed.json"})", false,
         QStringLiteral("Could not start the update checker: the release feed must be an https address.")},
    };
    {
        // Stored feed settings are removed so they cannot override the temporary information file.
        QSettings settings;
        settings.remove(QStringLiteral("BZFeedURL"));
        settings.remove(QStringLiteral("BZPublicEDKey"));
    }
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QTemporaryDir folder;
        const QString resources = folder.path();
        QFile info(QDir(resources).filePath(QStringLiteral("Info.json")));
        ASSERT_TRUE(info.open(QIODevice::WriteOnly));
        info.write(row.info);
        info.close();
        // The resource location is saved and restored around each row so later tests read the
        // repository's resources again.
        const QByteArray savedResources = qgetenv("BRISOLA_RESOURCES");
        qputenv("BRISOLA_RESOURCES", QFile::encodeName(resources));
        qunsetenv("BRISOLA_UPDATE_FEED_URL");
        qunsetenv("BRISOLA_UPDATE_PUBLIC_KEY");

        RecordingDesktopServices desktop;
        QStringList log;
        bool ready = false;
        bool canCheck = true;
        QString message;
        {
            // The capture and the controller share a scope, so only this controller's log lines
            // are collected, and it is destroyed before the environment is restored.
            const LogCapture capture("com.brisola.mac.Updates");
            auto controller = makeApplicationUpdateController(desktop);
            controller->startStartupCheck();
            // Calling both startStartupCheck and retry shows that the no-feed note is still logged
            // only once.
            controller->retry();
            ready = controller->isReady();
            canCheck = controller->canCheckForUpdates();
            message = controller->gateMessage();
            log = capture.messages();
        }
        qputenv("BRISOLA_RESOURCES", savedResources);

        EXPECT_EQ(ready, row.ready);
        if (row.ready) {
            EXPECT_EQ(log, QStringList{NoFeedUpdater::startNote()});
            // Without a feed there is no updater, so checking for updates is unavailable while the
            // gate is ready.
            EXPECT_FALSE(canCheck) << "no \"Check for updates\" without an updater";
        } else {
            EXPECT_EQ(message, row.failure);
            EXPECT_FALSE(log.contains(NoFeedUpdater::startNote()));
        }
    }
}
