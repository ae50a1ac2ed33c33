#pragma once

#include "chart/BrizCollection.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace brisola {

// The user's project folders on disk: "project-folders.json" in the "Brisola" folder of
// Documents, one compact JSON array of folder records with "\/" in strings and dates as seconds
// since 2001.
namespace ProjectFoldersFile {

// Documents/Brisola/project-folders.json
QString standardPath();

// The file's bytes for these folders; none when a folder has no JSON form.
std::optional<QByteArray> encode(const std::vector<BrizCollection> &folders);
// The folders of a whole file; none when it is not a JSON array of valid folder records (one bad
// record rejects the file).
std::optional<std::vector<BrizCollection>> decode(const QByteArray &bytes);

enum class ReadOutcome { missing, unreadable, decoded };

struct Reading {
    ReadOutcome outcome = ReadOutcome::missing;
    std::vector<BrizCollection> folders; // only for `decoded`
};

// Reads the file without blocking on anything but a regular file of a sane size.
Reading read(const QString &path);

// Writes the bytes atomically, creating the folder first; false when anything failed (the old
// file then stays as it was).
bool write(const QString &path, const QByteArray &bytes);
// The same; on failure `reason` holds why.
bool write(const QString &path, const QByteArray &bytes, QString *reason);

// Moves an unreadable file out of the way to "<name>.unreadable-<UTC time>" (with "-2", "-3"…
// when that name is taken); the new name, or none when the move failed.
std::optional<QString> setAside(const QString &path, const QDateTime &now);

} // namespace ProjectFoldersFile
} // namespace brisola
