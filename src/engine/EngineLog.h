#pragma once

#include <QByteArray>
#include <QString>

// The engine's log: one file, emptied at every launch, in a folder only this user can enter, so
// no other account can read what the engine writes or plant a link in its place.
namespace brisola::EngineLog {

inline constexpr char kFileName[] = "brisola-engine.log";

// "$XDG_RUNTIME_DIR/brisola" when the runtime folder is set, else "brisola" in the cache folder.
QString defaultFolder();

// Creates the folder with mode 0700 or checks an existing one: a real folder (not a link), owned
// by this user; its mode is then set to 0700. Throws EngineFileError.
void preparePrivateFolder(const QString &folder);

// Creates the file empty with mode 0600 or empties it, never following a link. Throws
// EngineFileError.
void createEmpty(const QString &path);

// The last maxBytes of the file without following a link; empty when it cannot be read.
QByteArray readTail(const QString &path, qint64 maxBytes = 64 * 1024);

} // namespace brisola::EngineLog
