/*
 * Replaces the installed application folder with a new tree staged beside it in the same parent
 * folder. The expected order is makeStagingFolder, filling that folder, checkStagedTree, then
 * swapIn. swapIn checks checkReplaceable again, renames the old tree to a hidden ".previous"
 * backup and the staged tree into its place; removeBackup clears that backup later. Each failure
 * throws UpdateError, most of them with a message that sends the user to download the application
 * by hand.
 */
#include "updates/UpdateInstallation.h"

#include "updates/Updater.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace brisola {

namespace {

UpdateError cannotReplace(const QString &folder)
{
    return UpdateError(
        QStringLiteral("Brisola cannot replace itself in %1. Download Brisola again and install "
                       "the new version by hand.")
            .arg(QDir::toNativeSeparators(folder)));
}

bool removeFolder(const QString &path)
{
    const QFileInfo info(path);
    // A symlink is removed as a link, so recursive removal never walks into the folder it points
    // at.
    if (info.isSymLink())
        return QFile::remove(path);
    // A missing folder counts as removed, so an update with no earlier backup goes on.
    if (!info.exists())
        return true;
    return QDir(path).removeRecursively();
}

QString readSmallFile(const QString &path)
{
    QFile file(path);
    // An unreadable file or one over 256 bytes gives an empty string.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 256)
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

} // namespace

UpdateInstallation::UpdateInstallation(QString folder, QString executable, QString versionFile)
    : m_folder(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())), m_executable(std::move(executable)),
      m_versionFile(std::move(versionFile))
{}

QString UpdateInstallation::executablePath() const
{
    return m_folder + QLatin1Char('/') + m_executable;
}

QString UpdateInstallation::installedVersion() const
{
    return readSmallFile(m_folder + QLatin1Char('/') + m_versionFile);
}

QString UpdateInstallation::stagingPrefix() const
{
    const QFileInfo info(m_folder);
    // For /opt/app this gives "/opt/.app.staging-", a hidden name in the same parent.
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".staging-");
}

QString UpdateInstallation::backupFolder() const
{
    const QFileInfo info(m_folder);
    // For /opt/app this gives "/opt/.app.previous"; the name is fixed, so each update replaces the
    // earlier backup.
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".previous");
}

void UpdateInstallation::checkReplaceable() const
{
    const QFileInfo info(m_folder);
    const QByteArray folder = QFile::encodeName(m_folder);
    const QByteArray parent = QFile::encodeName(info.absolutePath());
    // Only a tree a release put there (it carries the version file) is ever replaced, so a shared
    // folder such as /usr never is. Renaming needs write access to it and to its parent.
    struct stat version {};
    const QByteArray versionFile = QFile::encodeName(m_folder + QLatin1Char('/') + m_versionFile);
    // lstat does not follow links, so a symlinked version file does not count. Renaming an entry
    // needs write and search access to the parent.
    if (!info.isDir() || info.isSymLink() || ::lstat(versionFile.constData(), &version) != 0 ||
        !S_ISREG(version.st_mode) || ::access(folder.constData(), W_OK) != 0 ||
        ::access(parent.constData(), W_OK | X_OK) != 0)
        throw cannotReplace(m_folder);
}

QString UpdateInstallation::makeStagingFolder() const
{
    // mkdtemp replaces the six X's with a unique suffix, creates the folder with mode 0700 and
    // writes the final name back into pattern.
    QByteArray pattern = QFile::encodeName(stagingPrefix()) + "XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw cannotReplace(m_folder);
    return QFile::decodeName(pattern);
}

void UpdateInstallation::checkStagedTree(const QString &staging, const QString &version) const
{
    struct stat info {};
    const QByteArray executable = QFile::encodeName(staging + QLatin1Char('/') + m_executable);
    // lstat makes a symlinked executable fail; only the owner's execute bit is required.
    if (::lstat(executable.constData(), &info) != 0 || !S_ISREG(info.st_mode) || !(info.st_mode & S_IXUSR))
        throw UpdateError(
            QStringLiteral("The update does not contain the Brisola program, so it was not installed."));
    const QByteArray versionFile = QFile::encodeName(staging + QLatin1Char('/') + m_versionFile);
    // The text is compared after trimming, so a file holding "1.4.2\n" matches "1.4.2".
    if (::lstat(versionFile.constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        readSmallFile(QFile::decodeName(versionFile)) != version)
        throw UpdateError(
            QStringLiteral("The update does not contain Brisola %1 as announced, so it was not installed.")
                .arg(version));
}

void UpdateInstallation::swapIn(const QString &staging) const
{
    // Checked again just before the renames, which need the same access as when staging began.
    checkReplaceable();
    const QByteArray current = QFile::encodeName(m_folder);
    const QByteArray backup = QFile::encodeName(backupFolder());
    const QByteArray staged = QFile::encodeName(staging);
    // Any earlier backup is removed first, because rename cannot replace a non-empty directory.
    if (!removeFolder(backupFolder()))
        throw cannotReplace(m_folder);
    // The staging folder was private while it filled; the installation is readable by everyone.
    ::chmod(staged.constData(), 0755);
    // Between this rename and the next, nothing is at the installation's path.
    if (std::rename(current.constData(), backup.constData()) != 0)
        throw cannotReplace(m_folder);
    if (std::rename(staged.constData(), current.constData()) != 0) {
        // When the staged tree cannot be moved in, the old tree is renamed back to its path before
        // the error is thrown.
        std::rename(backup.constData(), current.constData());
        throw cannotReplace(m_folder);
    }
}

void UpdateInstallation::removeBackup() const
{
    // removeFolder treats a missing backup as success, so this is harmless when there is none.
    removeFolder(backupFolder());
}

} // namespace brisola
