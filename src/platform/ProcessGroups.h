#pragma once

#include <QByteArrayList>
#include <QString>

#include <optional>

// Process groups and the kernel's process table: enough to know a process again after a restart
// and to end a whole group (ChildProcess starts a program as the leader of its own group).
namespace brisola::ProcessGroups {

// Whether any process is left in the group (a zombie still counts).
bool groupExists(qint64 pgid);
// Sends the signal to every process of the group.
void signalGroup(qint64 pgid, int signal);

// The identifier of the running boot: start times in the process table count from it.
QString bootId();

struct ProcessStat {
    qint64 processGroup = 0;
    quint64 startTicks = 0; // start time after boot, in clock ticks
};
// The process's group and start time; none when it is gone or cannot be read.
std::optional<ProcessStat> processStat(qint64 pid);

// Whether the process runs under this user.
bool isOwnedByThisUser(qint64 pid);

// The process's arguments, the program first; empty when it is gone.
QByteArrayList commandLine(qint64 pid);

} // namespace brisola::ProcessGroups
