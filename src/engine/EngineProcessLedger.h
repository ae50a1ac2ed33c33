#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace brisola {

// Enough to know a process again: a pid alone may have been reused since it was written down.
struct EngineProcessRecord {
    qint64 pid = 0;         // also its process group: the engine is started as a session leader
    quint64 startTicks = 0; // start time after boot, in clock ticks
    QString bootId;         // the boot the start time counts from
    QString script;         // the start script it was launched from
    // The application process that launched it, known the same way; 0 when not recorded.
    qint64 ownerPid = 0;
    quint64 ownerStartTicks = 0;

    bool operator==(const EngineProcessRecord &) const = default;
};

// The engines this user's client launched, kept in a small file so that a later run can end an
// engine left behind by a run that ended abruptly, and nothing else.
namespace EngineProcessLedger {

// "Brisola/engine-processes.json" in the user's data folder.
QString defaultPath();

std::vector<EngineProcessRecord> read(const QString &ledgerPath);
// Written atomically with mode 0600; false when it cannot be written.
bool write(const QString &ledgerPath, const std::vector<EngineProcessRecord> &records);

// The record of a live process as the system reports it now; nothing when it is gone.
std::optional<EngineProcessRecord> identify(qint64 pid, const QString &script);

// The record with this application process as the owner of its engine.
EngineProcessRecord ownedByThisProcess(EngineProcessRecord record);

// Whether the application process that launched the engine still runs (the same process: same
// start time of the same boot). Such an engine belongs to another running copy and is left alone.
bool ownerIsAlive(const EngineProcessRecord &record);

// Whether the process of the record still runs, belongs to this user, started at the same moment
// of the same boot, still leads its own process group and runs our engine (its command line holds
// "BZServer" or the start script).
bool isSameEngine(const EngineProcessRecord &record);

} // namespace EngineProcessLedger
} // namespace brisola
