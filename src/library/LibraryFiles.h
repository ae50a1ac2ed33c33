#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace brisola {

// The few file-system operations the library needs, on raw names and without following
// anything that could block: the library folder holds whatever users and other programs put there.
namespace LibraryFiles {

enum class EntryType { directory, other, unknown };

struct Entry {
    QString name;   // the last path component, decoded
    EntryType type; // from the listing itself; symbolic links are "other"
};

// The direct entries of a folder, hidden ones included, in the order the file system lists them
// (no sorting). Names that do not survive decoding and encoding again (bytes that are not valid
// in the file-name encoding) are left out: no path built from them would reach the entry.
// None when the folder cannot be opened; `error` then holds the system's reason.
std::optional<std::vector<Entry>> list(const QString &folder, QString *error = nullptr);

// Whether the path is a directory itself, not a link to one; false when it cannot be read.
bool isDirectory(const QString &path);

// Creates the folder with any missing parents; on failure `error` holds the system's reason.
bool makePath(const QString &path, QString *error = nullptr);

// Copies `source` over `target` through a hidden sibling of the target that is renamed into place,
// so a failed copy leaves an existing target as it was. Throws LibraryError.
void copyReplacing(const QString &source, const QString &target);

// Whether anything, a dangling link included, is at the path.
bool exists(const QString &path);

struct FolderDates {
    std::optional<QDateTime> created;  // birth time where the file system keeps one
    std::optional<QDateTime> modified; // content modification time
};

// Both dates of an entry, read without following a final symbolic link; both absent when the
// entry cannot be read.
FolderDates dates(const QString &path);

// The extension as the library understands it: the text after the last "." of the name, but none
// when that dot is the name's first character (".pdf" is a hidden file without an extension) or
// its last.
QString extension(const QString &name);
// The name without its last extension (unchanged when it has none).
QString removingExtension(const QString &name);

} // namespace LibraryFiles
} // namespace brisola
