#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The one way the application starts another program. Libraries leave their descriptors open
// across exec (the web engine's sockets, the sound server's memory file) and Qt 6.4 closes none
// itself, so every start goes through here: the program gets its standard input, output and error,
// and nothing else of this process.
namespace brisola::ChildProcess {

enum class Group {
    Same, // stays in this process's session and process group
    Own,  // leads a session and process group of its own (its pid is the group id)
};

// Sets up `process` so the program it starts keeps only descriptors 0, 1 and 2 (the channels the
// QProcess sets up). Call before start(); it replaces any child-process modifier.
void prepare(QProcess &process, Group group = Group::Same);

// Starts the program (no shell; a name without a slash is looked up in PATH) with this process's
// environment and standard input, output and error and nothing else, in a session of its own, and
// does not wait for it. False when it could not be started. It is this process's child until this
// process ends, and nobody collects it: for a program that outlives the application.
bool startDetached(const QString &program, const QStringList &arguments, qint64 *pid = nullptr);

namespace detail {
// How the descriptors above standard error are marked close-on-exec in the child: the kernel's
// close_range, else each one /proc lists, else every number up to the descriptor limit.
enum class Marking { CloseRange, ProcListing, EveryNumber };
// Marks them with `marking` and falls back to the next ways when it fails. Async-signal-safe.
void markInheritedCloseOnExec(Marking marking = Marking::CloseRange);
} // namespace detail

} // namespace brisola::ChildProcess
