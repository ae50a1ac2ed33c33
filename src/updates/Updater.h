#pragma once

#include "core/Error.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace brisola {

// An updater's failure, with the sentence shown to the user.
class UpdateError : public Error {
public:
    using Error::Error;
};

enum class UpdateChoice { Skip, Install, Dismiss };

// How far a found update already is.
enum class UpdateStage { NotDownloaded, Downloaded, Installing };

// The release an update-found report offers.
struct UpdateItem {
    QString displayVersion;
    std::uint64_t contentLength = 0;

    bool operator==(const UpdateItem &) const = default;
};

// The user's answer to the question whether the updater may check by itself.
struct UpdatePermission {
    bool automaticChecks = false;
    bool sendSystemProfile = false;
};

using UpdateChoiceReply = std::function<void(UpdateChoice)>;
using UpdatePermissionReply = std::function<void(UpdatePermission)>;
using Acknowledgement = std::function<void()>;

// What an updater shows while it works. Every call arrives on the main thread.
class UpdaterUserDriver {
public:
    virtual ~UpdaterUserDriver() = default;

    virtual void showUpdatePermissionRequest(UpdatePermissionReply reply) = 0;
    virtual void showUserInitiatedUpdateCheck() = 0;
    virtual void showUpdateFound(const UpdateItem &item, UpdateStage stage, UpdateChoiceReply reply) = 0;
    virtual void showUpdateReleaseNotes() = 0;
    virtual void showUpdateReleaseNotesFailed(const UpdateError &error) = 0;
    virtual void showUpdateNotFound(const UpdateError &error, Acknowledgement acknowledgement) = 0;
    virtual void showUpdaterError(const UpdateError &error, Acknowledgement acknowledgement) = 0;
    virtual void showDownloadInitiated() = 0;
    virtual void showDownloadDidReceiveExpectedContentLength(std::uint64_t length) = 0;
    virtual void showDownloadDidReceiveData(std::uint64_t length) = 0;
    virtual void showDownloadDidStartExtractingUpdate() = 0;
    virtual void showExtractionReceivedProgress(double fraction) = 0;
    virtual void showReadyToInstallAndRelaunch(UpdateChoiceReply reply) = 0;
    virtual void showInstallingUpdate(bool applicationTerminated, std::function<void()> retryTermination) = 0;
    virtual void showUpdateInstalledAndRelaunched(bool relaunched, Acknowledgement acknowledgement) = 0;
    virtual void dismissUpdateInstallation() = 0;
};

// What an updater tells its owner about the outcome of a session. Main thread only.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;

    virtual void updaterDidNotFindUpdate(const UpdateError &error) = 0;
    virtual void userDidMakeChoice(UpdateChoice choice, const UpdateItem &item, UpdateStage stage) = 0;
    virtual void updaterDidAbort(const UpdateError &error) = 0;
};

// Checks for, downloads and installs new releases of the application.
class Updater {
public:
    virtual ~Updater() = default;

    // Throws UpdateError when the updater cannot work (bad configuration).
    virtual void start() = 0;
    virtual bool canCheckForUpdates() const = 0;
    virtual bool sessionInProgress() const = 0;
    // The check the user asked for: its outcome is shown.
    virtual void checkForUpdates() = 0;
    // The silent check: only a found update is shown.
    virtual void checkForUpdatesInBackground() = 0;
};

} // namespace brisola
