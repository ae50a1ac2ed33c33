/*
 * Keeps the list of launched engines as a JSON object whose "engines" array holds one object per
 * engine. Reading never fails: an oversized, missing or malformed file, or a malformed entry,
 * simply yields fewer records. Writing replaces the whole file atomically. identify and
 * ownedByThisProcess build records from what the system reports now. ownerIsAlive and isSameEngine
 * compare a stored record against the live process with that pid, so a reused pid is not mistaken
 * for the recorded one.
 */
#include "engine/EngineProcessLedger.h"

#include "core/AtomicFile.h"
#include "core/BoundedFile.h"
#include "platform/ProcessGroups.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

namespace brisola::EngineProcessLedger {

namespace {

// The ledger lists a few engines; a larger file is not one of ours.
constexpr qint64 kLedgerLimit = 64 * 1024;

} // namespace

QString defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Brisola/engine-processes.json"));
}

std::vector<EngineProcessRecord> read(const QString &ledgerPath)
{
    // When readBoundedFile gives nothing, the empty bytes fail to parse. With exceptions off,
    // parse returns a discarded value, which is not an object, so the result is an empty list.
    const QByteArray bytes = readBoundedFile(ledgerPath, kLedgerLimit).value_or(QByteArray());
    const auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    std::vector<EngineProcessRecord> records;
    if (!json.is_object() || !json.contains("engines") || !json["engines"].is_array())
        return records;
    for (const auto &entry : json["engines"]) {
        // Each entry is checked on its own and a bad one is skipped. startTicks must be an
        // unsigned number, so a negative value in the file is rejected. pid only has to be an
        // integer.
        if (!entry.is_object() || !entry.value("pid", nlohmann::json()).is_number_integer() ||
            !entry.value("startTicks", nlohmann::json()).is_number_unsigned() ||
            !entry.value("bootId", nlohmann::json()).is_string() ||
            !entry.value("script", nlohmann::json()).is_string())
            continue;
        const qint64 pid = entry["pid"].get<qint64>();
        // A pid of 0, 1 or below is never kept. isSameEngine and ownerIsAlive reject the same
        // range as well.
        if (pid <= 1)
            continue;
        EngineProcessRecord record{pid, entry["startTicks"].get<quint64>(),
                                   QString::fromStdString(entry["bootId"].get<std::string>()),
                                   QString::fromStdString(entry["script"].get<std::string>())};
        // The owner fields are taken only as a pair. If either is missing or of the wrong type,
        // both stay 0, and ownerIsAlive then reports false for this record.
        if (entry.value("ownerPid", nlohmann::json()).is_number_integer() &&
            entry.value("ownerStartTicks", nlohmann::json()).is_number_unsigned()) {
            record.ownerPid = entry["ownerPid"].get<qint64>();
            record.ownerStartTicks = entry["ownerStartTicks"].get<quint64>();
        }
        records.push_back(record);
    }
    return records;
}

bool write(const QString &ledgerPath, const std::vector<EngineProcessRecord> &records)
{
    auto engines = nlohmann::json::array();
    for (const auto &record : records) {
        // The owner fields are always written, as 0 when they were never recorded. read accepts 0
        // for both, so a record survives a round trip unchanged.
        engines.push_back({{"pid", record.pid},
                           {"startTicks", record.startTicks},
                           {"bootId", record.bootId.toStdString()},
                           {"script", record.script.toStdString()},
                           {"ownerPid", record.ownerPid},
                           {"ownerStartTicks", record.ownerStartTicks}});
    }
    const std::string text = nlohmann::json{{"engines", engines}}.dump(2) + "\n";
    // A failure to create the folder is not checked here. It surfaces as writeFileAtomically
    // failing, which returns a non-empty error text.
    QDir().mkpath(QFileInfo(ledgerPath).path());
    return writeFileAtomically(ledgerPath, QByteArray(text.data(), qsizetype(text.size())),
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        .isEmpty();
}

std::optional<EngineProcessRecord> identify(qint64 pid, const QString &script)
{
    const auto stat = ProcessGroups::processStat(pid);
    if (!stat)
        return std::nullopt;
    // The boot id and the start ticks together tell this process apart from a later one that
    // reuses the same pid.
    return EngineProcessRecord{pid, stat->startTicks, ProcessGroups::bootId(), script};
}

EngineProcessRecord ownedByThisProcess(EngineProcessRecord record)
{
    const qint64 self = QCoreApplication::applicationPid();
    // If this process's own start time cannot be read, the record is returned with owner 0. A
    // later ownerIsAlive check then treats the engine as having no living owner.
    if (const auto stat = ProcessGroups::processStat(self)) {
        record.ownerPid = self;
        record.ownerStartTicks = stat->startTicks;
    }
    return record;
}

bool ownerIsAlive(const EngineProcessRecord &record)
{
    // After a reboot, pids and tick counts start over, so a record from another boot can never
    // describe a running process.
    if (record.ownerPid <= 1 || record.bootId.isEmpty() || record.bootId != ProcessGroups::bootId())
        return false;
    const auto stat = ProcessGroups::processStat(record.ownerPid);
    return stat && stat->startTicks == record.ownerStartTicks &&
           ProcessGroups::isOwnedByThisUser(record.ownerPid);
}

bool isSameEngine(const EngineProcessRecord &record)
{
    if (record.pid <= 1 || record.bootId.isEmpty() || record.bootId != ProcessGroups::bootId())
        return false;
    if (!ProcessGroups::isOwnedByThisUser(record.pid))
        return false;
    const auto stat = ProcessGroups::processStat(record.pid);
    // The engine is started as a session leader, so its process group equals its pid. A process
    // that no longer leads its own group is not treated as the engine.
    if (!stat || stat->startTicks != record.startTicks || stat->processGroup != record.pid)
        return false;
    // Matches when any argument contains "BZServer", or equals the encoded script path. An empty
    // script is skipped, so it cannot match an empty argument.
    for (const QByteArray &argument : ProcessGroups::commandLine(record.pid)) {
        if (argument.contains("BZServer") ||
            (!record.script.isEmpty() && argument == QFile::encodeName(record.script)))
            return true;
    }
    return false;
}

} // namespace brisola::EngineProcessLedger
