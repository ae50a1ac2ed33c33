#include "engine/EngineProcessLedger.h"
#include "chart/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace brisola::EngineProcessLedger {

namespace {

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(64 * 1024);
}

QString currentBootId()
{
    return QString::fromLatin1(readSmallFile(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed());
}

struct ProcStat {
    qint64 pgrp = 0;
    quint64 startTicks = 0;
};

// Fields of /proc/<pid>/stat after the command name, which itself may hold blanks and parentheses.
std::optional<ProcStat> readStat(qint64 pid)
{
    const QByteArray stat = readSmallFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // fields[0] is field 3 (state): the process group is field 5, the start time field 22.
    if (fields.size() < 20)
        return std::nullopt;
    bool okGroup = false;
    bool okStart = false;
    ProcStat result{fields[2].toLongLong(&okGroup), fields[19].toULongLong(&okStart)};
    if (!okGroup || !okStart)
        return std::nullopt;
    return result;
}

} // namespace

QString defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Brisola/engine-processes.json"));
}

std::vector<EngineProcessRecord> read(const QString &ledgerPath)
{
    const QByteArray bytes = readSmallFile(ledgerPath);
    const auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    std::vector<EngineProcessRecord> records;
    if (!json.is_object() || !json.contains("engines") || !json["engines"].is_array())
        return records;
    for (const auto &entry : json["engines"]) {
        if (!entry.is_object() || !entry.value("pid", nlohmann::json()).is_number_integer() ||
            !entry.value("startTicks", nlohmann::json()).is_number_unsigned() ||
            !entry.value("bootId", nlohmann::json()).is_string() ||
            !entry.value("script", nlohmann::json()).is_string())
            continue;
        const qint64 pid = entry["pid"].get<qint64>();
        if (pid <= 1)
            continue;
        records.push_back({pid, entry["startTicks"].get<quint64>(),
                           QString::fromStdString(entry["bootId"].get<std::string>()),
                           QString::fromStdString(entry["script"].get<std::string>())});
    }
    return records;
}

bool write(const QString &ledgerPath, const std::vector<EngineProcessRecord> &records)
{
    auto engines = nlohmann::json::array();
    for (const auto &record : records) {
        engines.push_back({{"pid", record.pid},
                           {"startTicks", record.startTicks},
                           {"bootId", record.bootId.toStdString()},
                           {"script", record.script.toStdString()}});
    }
    const std::string text = nlohmann::json{{"engines", engines}}.dump(2) + "\n";
    QDir().mkpath(QFileInfo(ledgerPath).path());
    return writeFileAtomically(ledgerPath, QByteArray(text.data(), qsizetype(text.size())),
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        .isEmpty();
}

std::optional<EngineProcessRecord> identify(qint64 pid, const QString &script)
{
    const auto stat = readStat(pid);
    if (!stat)
        return std::nullopt;
    return EngineProcessRecord{pid, stat->startTicks, currentBootId(), script};
}

bool isSameEngine(const EngineProcessRecord &record)
{
    if (record.pid <= 1 || record.bootId.isEmpty() || record.bootId != currentBootId())
        return false;
    struct stat owner {};
    if (::stat(QStringLiteral("/proc/%1").arg(record.pid).toLatin1().constData(), &owner) != 0 ||
        owner.st_uid != ::getuid())
        return false;
    const auto stat = readStat(record.pid);
    if (!stat || stat->startTicks != record.startTicks || stat->pgrp != record.pid)
        return false;
    const QByteArray commandLine = readSmallFile(QStringLiteral("/proc/%1/cmdline").arg(record.pid));
    const QList<QByteArray> arguments = commandLine.split('\0');
    for (const QByteArray &argument : arguments) {
        if (argument.contains("BZServer") ||
            (!record.script.isEmpty() && argument == QFile::encodeName(record.script)))
            return true;
    }
    return false;
}

bool groupExists(qint64 pgid)
{
    return pgid > 1 && (::kill(-pid_t(pgid), 0) == 0 || errno == EPERM);
}

void signalGroup(qint64 pgid, int signal)
{
    if (pgid > 1)
        ::kill(-pid_t(pgid), signal);
}

} // namespace brisola::EngineProcessLedger
