#pragma once

#include "updates/ReleaseVersion.h"
#include "updates/UpdateArchive.h"
#include "updates/UpdateConfiguration.h"
#include "updates/UpdateFeed.h"
#include "updates/UpdateInstallation.h"
#include "updates/Updater.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QFile;
class QNetworkReply;
class QSettings;
class QTemporaryDir;

namespace brisola {

// The application's own updater: reads the release feed, downloads a newer release into a private
// folder, checks its Ed25519 signature before anything else, unpacks it beside the installation,
// swaps it in by renaming and starts the new program once this one has quit.
class LinuxUpdater final : public QObject, public Updater {
    Q_OBJECT
public:
    struct Options {
        UpdateConfiguration configuration;
        QString runningVersion;
        QString platform = UpdateFeed::currentPlatform();
        UpdateInstallation installation;
        // The arguments the new program is started with.
        QStringList arguments;
        // Where the answer to "may the updater check by itself" is kept.
        QSettings *settings = nullptr;
        // Between automatic checks; zero turns them off.
        std::chrono::milliseconds checkInterval = std::chrono::hours(24);
        // A transfer that receives nothing for this long fails.
        std::chrono::milliseconds transferTimeout = std::chrono::seconds(30);
        // Starts the program (no shell) once this process quits; the default waits for aboutToQuit.
        std::function<void(const QString &program, const QStringList &arguments)> relaunchOnQuit;
        // Ends this process; the default is QCoreApplication::quit.
        std::function<void()> quit;
        // The bytes free for this user on the disk that holds the folder; the default asks the system.
        std::function<std::uint64_t(const QString &folder)> freeSpace;
        // What a release may unpack to; by default, bounds for the archive's size.
        std::optional<UpdateArchive::Limits> archiveLimits;
    };

    LinuxUpdater(UpdaterUserDriver &driver, UpdaterDelegate &delegate, Options options,
                 QObject *parent = nullptr);
    ~LinuxUpdater() override;

    void start() override;
    bool canCheckForUpdates() const override;
    bool sessionInProgress() const override { return m_session != Session::Idle; }
    void checkForUpdates() override;
    void checkForUpdatesInBackground() override;

    // Whether automatic checks run (the permission answer).
    bool automaticChecksEnabled() const { return m_checkTimer.isActive(); }

private:
    enum class Session {
        Idle,
        Checking,
        AwaitingChoice,
        Downloading,
        Unpacking,
        AwaitingInstall,
        Installing
    };

    void beginCheck(bool userInitiated);
    void applyPermission(const UpdatePermission &permission);
    QNetworkReply *get(const QUrl &url);
    void feedFinished();
    void checkFailed(const UpdateError &error);
    void offer(const FeedItem &item);
    void beginDownload();
    // Throws UpdateError when the disks cannot hold the download and the unpacked release.
    void checkFreeSpace() const;
    void downloadReceived(QNetworkReply &reply);
    void downloadFinished();
    void unpackStep();
    void install();
    // Every failure after the user accepted an update is shown before the session ends, so the
    // gate never waits on a session that has silently stopped.
    void installationFailed(const UpdateError &error);
    void cleanUp();
    void endSession();
    // A reply callback that works once, and only within the session that handed it out.
    UpdateChoiceReply onceInSession(std::function<void(UpdateChoice)> handle);

    UpdaterUserDriver &m_driver;
    UpdaterDelegate &m_delegate;
    Options m_options;
    QNetworkAccessManager m_network;
    QTimer m_checkTimer;
    bool m_started = false;
    QUrl m_feedURL;
    QByteArray m_publicKey;
    std::optional<ReleaseVersion> m_running;
    Session m_session = Session::Idle;
    int m_sessionNumber = 0;
    bool m_userInitiated = false;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_feed;
    bool m_feedTooLarge = false;
    FeedItem m_item;
    std::unique_ptr<QTemporaryDir> m_downloadFolder;
    std::unique_ptr<QFile> m_download;
    std::uint64_t m_received = 0;
    std::optional<UpdateError> m_transferError;
    QString m_staging;
    std::unique_ptr<UpdateArchive> m_archive;
};

} // namespace brisola
