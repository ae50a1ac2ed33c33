/*
 * Checks a release feed, then downloads, verifies, unpacks and installs an update as a session
 * state machine driven by network signals, zero-delay timers and user-driver callbacks. start must
 * succeed before any check. beginCheck fetches the feed, feedFinished offers the newest item,
 * beginDownload streams the archive to a temporary file, downloadFinished verifies the signature
 * and starts stepwise unpacking, and install swaps the staged tree in and quits for a relaunch.
 * m_sessionNumber rises at every check and every session end, so callbacks captured earlier do
 * nothing. cleanUp removes the download and staging files.
 */
#include "updates/LinuxUpdater.h"

#include "platform/ChildProcess.h"
#include "updates/ByteCountText.h"
#include "updates/UpdateArchive.h"
#include "updates/UpdateSignature.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <algorithm>

namespace brisola {

namespace {

// Stores the user's answer to the permission request; once the key is present, start applies it
// without asking again.
const QString automaticChecksKey = QStringLiteral("BZAutomaticChecks");

void relaunchWhenQuitting(const QString &program, const QStringList &arguments)
{
    // The relaunch waits for aboutToQuit, so the new process starts only as this one leaves; the
    // single-shot connection allows one launch.
    QObject::connect(
        QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(),
        [program, arguments] { ChildProcess::startDetached(program, arguments); }, Qt::SingleShotConnection);
}

// Dynamic property set on a reply whose redirect was refused, so the report names the refusal
// instead of the generic abort message.
const char *refusedRedirect = "brisolaRefusedRedirect";

QString networkProblem(const QNetworkReply &reply)
{
    if (reply.property(refusedRedirect).toBool())
        return QStringLiteral("it sent Brisola on to an address that is not secure");
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // E.g. a 404 with an error set gives "the server answered 404"; other failures use Qt's own
    // error text.
    if (status != 0 && reply.error() != QNetworkReply::NoError && status >= 400)
        return QStringLiteral("the server answered %1").arg(status);
    return reply.errorString();
}

} // namespace

LinuxUpdater::LinuxUpdater(UpdaterUserDriver &driver, UpdaterDelegate &delegate, Options options,
                           QObject *parent)
    : QObject(parent), m_driver(driver), m_delegate(delegate), m_options(std::move(options))
{
    // Each hook the options leave empty gets the application's real behaviour. Free space is
    // clamped at zero so a negative report cannot wrap in the unsigned result.
    if (!m_options.relaunchOnQuit)
        m_options.relaunchOnQuit = relaunchWhenQuitting;
    if (!m_options.quit)
        m_options.quit = [] { QCoreApplication::quit(); };
    if (!m_options.freeSpace)
        m_options.freeSpace = [](const QString &folder) {
            return std::uint64_t(std::max<qint64>(0, QStorageInfo(folder).bytesAvailable()));
        };
    // Every redirect waits for redirectAllowed, which the handler in get emits only for permitted
    // addresses.
    m_network.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    // The timer does nothing until applyPermission starts it.
    m_checkTimer.callOnTimeout(this, [this] { checkForUpdatesInBackground(); });
}

LinuxUpdater::~LinuxUpdater()
{
    // Quietly: the driver may already be going away.
    if (m_reply) {
        // Disconnected before the abort, so the finished signal that abort raises does not reach
        // this half-destroyed updater.
        m_reply->disconnect(this);
        m_reply->abort();
    }
    cleanUp();
}

void LinuxUpdater::start()
{
    m_feedURL = m_options.configuration.validFeedURL();
    m_publicKey = m_options.configuration.validPublicKey();
    // A version that cannot be parsed throws before m_started is set, which keeps
    // canCheckForUpdates false.
    m_running = ReleaseVersion::parse(m_options.runningVersion);
    if (!m_running)
        throw UpdateError(
            QStringLiteral("this build's version \"%1\" cannot be compared.").arg(m_options.runningVersion));
    m_options.installation.removeBackup();
    m_started = true;

    QSettings *settings = m_options.settings;
    if (settings && settings->contains(automaticChecksKey)) {
        // A stored answer is applied straight away, and the request is never shown.
        applyPermission({settings->value(automaticChecksKey).toBool(), false});
        return;
    }
    m_driver.showUpdatePermissionRequest(
        [this, alive = QPointer<LinuxUpdater>(this)](UpdatePermission permission) {
            if (!alive)
                return;
            if (m_options.settings)
                m_options.settings->setValue(automaticChecksKey, permission.automaticChecks);
            applyPermission(permission);
        });
}

void LinuxUpdater::applyPermission(const UpdatePermission &permission)
{
    // An interval of zero or less keeps automatic checks off even with permission.
    if (permission.automaticChecks && m_options.checkInterval.count() > 0)
        m_checkTimer.start(m_options.checkInterval);
    else
        m_checkTimer.stop();
}

bool LinuxUpdater::canCheckForUpdates() const
{
    // Only one session runs at a time; a check asked for during another session is ignored.
    return m_started && m_session == Session::Idle;
}

void LinuxUpdater::checkForUpdates()
{
    beginCheck(true);
}

void LinuxUpdater::checkForUpdatesInBackground()
{
    beginCheck(false);
}

void LinuxUpdater::beginCheck(bool userInitiated)
{
    if (!canCheckForUpdates())
        return;
    m_session = Session::Checking;
    // A new number makes every callback left from an earlier session stale.
    ++m_sessionNumber;
    m_userInitiated = userInitiated;
    m_feed.clear();
    m_feedTooLarge = false;
    if (userInitiated)
        m_driver.showUserInitiatedUpdateCheck();
    m_reply = get(m_feedURL);
    // The feed is gathered as it arrives and aborted once it passes UpdateFeed::maximumSize; the
    // flag lets feedFinished report the size rather than the abort.
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        m_feed += m_reply->readAll();
        if (m_feed.size() > UpdateFeed::maximumSize) {
            m_feedTooLarge = true;
            m_reply->abort();
        }
    });
    connect(m_reply, &QNetworkReply::finished, this, &LinuxUpdater::feedFinished);
}

QNetworkReply *LinuxUpdater::get(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(m_options.transferTimeout.count()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = m_network.get(request);
    // Parented to the updater, so a reply still pending is destroyed with it.
    reply->setParent(this);
    // A redirect may lead only where the updater may go in the first place.
    connect(reply, &QNetworkReply::redirected, this, [reply](const QUrl &target) {
        // Resolved against the current URL, so a relative Location header is judged as the
        // absolute address it leads to.
        if (isPermittedUpdateAddress(reply->url().resolved(target))) {
            emit reply->redirectAllowed();
        } else {
            reply->setProperty(refusedRedirect, true);
            reply->abort();
        }
    });
    return reply;
}

void LinuxUpdater::feedFinished()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    // deleteLater keeps the reply readable for the rest of this call.
    reply->deleteLater();
    if (m_feedTooLarge)
        return checkFailed(
            UpdateError(QStringLiteral("The update server sent a list of releases that is too large.")));
    if (reply->error() != QNetworkReply::NoError)
        return checkFailed(UpdateError(
            QStringLiteral("Brisola could not reach the update server (%1).").arg(networkProblem(*reply))));
    // Data that came after the last readyRead is appended here, so the size is checked again.
    m_feed += reply->readAll();
    if (m_feed.size() > UpdateFeed::maximumSize)
        return checkFailed(
            UpdateError(QStringLiteral("The update server sent a list of releases that is too large.")));
    std::optional<FeedItem> update;
    try {
        // A parse failure throws UpdateError; no release newer than the running version gives an
        // empty result.
        update = UpdateFeed::newestUpdate(UpdateFeed::parse(m_feed, m_options.platform), *m_running);
    } catch (const UpdateError &error) {
        return checkFailed(error);
    }
    if (update)
        return offer(*update);
    const UpdateError upToDate(QStringLiteral("Brisola is up to date."));
    // A background check ends quietly. A user's check ends only when the "up to date" notice is
    // acknowledged, and only if it is still the same session in Checking.
    if (!m_userInitiated) {
        endSession();
        return m_delegate.updaterDidNotFindUpdate(upToDate);
    }
    m_driver.showUpdateNotFound(upToDate, [this, number = m_sessionNumber, upToDate] {
        if (number != m_sessionNumber || m_session != Session::Checking)
            return;
        endSession();
        m_delegate.updaterDidNotFindUpdate(upToDate);
    });
}

void LinuxUpdater::checkFailed(const UpdateError &error)
{
    if (!m_userInitiated) {
        endSession();
        return m_delegate.updaterDidAbort(error);
    }
    // The same rule applies to a failed check: the session ends when the user dismisses the error.
    m_driver.showUpdaterError(error, [this, number = m_sessionNumber, error] {
        if (number != m_sessionNumber || m_session != Session::Checking)
            return;
        endSession();
        m_delegate.updaterDidAbort(error);
    });
}

UpdateChoiceReply LinuxUpdater::onceInSession(std::function<void(UpdateChoice)> handle)
{
    auto used = std::make_shared<bool>(false);
    // The flag is shared, so copies of the returned function together run the handler at most
    // once, and only while the updater lives and the session number is unchanged.
    return [this, alive = QPointer<LinuxUpdater>(this), number = m_sessionNumber, used,
            handle = std::move(handle)](UpdateChoice choice) {
        if (!alive || *used || number != m_sessionNumber)
            return;
        *used = true;
        handle(choice);
    };
}

void LinuxUpdater::offer(const FeedItem &item)
{
    m_item = item;
    m_session = Session::AwaitingChoice;
    const UpdateItem shown{item.displayVersion, item.length};
    m_driver.showUpdateFound(shown, UpdateStage::NotDownloaded,
                             onceInSession([this, shown](UpdateChoice choice) {
                                 m_delegate.userDidMakeChoice(choice, shown, UpdateStage::NotDownloaded);
                                 // Install starts the download; any other choice ends the session
                                 // and closes the prompt.
                                 if (choice == UpdateChoice::Install)
                                     return beginDownload();
                                 endSession();
                                 m_driver.dismissUpdateInstallation();
                             }));
}

void LinuxUpdater::beginDownload()
{
    m_session = Session::Downloading;
    m_received = 0;
    m_transferError.reset();
    m_driver.showDownloadInitiated();
    m_driver.showDownloadDidReceiveExpectedContentLength(m_item.length);
    try {
        // Refusals that need no network come first: the address, the installation, the temporary
        // folder, free space, and a file that must not already exist.
        if (!isPermittedUpdateAddress(m_item.url))
            throw UpdateError(
                QStringLiteral("The update's download address is not secure, so it was not used."));
        // Refused now rather than after a long download.
        m_options.installation.checkReplaceable();
        m_downloadFolder =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/brisola-update-XXXXXX"));
        if (!m_downloadFolder->isValid())
            throw UpdateError(QStringLiteral("Brisola could not make a folder for the download."));
        checkFreeSpace();
        m_download = std::make_unique<QFile>(m_downloadFolder->filePath(QStringLiteral("update.tar.gz")));
        if (!m_download->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw UpdateError(QStringLiteral("Brisola could not make a folder for the download."));
    } catch (const UpdateError &error) {
        // installationFailed removes whatever folder or file was already made.
        return installationFailed(error);
    }
    m_reply = get(m_item.url);
    // Read as it arrives, so the body never waits in memory beyond this.
    m_reply->setReadBufferSize(1024 * 1024);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        // A Content-Length that differs from the feed aborts before the body. A missing header is
        // allowed, and downloadReceived enforces the length.
        if (length.isValid() && length.toULongLong() != m_item.length) {
            m_transferError =
                UpdateError(QStringLiteral("The update on the server does not have the announced size."));
            m_reply->abort();
        }
    });
    connect(m_reply, &QNetworkReply::readyRead, this,
            [this, reply = m_reply.data()] { downloadReceived(*reply); });
    connect(m_reply, &QNetworkReply::finished, this, &LinuxUpdater::downloadFinished);
}

void LinuxUpdater::checkFreeSpace() const
{
    // The download and then the unpacked tree beside the installation need at least the archive's
    // size each; on one disk, twice that.
    const QString downloads = m_downloadFolder->path();
    const QString staging = QFileInfo(m_options.installation.folder()).absolutePath();
    const bool oneDisk = QStorageInfo(downloads).rootPath() == QStorageInfo(staging).rootPath();
    // E.g. a 50 MB archive needs 100 MB when both folders are on one disk, or 50 MB on each disk
    // when they are not.
    const std::uint64_t needed = m_item.length * (oneDisk ? 2 : 1);
    const auto tooLittle = [&](const QString &folder) { return m_options.freeSpace(folder) < needed; };
    if (tooLittle(downloads) || (!oneDisk && tooLittle(staging)))
        throw UpdateError(
            QStringLiteral("There is not enough free space on the disk for the update (it needs "
                           "%1). Make room and try again.")
                .arg(byteCountText(needed)));
}

void LinuxUpdater::downloadReceived(QNetworkReply &reply)
{
    // After an error, data still arriving is ignored until finished.
    if (m_transferError)
        return;
    const QByteArray data = reply.readAll();
    // E.g. length 1000 with 900 received and a 200-byte chunk: 1100 > 1000, so the download
    // aborts.
    if (m_received + std::uint64_t(data.size()) > m_item.length) {
        m_transferError = UpdateError(QStringLiteral("The update on the server is larger than announced."));
        return reply.abort();
    }
    if (m_download->write(data) != data.size()) {
        m_transferError = UpdateError(QStringLiteral("Brisola could not save the download to the disk."));
        return reply.abort();
    }
    m_received += std::uint64_t(data.size());
    m_driver.showDownloadDidReceiveData(std::uint64_t(data.size()));
}

void LinuxUpdater::downloadFinished()
{
    QNetworkReply *reply = m_reply;
    // Reads any bytes left at finish, but skips them after a transfer error.
    if (!m_transferError && reply->error() == QNetworkReply::NoError)
        downloadReceived(*reply);
    m_reply = nullptr;
    reply->deleteLater();
    if (m_transferError)
        return installationFailed(*m_transferError);
    if (reply->error() != QNetworkReply::NoError)
        return installationFailed(UpdateError(
            QStringLiteral("The download of the update failed (%1).").arg(networkProblem(*reply))));
    // A body shorter than announced fails even when the network reported no error.
    if (m_received != m_item.length || !m_download->flush())
        return installationFailed(UpdateError(QStringLiteral("The download of the update was cut short.")));
    m_download->close();
    m_session = Session::Unpacking;
    try {
        // Nothing from the archive is looked at before its signature holds.
        UpdateSignature::verifyFile(m_download->fileName(), m_item.signature, m_publicKey);
        m_driver.showDownloadDidStartExtractingUpdate();
        // The staging folder is made only after the signature check has passed.
        m_staging = m_options.installation.makeStagingFolder();
        m_archive =
            std::make_unique<UpdateArchive>(m_download->fileName(), m_staging, m_options.archiveLimits);
    } catch (const UpdateError &error) {
        return installationFailed(error);
    }
    // Unpacking runs one step per event-loop turn, so the interface keeps responding and progress
    // is reported between steps.
    QTimer::singleShot(0, this, &LinuxUpdater::unpackStep);
}

void LinuxUpdater::unpackStep()
{
    // The session may have failed or ended while a step was queued.
    if (m_session != Session::Unpacking || !m_archive)
        return;
    try {
        const bool more = m_archive->step();
        m_driver.showExtractionReceivedProgress(m_archive->progress());
        if (more) {
            QTimer::singleShot(0, this, &LinuxUpdater::unpackStep);
            return;
        }
        m_archive.reset();
        m_options.installation.checkStagedTree(m_staging, m_item.version);
    } catch (const UpdateError &error) {
        return installationFailed(error);
    }
    m_session = Session::AwaitingInstall;
    // From here on, the update is installed or declined only through the user's answer.
    m_driver.showReadyToInstallAndRelaunch(onceInSession([this](UpdateChoice choice) {
        if (choice == UpdateChoice::Install)
            return install();
        cleanUp();
        endSession();
        m_driver.dismissUpdateInstallation();
    }));
}

void LinuxUpdater::install()
{
    m_session = Session::Installing;
    try {
        m_options.installation.swapIn(m_staging);
    } catch (const UpdateError &error) {
        return installationFailed(error);
    }
    // Cleared before cleanUp, which would otherwise delete the tree just swapped in.
    m_staging.clear();
    cleanUp();
    const auto quit = m_options.quit;
    m_driver.showInstallingUpdate(false, quit);
    // Registered before quit() is called, so the aboutToQuit hook is in place when the application
    // leaves.
    m_options.relaunchOnQuit(m_options.installation.executablePath(), m_options.arguments);
    quit();
    // The closing callback ends the session only if it is still this installing session.
    m_driver.showUpdateInstalledAndRelaunched(true, [this, number = m_sessionNumber] {
        if (number != m_sessionNumber || m_session != Session::Installing)
            return;
        endSession();
        m_driver.dismissUpdateInstallation();
    });
}

void LinuxUpdater::installationFailed(const UpdateError &error)
{
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        // Disconnected first, so the abort does not re-enter downloadFinished or feedFinished.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    cleanUp();
    const int number = m_sessionNumber;
    m_driver.showUpdaterError(error, [this, number, error] {
        // Ignored when a newer session has begun or the session has already ended.
        if (number != m_sessionNumber || m_session == Session::Idle)
            return;
        endSession();
        m_delegate.updaterDidAbort(error);
        m_driver.dismissUpdateInstallation();
    });
}

void LinuxUpdater::cleanUp()
{
    // The archive reader goes first, before the file it reads. Dropping the QTemporaryDir removes
    // the download folder, and the staging folder is deleted recursively.
    m_archive.reset();
    m_download.reset();
    m_downloadFolder.reset();
    if (!m_staging.isEmpty()) {
        QDir(m_staging).removeRecursively();
        m_staging.clear();
    }
}

void LinuxUpdater::endSession()
{
    m_session = Session::Idle;
    // Raising the number makes every pending callback from the finished session do nothing.
    ++m_sessionNumber;
}

} // namespace brisola
