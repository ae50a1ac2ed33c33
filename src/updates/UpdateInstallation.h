#pragma once

#include <QString>

namespace brisola {

// The installed application as one folder, replaced as a whole: the new tree is staged beside
// it, on the same file system, and swapped in by renaming.
class UpdateInstallation {
public:
    UpdateInstallation() = default;
    // `folder` holds the application; `executable` and the version file are paths inside it.
    UpdateInstallation(QString folder, QString executable,
                       QString versionFile = QStringLiteral("brisola.version"));

    const QString &folder() const { return m_folder; }
    QString executablePath() const;
    // The version the installed tree declares in its version file, if it has one.
    QString installedVersion() const;

    // Throws UpdateError, telling the user to download the application again, when the folder
    // cannot be replaced (a system-wide install, a read-only disk).
    void checkReplaceable() const;
    // A new empty staging folder beside the installation (private until it is swapped in).
    QString makeStagingFolder() const;
    // Throws UpdateError unless the staged tree holds the executable as a regular executable file
    // and a version file that says exactly `version`.
    void checkStagedTree(const QString &staging, const QString &version) const;
    // Puts the staged tree in place of the installation; the old one is kept as a backup until the
    // next start. On failure the old tree is put back and UpdateError is thrown.
    void swapIn(const QString &staging) const;
    // Removes the backup an earlier update left beside the installation.
    void removeBackup() const;

    QString backupFolder() const;

private:
    QString stagingPrefix() const;

    QString m_folder;
    QString m_executable;
    QString m_versionFile;
};

} // namespace brisola
