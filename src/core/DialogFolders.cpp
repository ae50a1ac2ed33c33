/*
 * Picks and stores the folder each kind of file dialog opens in, with one QSettings key per kind.
 * startFolder tries the remembered folder, then the platform's standard folder for that kind, then
 * the home folder. rememberFile and rememberFolder store only absolute folders that exist, and
 * write them out at once.
 */
#include "core/DialogFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace brisola {

namespace {

QString settingsKey(FileKind kind)
{
    switch (kind) {
    case FileKind::Audio:
        return QStringLiteral("dialogs/audioFolder");
    case FileKind::Cover:
        return QStringLiteral("dialogs/coverFolder");
    case FileKind::PDF:
        return QStringLiteral("dialogs/pdfFolder");
    case FileKind::Export:
        return QStringLiteral("dialogs/exportFolder");
    }
    return {};
}

QStandardPaths::StandardLocation userFolder(FileKind kind)
{
    switch (kind) {
    case FileKind::Audio:
        return QStandardPaths::MusicLocation;
    case FileKind::Cover:
        return QStandardPaths::PicturesLocation;
    case FileKind::PDF:
    case FileKind::Export:
        // PDF and Export both fall through to the Documents folder.
        break;
    }
    return QStandardPaths::DocumentsLocation;
}

// A relative path would be read against the working folder.
bool isUsableFolder(const QString &path)
{
    return !path.isEmpty() && QDir::isAbsolutePath(path) && QFileInfo(path).isDir();
}

} // namespace

DialogFolders::DialogFolders() : m_settings(std::make_unique<QSettings>()) {}

DialogFolders::DialogFolders(const QString &settingsFile)
    : m_settings(std::make_unique<QSettings>(settingsFile, QSettings::IniFormat))
{}

DialogFolders::~DialogFolders() = default;

QString DialogFolders::startFolder(FileKind kind) const
{
    // A missing key reads as an empty string, which isUsableFolder refuses.
    const QString remembered = m_settings->value(settingsKey(kind)).toString();
    if (isUsableFolder(remembered))
        return remembered;
    // writableLocation can be empty or name a folder not yet made; either way the home folder is
    // used.
    const QString user = QStandardPaths::writableLocation(userFolder(kind));
    if (isUsableFolder(user))
        return user;
    return QDir::homePath();
}

void DialogFolders::rememberFile(FileKind kind, const QString &filePath)
{
    // An empty path is skipped before it reaches QFileInfo.
    if (!filePath.isEmpty())
        rememberFolder(kind, QFileInfo(filePath).absolutePath());
}

void DialogFolders::rememberFolder(FileKind kind, const QString &folder)
{
    if (!isUsableFolder(folder))
        return;
    // cleanPath drops trailing slashes and ".." parts, so each folder is stored in a single form.
    m_settings->setValue(settingsKey(kind), QDir::cleanPath(folder));
    // sync writes the settings now rather than when the QSettings object goes.
    m_settings->sync();
}

} // namespace brisola
