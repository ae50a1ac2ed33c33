/*
 * Turns the updater's user-driver and delegate reports into one GateState for the window. It also
 * keeps a can-check flag and a download notice, each a property with its own change signal. The
 * constructor makes and starts the updater, then startStartupCheck or retry begins a background
 * check. The reports move the gate among Checking, UpdateRequired, Working, Failed and Ready. A
 * found update is held as a pending reply until checkForUpdates answers it with Install; the other
 * replies the updater asks for are answered at once. Download and extraction progress become whole
 * percentages, and the gate changes only when the percentage does.
 */
#include "updates/UpdateController.h"

#include "platform/DesktopServices.h"
#include "updates/ByteCountText.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace brisola {

namespace {

const QString startingDownloadText = QStringLiteral("Starting the download...");
const QString installingText = QStringLiteral("Installing the update. Brisola will restart on its own.");

} // namespace

UpdateController::UpdateController(const UpdaterFactory &makeUpdater, DesktopServices &desktop,
                                   QUrl downloadURL, QObject *parent)
    : QObject(parent), m_desktop(desktop), m_downloadURL(std::move(downloadURL))
{
    // The controller is both user driver and delegate, so the updater's reports come back into the
    // private overrides below.
    m_updater = makeUpdater(*this, *this);
    try {
        // When start throws, m_updaterStarted stays false, which makes retry do nothing, and the
        // gate shows the failure.
        m_updater->start();
        m_updaterStarted = true;
    } catch (const UpdateError &error) {
        setGateState(
            GateState::failed(QStringLiteral("Could not start the update checker: ") + error.text()));
    }
    // Set directly rather than through refreshCanCheck, so no change signal fires during
    // construction.
    m_canCheck = m_updater->canCheckForUpdates();
}

UpdateController::~UpdateController() = default;

QString UpdateController::gateVersion() const
{
    // UpdateRequired keeps the version in text and every other kind keeps a message there, so each
    // accessor gives empty for the other kind.
    return m_gateState.kind == GateState::Kind::UpdateRequired ? m_gateState.text : QString();
}

QString UpdateController::gateMessage() const
{
    return m_gateState.kind == GateState::Kind::UpdateRequired ? QString() : m_gateState.text;
}

bool UpdateController::canCheckForUpdates() const
{
    return m_canCheck;
}

void UpdateController::startStartupCheck()
{
    if (m_startedStartupCheck)
        return;
    m_startedStartupCheck = true;
    retry();
}

void UpdateController::retry()
{
    if (!m_updaterStarted)
        return;
    setGateState(GateState::checking());
    // A check already running is not started again, yet the gate still goes to Checking.
    if (!m_updater->sessionInProgress())
        m_updater->checkForUpdatesInBackground();
    refreshCanCheck();
}

void UpdateController::checkForUpdates()
{
    if (m_updateChoice) {
        // The reply is taken out before it is called, so a second call cannot answer the same
        // update twice, and reports made from inside the reply see no pending choice.
        const UpdateChoiceReply reply = std::exchange(m_updateChoice, nullptr);
        setGateState(GateState::working(startingDownloadText));
        reply(UpdateChoice::Install);
    } else if (!m_updater->canCheckForUpdates()) {
        setGateState(
            GateState::working(QStringLiteral("The update is already on its way. Keep Brisola open.")));
    } else {
        m_updater->checkForUpdates();
    }
    refreshCanCheck();
}

void UpdateController::openDownloadPage()
{
    const auto setNotice = [this](const QString &notice) {
        // The signal fires only on a real change, so clearing an already empty notice emits
        // nothing.
        if (std::exchange(m_downloadNotice, notice) != notice)
            emit downloadNoticeChanged();
    };
    setNotice(QString());
    // The QPointer lets a late callback find the controller gone and leave the notice alone; a
    // successful open leaves it empty.
    m_desktop.openUrl(m_downloadURL, [controller = QPointer<UpdateController>(this), setNotice](bool opened) {
        if (controller && !opened)
            setNotice(QStringLiteral("No browser could be opened on this computer. Open this address in "
                                     "a browser to download Brisola:"));
    });
}

void UpdateController::showUpdatePermissionRequest(UpdatePermissionReply reply)
{
    // Permission is granted without asking: automatic checks on, no system profile sent.
    reply(UpdatePermission{.automaticChecks = true, .sendSystemProfile = false});
    refreshCanCheck();
}

void UpdateController::showUserInitiatedUpdateCheck()
{
    setGateState(GateState::checking());
    refreshCanCheck();
}

void UpdateController::showUpdateFound(const UpdateItem &item, UpdateStage stage, UpdateChoiceReply reply)
{
    // The announced length seeds the total until the download reports its own. A shown percent of
    // -1 matches no real percentage, so the first progress report always reaches the gate.
    m_expectedBytes = item.contentLength;
    m_receivedBytes = 0;
    m_shownPercent = -1;
    // Before installation the update waits for the user's install action; one already at the
    // Installing stage goes on at once.
    if (stage != UpdateStage::Installing) {
        m_updateChoice = std::move(reply);
        setGateState(GateState::updateRequired(item.displayVersion));
    } else {
        setGateState(GateState::working(installingText));
        reply(UpdateChoice::Install);
    }
    refreshCanCheck();
}

void UpdateController::showUpdateNotFound(const UpdateError &, Acknowledgement acknowledgement)
{
    setGateState(GateState::ready());
    acknowledgement();
    refreshCanCheck();
}

void UpdateController::showUpdaterError(const UpdateError &error, Acknowledgement acknowledgement)
{
    setGateState(GateState::failed(error.text()));
    acknowledgement();
    refreshCanCheck();
}

void UpdateController::showDownloadInitiated()
{
    m_receivedBytes = 0;
    m_shownPercent = -1;
    setGateState(GateState::working(startingDownloadText));
    refreshCanCheck();
}

void UpdateController::showDownloadDidReceiveExpectedContentLength(std::uint64_t length)
{
    m_expectedBytes = length;
}

void UpdateController::showDownloadDidReceiveData(std::uint64_t length)
{
    // Bytes are counted even while the total is unknown, so the percentage is right once a length
    // arrives; with a total of zero no progress is shown.
    m_receivedBytes += length;
    if (m_expectedBytes == 0)
        return;
    // Capped at 1.0 when more bytes arrive than announced. Example: 52,428,800 of 104,857,600
    // bytes gives 0.5 and "Downloading 50%"; 52,429,000 bytes still gives 50 and changes nothing.
    const double fraction = std::min(double(m_receivedBytes) / double(m_expectedBytes), 1.0);
    // Truncation shows 99.9% as 99 until the last bytes arrive.
    const int percent = int(100.0 * fraction);
    if (percent == m_shownPercent)
        return;
    m_shownPercent = percent;
    setGateState(GateState::working(QStringLiteral("Downloading %1% \u2014 %2 of %3. Keep Brisola open.")
                                        .arg(percent)
                                        .arg(byteCountText(m_receivedBytes), byteCountText(m_expectedBytes)),
                                    fraction));
}

void UpdateController::showDownloadDidStartExtractingUpdate()
{
    // Reset so that the first extraction percentage, even 0, replaces the download text.
    m_shownPercent = -1;
    setGateState(GateState::working(QStringLiteral("Unpacking the update..."), 0.0));
}

void UpdateController::showExtractionReceivedProgress(double fraction)
{
    const int percent = int(100.0 * fraction);
    if (percent == m_shownPercent)
        return;
    m_shownPercent = percent;
    setGateState(GateState::working(QStringLiteral("Unpacking the update... %1%").arg(percent), fraction));
}

void UpdateController::showReadyToInstallAndRelaunch(UpdateChoiceReply reply)
{
    setGateState(GateState::working(installingText));
    reply(UpdateChoice::Install);
    refreshCanCheck();
}

void UpdateController::showInstallingUpdate(bool applicationTerminated,
                                            std::function<void()> retryTermination)
{
    setGateState(GateState::working(installingText));
    // When the application has not ended yet, retryTermination runs after m_terminationRetryDelay
    // (2 s unless set). With the controller as the timer's context, the call is dropped if the
    // controller is destroyed first.
    if (applicationTerminated)
        return;
    QTimer::singleShot(m_terminationRetryDelay, this,
                       [retryTermination = std::move(retryTermination)] { retryTermination(); });
}

void UpdateController::showUpdateInstalledAndRelaunched(bool, Acknowledgement acknowledgement)
{
    acknowledgement();
    refreshCanCheck();
}

void UpdateController::dismissUpdateInstallation()
{
    // Without a pending reply, a later checkForUpdates starts a new check instead of installing.
    m_updateChoice = nullptr;
    refreshCanCheck();
}

void UpdateController::updaterDidNotFindUpdate(const UpdateError &)
{
    setGateState(GateState::ready());
    refreshCanCheck();
}

void UpdateController::userDidMakeChoice(UpdateChoice choice, const UpdateItem &item, UpdateStage)
{
    // A choice other than Install brings the version gate back, so a found update cannot be
    // skipped.
    if (choice != UpdateChoice::Install)
        setGateState(GateState::updateRequired(item.displayVersion));
    refreshCanCheck();
}

void UpdateController::updaterDidAbort(const UpdateError &error)
{
    // An abort changes only the Working and Checking states, and an aborted check gets the offline
    // message; Ready, Failed and UpdateRequired are kept.
    if (m_gateState.kind == GateState::Kind::Working)
        setGateState(GateState::failed(error.text()));
    else if (m_gateState.kind == GateState::Kind::Checking)
        setGateState(
            GateState::failed(QStringLiteral("Connect to the Internet to check the version and try again.")));
    refreshCanCheck();
}

void UpdateController::setGateState(const GateState &state)
{
    // Equal states emit nothing, so repeating a state does not make the window redraw.
    if (state == m_gateState)
        return;
    m_gateState = state;
    emit gateStateChanged();
}

void UpdateController::refreshCanCheck()
{
    // m_updater is empty until the factory's result is stored in the constructor, and then there
    // is nothing to ask.
    if (!m_updater)
        return;
    const bool canCheck = m_updater->canCheckForUpdates();
    if (canCheck == m_canCheck)
        return;
    m_canCheck = canCheck;
    emit canCheckForUpdatesChanged();
}

} // namespace brisola
