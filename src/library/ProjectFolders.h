#pragma once

#include "chart/BrizCollection.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace brisola {

// The user's project folders as the project-folders file keeps them: the edits of a folder list
// and the guarded reading and writing of the file, which never replaces a file it could not read.
// The caller holds the list; each edit changes it in place and says whether it did.
// Main thread only.
class ProjectFolders {
public:
    // An empty clock is the system clock.
    ProjectFolders(QString path, std::function<QDateTime()> clock);

    QString path() const { return m_path; }
    QDateTime now() const;

    // The folders of the file; none when it is missing or does not read, and the list in memory
    // is then kept.
    std::optional<std::vector<BrizCollection>> read();
    // Before the file was read once, its folders join the list rather than being replaced by it;
    // true when the list changed.
    bool joinUnreadFile(std::vector<BrizCollection> &folders);
    // Writes the list over the file, first moving aside a file that did not read. The failure text
    // of the write, empty after a successful one; none when nothing was attempted.
    std::optional<QString> write(const std::vector<BrizCollection> &folders);

    // A new empty folder, dated now.
    BrizCollection made(const QString &name, const std::optional<QUrl> &cover) const;
    // Adds the transcription to the user folder with this id, or takes it out; dates the folder.
    bool toggle(std::vector<BrizCollection> &folders, const QString &projectID,
                const QString &folderID) const;
    // Takes the transcription out of the user folder with this id; the date stays.
    static bool remove(std::vector<BrizCollection> &folders, const QString &projectID,
                       const QString &folderID);
    // The index of the user folder with this id text; none for "Local library" or a stale id.
    static std::optional<std::size_t> indexOf(const std::vector<BrizCollection> &folders,
                                              const QString &folderID);

    // A cover image copied beside the file under a fresh name, or why it could not be.
    struct CoverCopy {
        QString path;
        QString failure; // a status line; empty when `path` holds the copy
    };
    CoverCopy copyCover(const QUuid &folderID, const QUrl &image) const;
    // Removes a previous cover only when it is one of the copies made here.
    static void dropCopiedCover(const std::optional<QUrl> &previous, const QString &current);

private:
    enum class FileState {
        unread,     // not read since start: a write must not replace what the file holds
        inSync,     // read or written: a write may replace it
        unreadable, // exists but does not read: it is set aside before the next write
    };

    QString m_path;
    std::function<QDateTime()> m_clock;
    FileState m_state = FileState::unread;
};

} // namespace brisola
