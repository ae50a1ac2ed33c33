/*
 * Keeps the user's folders file and the caller's folder list consistent, guarded by m_state. Until
 * the file has been read, the state is unread. In that state joinUnreadFile merges the file's
 * folders into the caller's list, while read replaces the list. A file that fails to decode marks
 * the state unreadable, and the next write first renames that file aside and gives up if the
 * rename fails. The edit helpers change the caller's vector in place, find folders by parsed id
 * and date them with the clock passed in. Covers are copied into a Covers folder next to the file.
 */
#include "library/ProjectFolders.h"

#include "core/AtomicFile.h"
#include "core/BoundedFile.h"
#include "core/UuidText.h"
#include "library/LibraryFiles.h"
#include "library/ProjectFoldersFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace brisola {

namespace {

// Covers are pictures, not photo archives.
constexpr qint64 kCoverLimit = 32 * 1024 * 1024;

} // namespace

ProjectFolders::ProjectFolders(QString path, std::function<QDateTime()> clock)
    : m_path(std::move(path)), m_clock(std::move(clock))
{}

QDateTime ProjectFolders::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

std::optional<std::vector<BrizCollection>> ProjectFolders::read()
{
    // Every outcome sets the state. A missing file counts as in sync, since a later write has
    // nothing to replace.
    ProjectFoldersFile::Reading reading = ProjectFoldersFile::read(m_path);
    switch (reading.outcome) {
    case ProjectFoldersFile::ReadOutcome::missing:
        m_state = FileState::inSync;
        return std::nullopt;
    case ProjectFoldersFile::ReadOutcome::unreadable:
        // Keep the folders in memory, and keep the user's file until a write would replace it.
        m_state = FileState::unreadable;
        return std::nullopt;
    case ProjectFoldersFile::ReadOutcome::decoded:
        m_state = FileState::inSync;
        return std::move(reading.folders);
    }
    // Reached only if outcome holds a value outside the three cases above.
    return std::nullopt;
}

bool ProjectFolders::joinUnreadFile(std::vector<BrizCollection> &folders)
{
    // Only the first contact with the file merges. After that the list in memory is what counts,
    // and false is returned.
    if (m_state != FileState::unread)
        return false;
    ProjectFoldersFile::Reading reading = ProjectFoldersFile::read(m_path);
    // A missing file reads as no folders and falls through: the state turns inSync and nothing is
    // added.
    if (reading.outcome == ProjectFoldersFile::ReadOutcome::unreadable) {
        m_state = FileState::unreadable;
        return false;
    }
    m_state = FileState::inSync;
    bool changed = false;
    for (BrizCollection &folder : reading.folders) {
        // Folders already in the list win by id; only file folders with new ids are appended, in
        // file order. For example, list [A] with file [A, B] gives [A, B] and true.
        if (!indexOf(folders, uuidText(folder.id))) {
            folders.push_back(std::move(folder));
            changed = true;
        }
    }
    return changed;
}

std::optional<QString> ProjectFolders::write(const std::vector<BrizCollection> &folders)
{
    // A file that does not read is the user's data all the same: it is moved aside, never
    // overwritten, and nothing is written while it cannot be moved.
    if (m_state == FileState::unreadable) {
        const QFileInfo existing(m_path);
        // exists() follows links, so the isSymLink test also moves a dangling link aside. If
        // setAside fails, the result is none, and the state stays unreadable for the next attempt.
        if ((existing.exists() || existing.isSymLink()) && !ProjectFoldersFile::setAside(m_path, now()))
            return std::nullopt;
        // Also reached when the file has vanished since it failed to read.
        m_state = FileState::inSync;
    }
    const std::optional<QByteArray> bytes = ProjectFoldersFile::encode(folders);
    // Encoding failed, so no write was attempted.
    if (!bytes)
        return std::nullopt;
    QString reason;
    if (ProjectFoldersFile::write(m_path, *bytes, &reason))
        return QString();
    return QStringLiteral("Could not save the project folders: ") + reason;
}

BrizCollection ProjectFolders::made(const QString &name, const std::optional<QUrl> &cover) const
{
    BrizCollection folder;
    folder.id = newUuid();
    folder.name = name;
    // A new folder starts with no project ids, dated by the clock passed in.
    folder.updated = now();
    folder.transcriptionCount = 0;
    folder.coverURL = cover;
    return folder;
}

bool ProjectFolders::toggle(std::vector<BrizCollection> &folders, const QString &projectID,
                            const QString &folderID) const
{
    const std::optional<std::size_t> index = indexOf(folders, folderID);
    if (!index)
        return false;
    BrizCollection &folder = folders[*index];
    // Both contains and removeAll see every copy of the id, so a duplicated id is taken out
    // completely. For example, [a, b] toggling b gives [a] with count 1, and toggling c gives [a,
    // b, c] with count 3.
    if (folder.projectIDs.contains(projectID))
        folder.projectIDs.removeAll(projectID);
    else
        folder.projectIDs.append(projectID);
    // Rebuilt from the ids, so the count equals projectIDs.size() after every edit.
    folder.transcriptionCount = folder.projectIDs.size();
    folder.updated = now();
    return true;
}

bool ProjectFolders::remove(std::vector<BrizCollection> &folders, const QString &projectID,
                            const QString &folderID)
{
    const std::optional<std::size_t> index = indexOf(folders, folderID);
    if (!index)
        return false;
    BrizCollection &folder = folders[*index];
    // Returns true once the folder is found, whether or not the id was a member.
    folder.projectIDs.removeAll(projectID);
    folder.transcriptionCount = folder.projectIDs.size();
    return true;
}

std::optional<std::size_t> ProjectFolders::indexOf(const std::vector<BrizCollection> &folders,
                                                   const QString &folderID)
{
    // Text that does not parse as an id gives none, so a malformed id never matches.
    const std::optional<QUuid> id = parseUuid(folderID);
    if (!id)
        return std::nullopt;
    const auto it =
        std::find_if(folders.begin(), folders.end(), [&](const BrizCollection &f) { return f.id == *id; });
    if (it == folders.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - folders.begin());
}

ProjectFolders::CoverCopy ProjectFolders::copyCover(const QUuid &folderID, const QUrl &image) const
{
    // Remote URLs are refused before any file is touched.
    if (!image.isLocalFile())
        return {{}, QStringLiteral("Choose an image file on this computer")};
    const QString source = image.toLocalFile();
    QString reason;
    // Read with kCoverLimit as the bound; on failure, reason holds the text shown to the user.
    const std::optional<QByteArray> bytes = readBoundedFile(source, kCoverLimit, &reason);
    if (!bytes)
        return {{}, QStringLiteral("Could not read the image: ") + reason};
    QBuffer buffer;
    buffer.setData(*bytes);
    QImageReader reader(&buffer);
    // The format is detected from the bytes, not from the file name, and the whole image is
    // decoded to prove it can be shown.
    const QByteArray format = reader.format();
    if (format.isEmpty() || reader.read().isNull())
        return {{},
                QStringLiteral("This file is not an image that can be shown: ") +
                    QFileInfo(source).fileName()};
    // A fresh name for every cover, so views that show the old one never keep it by name.
    const QString coversFolder = QFileInfo(m_path).absolutePath() + QStringLiteral("/Covers");
    // Joins the folder id, the first 8 characters of a fresh id and the detected format in lower
    // case, so each copy is new and its extension matches its content.
    const QString copy = coversFolder + u'/' + uuidText(folderID) + u'-' + uuidText(newUuid()).left(8) +
                         u'.' + QString::fromLatin1(format).toLower();
    // The result is unchecked; a folder that could not be made shows up as the atomic write's
    // failure below.
    LibraryFiles::makePath(coversFolder);
    const QString failure = writeFileAtomically(copy, *bytes);
    if (!failure.isEmpty())
        return {{}, QStringLiteral("Could not copy the image: ") + failure};
    return {copy, {}};
}

// A previous cover counts as a copy made here when it sits in the same folder as the current copy.
// Any other local file, and any remote URL, is left alone.
void ProjectFolders::dropCopiedCover(const std::optional<QUrl> &previous, const QString &current)
{
    // Only the copies made here are removed; a cover the user chose in place stays theirs.
    if (previous && previous->isLocalFile() &&
        QFileInfo(previous->toLocalFile()).absolutePath() == QFileInfo(current).absolutePath())
        QFile::remove(previous->toLocalFile());
}

} // namespace brisola
