#pragma once

#include "updates/GateState.h"
#include "updates/Updater.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace brisola {

class DesktopServices;

// The one object that drives the updater and turns every report of it into the gate state the
// window shows until the application is current. A found update can only be installed. Main
// thread only.
class UpdateController : public QObject, private UpdaterUserDriver, private UpdaterDelegate {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the update controller.")
    Q_PROPERTY(GateKind gateKind READ gateKind NOTIFY gateStateChanged)
    Q_PROPERTY(bool isReady READ isReady NOTIFY gateStateChanged)
    Q_PROPERTY(QString gateVersion READ gateVersion NOTIFY gateStateChanged)
    Q_PROPERTY(QString gateMessage READ gateMessage NOTIFY gateStateChanged)
    Q_PROPERTY(bool gateHasProgress READ gateHasProgress NOTIFY gateStateChanged)
    Q_PROPERTY(double gateProgress READ gateProgress NOTIFY gateStateChanged)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(QUrl downloadURL READ downloadURL CONSTANT)
    // What to tell the user when no browser could open the download page, above its address
    // (downloadURL); empty otherwise.
    Q_PROPERTY(QString downloadNotice READ downloadNotice NOTIFY downloadNoticeChanged)

public:
    enum class GateKind { UpdateRequired, Working, Failed, Checking, Ready };
    Q_ENUM(GateKind)

    // Makes the updater, with the controller as the updater's user driver and delegate.
    using UpdaterFactory = std::function<std::unique_ptr<Updater>(UpdaterUserDriver &, UpdaterDelegate &)>;

    // Creates and starts the updater; a start failure is shown as the failed state. `desktop`
    // opens the download page (AppRelease::downloadURL) in the browser.
    UpdateController(const UpdaterFactory &makeUpdater, DesktopServices &desktop, QUrl downloadURL,
                     QObject *parent = nullptr);
    ~UpdateController() override;

    const GateState &gateState() const { return m_gateState; }
    GateKind gateKind() const { return GateKind(int(m_gateState.kind)); }
    bool isReady() const { return m_gateState.kind == GateState::Kind::Ready; }
    QString gateVersion() const;
    QString gateMessage() const;
    bool gateHasProgress() const { return m_gateState.progress.has_value(); }
    double gateProgress() const { return m_gateState.progress.value_or(0.0); }
    bool canCheckForUpdates() const;
    QUrl downloadURL() const { return m_downloadURL; }
    QString downloadNotice() const { return m_downloadNotice; }
    Updater &updater() { return *m_updater; }

    // The launch check; only the first call does anything.
    void startStartupCheck();
    // The gate's retry: a new background check, unless the updater never started.
    Q_INVOKABLE void retry();
    // The gate's install action and the "Check for updates…" command.
    Q_INVOKABLE void checkForUpdates();
    // "Download Brisola": the download page in the user's browser; `downloadNotice` says so when
    // the desktop reports that no browser could open it.
    Q_INVOKABLE void openDownloadPage();

    // How long an installation waits before asking again for the application to end.
    void setTerminationRetryDelay(std::chrono::milliseconds delay) { m_terminationRetryDelay = delay; }

signals:
    void gateStateChanged();
    void canCheckForUpdatesChanged();
    void downloadNoticeChanged();

private:
    // UpdaterUserDriver
    void showUpdatePermissionRequest(UpdatePermissionReply reply) override;
    void showUserInitiatedUpdateCheck() override;
    void showUpdateFound(const UpdateItem &item, UpdateStage stage, UpdateChoiceReply reply) override;
    void showUpdateReleaseNotes() override {}
    void showUpdateReleaseNotesFailed(const UpdateError &) override {}
    void showUpdateNotFound(const UpdateError &error, Acknowledgement acknowledgement) override;
    void showUpdaterError(const UpdateError &error, Acknowledgement acknowledgement) override;
    void showDownloadInitiated() override;
    void showDownloadDidReceiveExpectedContentLength(std::uint64_t length) override;
    void showDownloadDidReceiveData(std::uint64_t length) override;
    void showDownloadDidStartExtractingUpdate() override;
    void showExtractionReceivedProgress(double fraction) override;
    void showReadyToInstallAndRelaunch(UpdateChoiceReply reply) override;
    void showInstallingUpdate(bool applicationTerminated, std::function<void()> retryTermination) override;
    void showUpdateInstalledAndRelaunched(bool relaunched, Acknowledgement acknowledgement) override;
    void dismissUpdateInstallation() override;

    // UpdaterDelegate
    void updaterDidNotFindUpdate(const UpdateError &error) override;
    void userDidMakeChoice(UpdateChoice choice, const UpdateItem &item, UpdateStage stage) override;
    void updaterDidAbort(const UpdateError &error) override;

    void setGateState(const GateState &state);
    // The updater's can-check flag changes only around its calls and reports.
    void refreshCanCheck();

    DesktopServices &m_desktop;
    QUrl m_downloadURL;
    QString m_downloadNotice;
    std::unique_ptr<Updater> m_updater;
    GateState m_gateState = GateState::checking();
    bool m_updaterStarted = false;
    bool m_startedStartupCheck = false;
    UpdateChoiceReply m_updateChoice;
    std::uint64_t m_expectedBytes = 0;
    std::uint64_t m_receivedBytes = 0;
    int m_shownPercent = -1;
    bool m_canCheck = false;
    std::chrono::milliseconds m_terminationRetryDelay{2000};
};

} // namespace brisola
