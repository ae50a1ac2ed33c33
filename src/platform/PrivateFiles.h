#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Files only this user may read, made and opened without following a link someone else could
// have planted in their place.
namespace brisola::PrivateFiles {

// Which step failed, with the system's error number.
struct Failure {
    enum class Step {
        create,     // the folder or file could not be created or opened
        inspect,    // the existing folder could not be examined
        notPrivate, // a link, not a folder, or owned by another user
        notPlain,   // the file is not a regular file
        changeMode, // its mode could not be set
    };
    Step step;
    int error;
};

// Creates the folder (and its parent) with mode 0700, or checks an existing one: a real folder,
// not a link, owned by this user; its mode is then set to 0700.
std::optional<Failure> preparePrivateFolder(const QString &folder);

// Creates the file empty with mode 0600 or empties it, never following a link.
std::optional<Failure> createEmptyPrivateFile(const QString &path);

// The last maxBytes of a regular file, without following a link; empty when it cannot be read.
QByteArray readTail(const QString &path, qint64 maxBytes);

} // namespace brisola::PrivateFiles
